// The real program under a system language whose code page (1252, en_US.UTF-8) spells
// neither of its folders: the program in "主题补丁", the game in "魔兽争霸III". The real
// folder browser chooses the game folder, then backup, run and restore, and a restart
// shows the folder remembered; the patched archive is left for the native check.
#include <windows.h>
// The shell header needs the types declared above.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "engine/tests/expected_log.h"
#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/temp_folder.h"
#include "testing/window_text.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"
#include "tools/samples/make_samples.h"

namespace {

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 15000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

using test_support::readFile;

struct Dialogs {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK collectDialog(HWND window, LPARAM param) {
    auto* dialogs = reinterpret_cast<Dialogs*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == dialogs->process && IsWindowVisible(window) &&
        test_support::classOf(window) == "#32770") {
        dialogs->found.push_back(window);
    }
    return TRUE;
}

using test_support::ProgramRun;

// The program's dialog that is up first, or the one whose text reads `text`.
HWND waitForDialog(const ProgramRun& program, const std::wstring& text = std::wstring(),
                   DWORD milliseconds = 60000) {
    HWND dialog = nullptr;
    waitUntil(
        [&] {
            Dialogs dialogs{program.id(), {}};
            EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&dialogs));
            for (HWND found : dialogs.found) {
                const std::wstring shown = test_support::wideWindowText(GetDlgItem(found, 0xFFFF));
                if (text.empty() || shown == text) dialog = found;
            }
            return dialog != nullptr || program.hasEnded();
        },
        milliseconds);
    return dialog;
}

// Asks the program's own folder browser to select `folder`, as a program asks it: the
// path is put into the program's memory first.
bool selectInBrowser(const ProgramRun& program, HWND browser, const std::wstring& folder) {
    const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    void* remote =
        VirtualAllocEx(program.process(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return false;
    const bool written =
        WriteProcessMemory(program.process(), remote, folder.c_str(), bytes, nullptr) != 0;
    if (written) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
    }
    VirtualFreeEx(program.process(), remote, 0, MEM_RELEASE);
    return written;
}

void closeDialog(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    waitUntil([&] { return !IsWindow(dialog); });
}

}  // namespace

TEST(FoldersTheCodePageCannotSpell, TheSystemLanguageSpellsNeitherFolder) {
    // Otherwise the test below would prove nothing.
    Text bytes;
    EXPECT_FALSE(systemCodePageSpells(L"主题补丁", bytes));
    EXPECT_FALSE(systemCodePageSpells(L"魔兽争霸III", bytes));
}

TEST(FoldersTheCodePageCannotSpell, BrowseBackupRunRestoreAndTheFolderRemembered) {
    const std::wstring result = runFolderWide() + L"\\..\\unicode-result";
    test_support::removeTree(result);  // a result of an earlier run never stands in for this one

    wchar_t temp[MAX_PATH] = L"";
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring root =
        std::wstring(temp) + L"tp-unicode-" + std::to_wstring(GetCurrentProcessId());
    test_support::removeTree(root);
    const std::wstring runFolder = root + L"\\主题补丁";
    const std::wstring game = root + L"\\魔兽争霸III";
    const std::wstring elsewhere = root + L"\\elsewhere";
    const std::wstring samples = root + L"\\samples";
    for (const std::wstring& folder : {root, runFolder, game, elsewhere, samples}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    struct Cleanup {
        std::wstring root;
        ~Cleanup() { test_support::removeTree(root); }
    } cleanup{root};

    for (const wchar_t* file : {L"ThemePatcher.exe", L"SFmpq.dll", L"Skin.dll"}) {
        const std::wstring from = runFolderWide() + L"\\" + file;
        ASSERT_TRUE(CopyFileW(from.c_str(), (runFolder + L"\\" + file).c_str(), FALSE));
    }
    std::string error;
    ASSERT_TRUE(tools::makeSamples(systemTextFromWide(samples), tools::SampleOptions(), &error))
        << error;
    const std::wstring patch = game + L"\\War3Patch.mpq";
    const std::wstring backup = game + L"\\War3Patch.mpq.kelmo";
    const std::wstring kelmo = runFolder + L"\\kelmo.mpq";
    ASSERT_TRUE(MoveFileW((samples + L"\\War3Patch.mpq").c_str(), patch.c_str()));
    ASSERT_TRUE(MoveFileW((samples + L"\\kelmo.mpq").c_str(), kelmo.c_str()));
    const Text original = readFile(patch);

    // The subject here is the folders, not the language: the program speaks Simplified
    // Chinese, as the player who chose it in the system menu left it in the settings.
    ASSERT_TRUE(
        test_support::writeFile(runFolder + L"\\KelmoCon.inf", "[Path]\r\nLanguage=zh-CN\r\n"));

    // Started as from a shortcut whose working folder is elsewhere.
    const std::wstring exe = runFolder + L"\\ThemePatcher.exe";
    ProgramRun program;
    ASSERT_TRUE(program.start(exe, elsewhere) && program.waitForWindow())
        << "the program showed no window";
    EXPECT_EQ(test_support::wideWindowText(program.control(gameFolderEdit)), L"");

    // Browse: the real folder browser, asked to select the game folder, then OK.
    program.click(browseButton);
    HWND browser = waitForDialog(program);
    ASSERT_NE(browser, nullptr) << "no folder browser";
    ASSERT_TRUE(selectInBrowser(program, browser, game));
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    HWND box = waitForDialog(program, L"备份War3Patch.mpq成功!");
    ASSERT_NE(box, nullptr) << "no backup";
    EXPECT_EQ(test_support::wideWindowText(box), L"备份文件");
    closeDialog(box);
    EXPECT_EQ(test_support::wideWindowText(program.control(gameFolderEdit)), game);
    EXPECT_TRUE(readFile(backup) == original) << "the backup is not the patch archive";

    // Run: the companion archive and the staging folder are found in the program's folder.
    program.click(startButton);
    box = waitForDialog(program, L"地修修改完成！", 120000);
    ASSERT_NE(box, nullptr) << "the run did not end";
    EXPECT_TRUE(pathExists(runFolder + L"\\temp")) << "the staging folder is there meanwhile";
    const std::wstring log = test_support::wideWindowText(program.control(logBox));
    closeDialog(box);
    EXPECT_TRUE(waitUntil([&] { return !pathExists(runFolder + L"\\temp"); }));
    EXPECT_NE(log.find(wideFromText(test_support::succeeded(">>打开\"kelmo.mpq\""))),
              std::wstring::npos);
    // The patch archive's open line: the second archive opened.
    const size_t firstOpen = log.find(L">>打开");
    const size_t open =
        firstOpen == std::wstring::npos ? firstOpen : log.find(L">>打开", firstOpen + 1);
    const std::wstring openLine = open == std::wstring::npos
                                      ? std::wstring()
                                      : log.substr(open, log.find(L"\r\n", open) - open);
    auto endsWith = [](const std::wstring& line, const std::wstring& suffix) {
        return line.size() >= suffix.size() &&
               line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    std::printf("the patch archive's open line: %s\n", textFromWide(openLine).c_str());
    // Our SFmpq.dll takes the path whole: every step as in any other folder, the path
    // shown whole.
    EXPECT_TRUE(endsWith(openLine, L"->>成功!")) << "the run did not open the patch archive";
    EXPECT_TRUE(log ==
                wideFromText(test_support::expectedRunLog(textFromWide(game + L"\\War3Patch.mpq"))))
        << textFromWide(log);
    EXPECT_FALSE(readFile(patch) == original);
    // Left for the native check by an independent MPQ reader.
    if (!HasFailure()) {
        EXPECT_TRUE(CreateDirectoryW(result.c_str(), nullptr));
        EXPECT_TRUE(CopyFileW(patch.c_str(), (result + L"\\War3Patch.mpq").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW(kelmo.c_str(), (result + L"\\kelmo.mpq").c_str(), FALSE));
        EXPECT_TRUE(CopyFileW(backup.c_str(), (result + L"\\War3Patch.orig.mpq").c_str(), FALSE));
    }

    // Restore: the backup goes back over the patch archive.
    program.click(restoreButton);
    box = waitForDialog(program, L"恢复War3Patch.mpq成功!");
    ASSERT_NE(box, nullptr) << "no restore";
    EXPECT_EQ(test_support::wideWindowText(box), L"恢复文件");
    closeDialog(box);
    EXPECT_TRUE(readFile(patch) == original);
    EXPECT_TRUE(readFile(backup) == original);

    // The close saves the folder; the next start shows it whole.
    EXPECT_EQ(program.close(), 0u);
    EXPECT_NE(readFile(runFolder + L"\\KelmoCon.inf").find("PathUnicode="), Text::npos);
    ASSERT_TRUE(program.start(exe, elsewhere) && program.waitForWindow());
    EXPECT_EQ(test_support::wideWindowText(program.control(gameFolderEdit)), game);
    EXPECT_EQ(program.close(), 0u);
    EXPECT_FALSE(pathExists(elsewhere + L"\\temp"));
}
