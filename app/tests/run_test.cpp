// "开始修改" clicked in the real program: two full runs on sample archives, started from a
// working folder elsewhere, and a close during the opening pause. An empty game folder is
// the command's and the window's to tell (start_command_test.cpp, copy_commands_test.cpp).
#include <windows.h>
// The common controls header needs the types declared above.
#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/tests/expected_log.h"
#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "tools/samples/create_archive.h"
#include "tools/samples/make_samples.h"

using test_support::ProgramRun;
using test_support::windowText;

namespace {

bool boxHasIcon(HWND box) {
    for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (lstrcmpiA(test_support::classOf(c).c_str(), "Static") == 0 &&
            (GetWindowLongPtrA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(c)) {
            return true;
        }
    }
    return false;
}

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 10000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

}  // namespace

// Each run logs about 20 KB; past the log box's default limit the second run's lines
// would silently stop landing. The patch archive both runs updated is left in
// ../app-result beside the test, where a native check verifies it with an independent
// MPQ implementation.
TEST(StartClicked, TwoFullRunsInARowBothLandWholeInTheLog) {
    // A result from an earlier run must never stand in for this one.
    const Text result = joinTexts(runFolder(), "\\..\\app-result");
    deleteFolderTree(result);
    ProgramRun run("fullrun");
    const test_support::TempFolder gameFolder{"game"};
    const Text& game = gameFolder.path();
    std::string error;
    ASSERT_TRUE(tools::makeSamples(game, tools::SampleOptions(), &error)) << error;
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text original = test_support::readFile(patch);
    // The backup "浏览" made when the folder was chosen; a run without one makes it first.
    ASSERT_TRUE(test_support::writeFile(joinTexts(game, "\\War3Patch.mpq.kelmo"), original));
    // The companion archive as a theme maker makes it: mpqtool create over a theme folder.
    ASSERT_TRUE(DeleteFileA(joinTexts(game, "\\kelmo.mpq").c_str()));
    const test_support::TempFolder themeFolder{"theme"};
    const Text& theme = themeFolder.path();
    ASSERT_TRUE(tools::writeSampleTheme(theme, tools::SampleOptions().seed, &error)) << error;
    ASSERT_TRUE(tools::createArchive(joinTexts(run.folder(), "\\kelmo.mpq"), theme, false, &error))
        << error;
    deleteFolderTree(theme);
    ASSERT_TRUE(run.rememberGameFolder(game));
    // As from a shortcut whose working folder is elsewhere.
    const test_support::TempFolder elsewhereFolder{"elsewhere"};
    const Text& elsewhere = elsewhereFolder.path();
    ASSERT_TRUE(run.start(elsewhere));
    ASSERT_NE(run.waitForWindow(), nullptr);
    HWND log = run.control(logBox);
    const Text temp = joinTexts(run.folder(), "\\temp");

    Text firstRun;
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        PostMessageA(run.control(startButton), BM_CLICK, 0, 0);
        HWND box = run.waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(windowText(box), "信息：");
        EXPECT_EQ(windowText(GetDlgItem(box, 0xFFFF)), "地修修改完成！");
        EXPECT_TRUE(boxHasIcon(box));
        EXPECT_TRUE(pathExists(temp)) << "the staging folder is there while the box is up";
        EXPECT_FALSE(pathExists(joinTexts(elsewhere, "\\temp")));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(waitUntil([&] { return !pathExists(temp); }));

        Text whole = windowText(log);
        if (click == 1) {
            firstRun = whole;
            continue;
        }
        ASSERT_EQ(byteLength(whole), 2 * byteLength(firstRun));
        EXPECT_TRUE(whole == firstRun + firstRun) << "the second run logs what the first did";
    }

    EXPECT_GT(byteLength(firstRun), 15000);
    EXPECT_EQ(firstRun, test_support::expectedRunLog(patch));

    EXPECT_EQ(run.close(), 0u);
    // Leave the result for the native check, only when the runs did all they should.
    if (!HasFailure()) {
        EXPECT_TRUE(createFolder(result));
        EXPECT_TRUE(CopyFileA(patch.c_str(), joinTexts(result, "\\War3Patch.mpq").c_str(), FALSE));
        EXPECT_TRUE(CopyFileA(joinTexts(run.folder(), "\\kelmo.mpq").c_str(),
                              joinTexts(result, "\\kelmo.mpq").c_str(), FALSE));
        EXPECT_TRUE(test_support::writeFile(joinTexts(result, "\\War3Patch.orig.mpq"), original));
    }
    deleteFolderTree(game);
    deleteFolderTree(elsewhere);
}

TEST(StartClicked, ClosingDuringTheOpeningPauseEndsTheRunBeforeAnyFileAndStillSaves) {
    ProgramRun run("closepause");
    const test_support::TempFolder gameFolder{"game"};
    const Text& game = gameFolder.path();
    std::string error;
    ASSERT_TRUE(run.setUpSampleGame(game, &error)) << error;
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text patchBefore = test_support::readFile(patch);
    ASSERT_TRUE(run.start());
    HWND window = run.waitForWindow();
    ASSERT_NE(window, nullptr);

    // Both land in the queue together: the close is handled inside the 500 ms pause.
    PostMessageA(run.control(startButton), BM_CLICK, 0, 0);
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_FALSE(pathExists(joinTexts(run.folder(), "\\temp")));
    EXPECT_TRUE(test_support::readFile(patch) == patchBefore) << "the patch archive changed";
    EXPECT_THAT(test_support::readFile(run.settingsPath()),
                testing::HasSubstr(joinTexts("Path=", game)));
    deleteFolderTree(game);
}
