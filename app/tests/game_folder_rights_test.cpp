// A game folder the program may not write: "浏览", "开始修改" and "还原" ask whether to start the
// program again as administrator before they copy anything, and change nothing in the
// folder whatever the answer. Root ignores file rights, so ./test prepares the folders
// and mounts them read-only, then names them in TP_READ_ONLY_FOLDER; the elevation
// request, which Wine would grant without asking anyone, goes to a recording stand-in.

#include "app/game_folder_rights.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "app/copy_commands.h"
#include "app/settings_file.h"
#include "app/start_command.h"
#include "app/tests/recording_window.h"
#include "backup/copy_failure.h"
#include "backup/tests/copy_stand_ins.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/mounted_folder.h"
#include "testing/temp_folder.h"
#include "toolkit/files.h"
#include "toolkit/wide_paths.h"

namespace {

using namespace test_support;

const char* const kRightsBox =
    "box: 需要管理员权限|"
    "程序没有写入游戏文件夹的权限，不能在里面备份、修改或还原文件。\r\n"
    "游戏装在受保护的文件夹（例如 C:\\Program Files）里时，需要以管理员身份运行本程序。\r\n"
    "\r\n"
    "要以管理员身份重新启动本程序吗？\r\n"
    "选“是”：Windows 会请你确认，之后本窗口关闭，新窗口打开同一个游戏文件夹。\r\n"
    "选“否”：什么都不改变。|warning|default yes";

// What the elevation request was asked, and what the settings held at that moment.
struct Request {
    std::wstring verb;
    std::wstring program;
    std::wstring parameters;
    std::wstring folder;
    std::wstring savedFolder;
};
std::optional<Request> requested;
bool refuse = false;

BOOL WINAPI recordElevation(SHELLEXECUTEINFOW* info) {
    Request request;
    request.verb = info->lpVerb != nullptr ? info->lpVerb : L"";
    request.program = info->lpFile != nullptr ? info->lpFile : L"";
    request.parameters = info->lpParameters != nullptr ? info->lpParameters : L"";
    request.folder = info->lpDirectory != nullptr ? info->lpDirectory : L"";
    request.savedFolder = loadGameFolder();
    requested = request;
    if (refuse) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return TRUE;
}

// Every file of a folder with its bytes.
std::map<std::string, Text> contentsOf(const Text& folder) {
    std::map<std::string, Text> contents;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return contents;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") contents[name] = readFile(folder + "\\" + name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return contents;
}

std::wstring thisProgram() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

TEST(GameFolderRights,
     OnAReadOnlyFolderBrowseStartAndRestoreOfferARestartAsAdministratorAndChangeNothing) {
    // ./test put War3Patch.mpq into browse\ and War3Patch.mpq with War3Patch.mpq.kelmo
    // into restore\.
    const Text root = mountedFolder("TP_READ_ONLY_FOLDER");
    if (root.empty()) GTEST_SKIP() << "TP_READ_ONLY_FOLDER is not set: no read-only folder";
    const Text browseFolder = root + "\\browse";
    const Text restoreFolder = root + "\\restore";
    ASSERT_TRUE(pathExists(browseFolder + "\\War3Patch.mpq"));
    ASSERT_TRUE(pathExists(restoreFolder + "\\War3Patch.mpq.kelmo"));
    EXPECT_FALSE(gameFolderAcceptsChanges(wide(browseFolder)));
    // What a copy's box would say there, had it begun: the backup needs a new file in the
    // folder, the restore replaces War3Patch.mpq.
    const CopyDiagnosis backupThere = diagnoseCopy(wide(browseFolder + "\\War3Patch.mpq"),
                                                   wide(browseFolder + "\\War3Patch.mpq.kelmo"));
    EXPECT_EQ(reasonText(backupThere), "程序无权写入游戏文件夹。请以管理员身份运行本程序再试。");
    const CopyDiagnosis restoreThere = diagnoseCopy(wide(restoreFolder + "\\War3Patch.mpq.kelmo"),
                                                    wide(restoreFolder + "\\War3Patch.mpq"));
    EXPECT_EQ(reasonText(restoreThere),
              "War3Patch.mpq是只读文件，或者程序无权修改它。请去掉它的只读属性，或以管理员身份运行"
              "本程序。");

    const KeptFile settings(runFolderWide() + L"\\KelmoCon.inf");
    ElevationRequestFunction real = elevationRequestBinding;
    elevationRequestBinding = recordElevation;
    FolderBrowserFunction realBrowser = folderBrowserBinding;
    folderBrowserBinding = browserStandIn;

    enum Command { kBrowse, kRestore, kStart };
    struct Case {
        const char* name;
        Command command;
        bool yes;
        bool refused;
    };
    const Case cases[] = {
        {"browse, No", kBrowse, false, false},
        {"browse, Yes", kBrowse, true, false},
        {"browse, Yes, the system's prompt refused", kBrowse, true, true},
        {"restore, No", kRestore, false, false},
        {"restore, Yes", kRestore, true, false},
        {"restore, Yes, the system's prompt refused", kRestore, true, true},
        // Before anything of the run: no log line, no staging folder, no library.
        {"start, No", kStart, false, false},
        {"start, Yes", kStart, true, false},
        {"start, Yes, the system's prompt refused", kStart, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool browse = c.command == kBrowse;
        const Text folder = browse ? browseFolder : restoreFolder;
        const auto before = contentsOf(folder);
        ASSERT_FALSE(before.empty());
        Timeline timeline;
        BoxWatcher watcher{timeline};
        watcher.answerYes = [&](HWND) { return c.yes; };
        RecordingWindow window(timeline, browse ? Text() : folder);
        browser = StandInBrowser();
        browser.chosen = folder;
        requested.reset();
        refuse = c.refused;
        saveGameFolder(L"D:\\earlier");

        switch (c.command) {
            case kBrowse:
                onBrowseClicked(window);
                break;
            case kRestore:
                onRestoreClicked(window);
                break;
            case kStart:
                onStartClicked(window);
                break;
        }

        Events expected;
        if (browse) expected.push_back("folder: " + folder);
        expected.push_back(kRightsBox);
        if (c.yes && !c.refused) expected.push_back("close");
        EXPECT_EQ(timeline.events(), expected);
        EXPECT_EQ(requested.has_value(), c.yes);
        if (requested) {
            EXPECT_EQ(requested->verb, L"runas");
            EXPECT_EQ(requested->program, thisProgram());
            EXPECT_EQ(requested->parameters, L"");
            EXPECT_EQ(requested->folder, runFolderWide());
            // Saved before the request, so the new program opens the same game folder.
            EXPECT_EQ(requested->savedFolder, wide(folder));
        }
        EXPECT_EQ(loadGameFolder(), c.yes ? wide(folder) : std::wstring(L"D:\\earlier"));
        EXPECT_EQ(contentsOf(folder), before);
        EXPECT_TRUE(window.appends.empty());
        EXPECT_FALSE(isFolder("temp"));
    }

    folderBrowserBinding = realBrowser;
    elevationRequestBinding = real;
}

// A folder the program may write asks nothing, whatever stands in it.
TEST(GameFolderRights, AWritableFolderOrOneThatIsNotThereIsNoMatterOfRights) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    ASSERT_TRUE(writeFile(scratch.file("War3Patch.mpq"), "patch"));
    EXPECT_TRUE(gameFolderAcceptsChanges(wide(scratch.path())));
    SetFileAttributesA(scratch.file("War3Patch.mpq").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(gameFolderAcceptsChanges(wide(scratch.path())))
        << "a read-only mark is the player's to take off: rights do not cure it";
    SetFileAttributesA(scratch.file("War3Patch.mpq").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(gameFolderAcceptsChanges(wide(scratch.file("no such folder"))));
    const auto before = contentsOf(scratch.path());
    EXPECT_EQ(before.size(), 1u) << "the probe left a file behind";
}

}  // namespace
