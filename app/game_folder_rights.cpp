/*
 * Decides whether the program may write into the game folder and, when it may not, offers to
 * restart it as administrator. gameFolderAcceptsChanges checks that the folder can take a new file
 * and that its War3Patch.mpq can be replaced. ensureGameFolderWritable asks the player, saves the
 * folder to the settings, sends the elevation request and closes the window. Every path through
 * the prompt returns false, so the calling command always stops there.
 */
#include "app/game_folder_rights.h"

#include <vector>

#include "app/game_folder.h"
#include "app/settings_file.h"
#include "toolkit/file_access.h"
#include "toolkit/language.h"
#include "toolkit/message_box.h"
#include "toolkit/wide_paths.h"

// Every elevation request goes through this pointer, which starts as ShellExecuteExW and can be
// replaced.
ElevationRequestFunction elevationRequestBinding = ShellExecuteExW;

namespace {

std::wstring programPath() {
    // 32768 wide characters covers the longest path the system allows. The returned length counts
    // only the characters written, without the terminator.
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length);
}

// True when the system took the request and the elevated program is on its way.
bool restartAsAdministrator() {
    const std::wstring program = programPath();
    const std::wstring folder = runFolderWide();
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    // SEE_MASK_NOASYNC makes the call finish the launch before it returns, which matters because
    // this window closes right after.
    request.fMask = SEE_MASK_NOASYNC;
    request.lpVerb = L"runas";
    request.lpFile = program.c_str();
    request.lpParameters = L"";
    // The run folder becomes the new program's working folder, so relative names such as
    // kThemeArchive resolve there as well.
    request.lpDirectory = folder.c_str();
    request.nShow = SW_SHOWNORMAL;
    // A player who refuses the system's prompt gets FALSE (ERROR_CANCELLED) here.
    return elevationRequestBinding(&request) != FALSE;
}

}  // namespace

bool gameFolderAcceptsChanges(const std::wstring& gameFolder) {
    const DWORD folder = GetFileAttributesW(gameFolder.c_str());
    // A folder that is not there is no matter of rights; the command's own checks say so.
    if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    if (!folderAcceptsNewFiles(gameFolder)) return false;
    const std::wstring patch = patchArchiveIn(gameFolder);
    const DWORD attributes = GetFileAttributesW(patch.c_str());
    // A missing War3Patch.mpq has nothing to replace, and a read-only mark is not cured by rights,
    // so both count as accepting. Only a file whose replace access is denied makes the result
    // false and brings the prompt.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0 ||
           replaceAccessOf(patch) != ReplaceAccess::kDenied;
}

bool ensureGameFolderWritable(WindowControls& window, const std::wstring& gameFolder) {
    if (gameFolderAcceptsChanges(gameFolder)) return true;
    const bool restart = askYesNo(
        say("程序没有写入游戏文件夹的权限，不能在里面备份、修改或还原文件。\r\n"
            "游戏装在受保护的文件夹（例如 C:\\Program Files）里时，需要以管理员身份运行本程序。\r\n"
            "\r\n"
            "要以管理员身份重新启动本程序吗？\r\n"
            "选“是”：Windows 会请你确认，之后本窗口关闭，新窗口打开同一个游戏文件夹。\r\n"
            "选“否”：什么都不改变。",
            "程式沒有寫入遊戲資料夾的權限，不能在裡面備份、修改或還原檔案。\r\n"
            "遊戲裝在受保護的資料夾（例如 C:\\Program "
            "Files）裡時，需要以系統管理員身分執行本程式。\r\n"
            "\r\n"
            "要以系統管理員身分重新啟動本程式嗎？\r\n"
            "選「是」：Windows 會請你確認，之後本視窗關閉，新視窗開啟同一個遊戲資料夾。\r\n"
            "選「否」：什麼都不改變。",
            "The program may not write into the game folder, so it cannot back up, modify or "
            "restore files there.\r\n"
            "A game in a protected folder (C:\\Program Files, for example) needs the program to "
            "run as administrator.\r\n"
            "\r\n"
            "Start the program again as administrator?\r\n"
            "Yes: Windows asks you to confirm, then this window closes and a new one opens the "
            "same game folder.\r\n"
            "No: nothing changes."),
        MB_ICONWARNING, say("需要管理员权限", "需要系統管理員權限", "Administrator rights needed"),
        false);
    if (!restart) return false;
    // The new program reads the game folder from the settings as it starts.
    saveGameFolder(gameFolder);
    // closeWindow only posts SC_CLOSE, so the window closes after the command returns. A refused
    // or failed request leaves it open, with the folder already saved.
    if (restartAsAdministrator()) window.closeWindow();
    return false;
}
