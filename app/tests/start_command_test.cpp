// The click on "开始修改" against a recording window, with the real SFmpq.dll beside
// the test for the full run, and the player's whole path: browse, start, restore.

#include "app/start_command.h"

#include <gtest/gtest.h>

#include "app/command_guard.h"
#include "app/copy_commands.h"
#include "app/tests/recording_window.h"
#include "backup/folder_browser.h"
#include "engine/tests/expected_log.h"
#include "extlib/extlib.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/sample_folder.h"
#include "testing/temp_folder.h"

namespace {

using namespace test_support;
using test_support::expectedRunLog;

// Takes the posted leftovers (quit included), so that one test's messages never reach
// the next. Paint messages stay: they leave once their window has painted.
void drainQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    }
}

TEST(PauseProcessingEvents, DispatchesQueuedAndArrivingMessagesForALittleMoreThanItsLength) {
    TestWindow window;
    drainQueue();
    int dispatched = 0;
    window.onMessage = [&](UINT message) {
        ++dispatched;
        // A message that arrives during the pause is handled during it too.
        if (message == WM_APP) PostMessageA(window.handle, WM_APP + 1, 0, 0);
    };
    PostMessageA(window.handle, WM_APP, 0, 0);
    PostMessageA(window.handle, WM_APP + 2, 0, 0);

    const DWORD start = GetTickCount();
    pauseProcessingEvents(500);
    const DWORD elapsed = GetTickCount() - start;

    EXPECT_EQ(dispatched, 3);
    EXPECT_GT(elapsed, 500u);
    EXPECT_LT(elapsed, 1500u);
}

TEST(PauseProcessingEvents, LeavesAQuitMessageQueuedForTheMainLoop) {
    TestWindow window;
    drainQueue();
    int dispatched = 0;
    window.onMessage = [&](UINT) { ++dispatched; };
    PostMessageA(window.handle, WM_APP, 0, 0);
    PostQuitMessage(7);

    pauseProcessingEvents(50);

    EXPECT_EQ(dispatched, 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    drainQueue();
}

TEST(PauseProcessingEvents, ZeroOrLessReturnsAtOnceWithoutDispatching) {
    for (int length : {0, -5}) {
        SCOPED_TRACE(length);
        TestWindow window;
        drainQueue();
        int dispatched = 0;
        window.onMessage = [&](UINT) { ++dispatched; };
        PostMessageA(window.handle, WM_APP, 0, 0);
        const DWORD start = GetTickCount();
        pauseProcessingEvents(length);
        EXPECT_LT(GetTickCount() - start, 50u);
        EXPECT_EQ(dispatched, 0);
        drainQueue();
    }
}

class StartClick : public testing::Test {
  protected:
    void SetUp() override {
        drainQueue();
        watcher.probe = probe.handle;
    }
    void TearDown() override { drainQueue(); }

    Timeline timeline;
    TestWindow probe;
    BoxWatcher watcher{timeline};
};

TEST_F(StartClick, EmptyGameFolderAsksForItThenFocusesBrowseAndTouchesNothing) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingWindow window(timeline, "");

    onStartClicked(window);

    EXPECT_EQ(timeline.events(),
              (Events{"box: 信息：|请选择WarIII所在目录!|information", "focus browseButton"}));
    EXPECT_TRUE(window.appends.empty());
    EXPECT_FALSE(isFolder("temp"));
    // No owner, and task-modal: the thread's other windows were disabled meanwhile.
    EXPECT_EQ(watcher.lastOwner.load(), nullptr);
    EXPECT_TRUE(watcher.probeWasDisabled);
    EXPECT_TRUE(IsWindowEnabled(probe.handle));
}

// What the real window does when it is destroyed: its operations stop, and the quit
// message for the main loop is posted.
void closeDuringThePause(RecordingWindow& window) {
    window.open = false;
    PostQuitMessage(0);
}

TEST_F(StartClick, WindowClosedDuringThePauseEndsTheRunBeforeAnyFileWork) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingWindow window(timeline, scratch.path());
    probe.onMessage = [&](UINT) { closeDuringThePause(window); };
    PostMessageA(probe.handle, WM_APP, 0, 0);

    onStartClicked(window);

    EXPECT_EQ(window.appends, std::vector<Text>{"地形修改开始...\r\n"});
    EXPECT_TRUE(timeline.events().empty());
    EXPECT_FALSE(isFolder("temp"));
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        << "the quit message must stay for the main loop";
}

PIDLIST_ABSOLUTE WINAPI noFolderBrowser(LPBROWSEINFOW) {
    ADD_FAILURE() << "the folder browser opened";
    return nullptr;
}

TEST_F(StartClick, ClicksOnAnyButtonDuringThePauseDoNothing) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingWindow window(timeline, scratch.path());
    // A restore would find no backup and say so; a browse would open the browser.
    FolderBrowserFunction realBrowser = folderBrowserBinding;
    folderBrowserBinding = noFolderBrowser;
    probe.onMessage = [&](UINT message) {
        switch (message) {
            case WM_APP:
                onStartClicked(window);
                break;
            case WM_APP + 1:
                onRestoreClicked(window);
                break;
            case WM_APP + 2:
                onBrowseClicked(window);
                break;
            default:
                closeDuringThePause(window);
                return;
        }
        timeline.add("click " + std::to_string(message - WM_APP));
    };
    for (UINT message = WM_APP; message <= WM_APP + 3; ++message)
        PostMessageA(probe.handle, message, 0, 0);

    onStartClicked(window);
    folderBrowserBinding = realBrowser;

    EXPECT_EQ(timeline.events(), (Events{"click 0", "click 1", "click 2"}));
    EXPECT_EQ(window.appends, std::vector<Text>{"地形修改开始...\r\n"});
    EXPECT_FALSE(isFolder("temp"));
    // The run is over: the next click runs again.
    CommandScope next;
    EXPECT_TRUE(next.entered());
}

// Only the empty text stops a run. A folder of spaces holds no patch archive, which the
// run finds before it touches anything: no backup, no staging folder, no archive opened.
TEST_F(StartClick, GameFolderOfSpacesRunsUntilItFindsNoPatchArchiveThenSaysSo) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingWindow window(timeline, "  ");

    onStartClicked(window);
    extlib::releaseLibraries();

    EXPECT_EQ(window.appends,
              (std::vector<Text>{"地形修改开始...\r\n", ">正在解压\"kelmo.mpq\"...\r\n",
                                 "地形修改失败!\r\n"}));
    EXPECT_EQ(timeline.events(), (Events{"box: 错误|游戏文件夹里没有 War3Patch.mpq：\r\n  \r\n\r\n"
                                         "请点“浏览”重新选择魔兽争霸III所在的文件夹。|error"}));
    EXPECT_FALSE(isFolder("temp"));
}

// The sample archives in a scratch folder that is also the working folder, as the
// run folder is for the program.
class SampleRun : public StartClick {
  protected:
    void SetUp() override {
        StartClick::SetUp();
        ASSERT_TRUE(samples.made()) << samples.error();
        char previous[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        ASSERT_TRUE(SetCurrentDirectoryA(samples.path().c_str()));
    }
    void TearDown() override {
        extlib::releaseLibraries();
        SetCurrentDirectoryA(previous_.c_str());
        StartClick::TearDown();
    }

    test_support::SampleFolder samples;

  private:
    std::string previous_;
};

// A game folder without a backup gets one first, with the backup job of "浏览".
TEST_F(SampleRun, MakesTheMissingBackupFirstLogsEveryStepAndRemovesTempOnceTheBoxIsClosed) {
    const Text patch = samples.file("War3Patch.mpq");
    const std::vector<uint8_t> original = test_support::asBytes(test_support::readFile(patch));
    RecordingWindow window(timeline, samples.path());
    std::atomic<bool> stagedWhileShown{false};
    watcher.whileShown = [&](HWND) {
        stagedWhileShown =
            isFolder("temp") &&
            test_support::asBytes(test_support::readFile("temp\\NightelfUITile01.blp")).size() > 0;
    };

    onStartClicked(window);

    EXPECT_EQ(window.whole(), expectedRunLog(patch));
    EXPECT_EQ(timeline.events(),
              (Events{"label shown", "label text: 备份War3Patch.mpq", "bar shown",
                      "box: 备份文件|备份War3Patch.mpq成功!|none", "label hidden", "bar hidden",
                      "box: 信息：|地修修改完成！|information"}));
    EXPECT_TRUE(stagedWhileShown);
    EXPECT_FALSE(isFolder("temp"));
    EXPECT_NE(test_support::asBytes(test_support::readFile(patch)), original);
    EXPECT_EQ(test_support::asBytes(test_support::readFile(samples.file("War3Patch.mpq.kelmo"))),
              original);
}

// A folder browser that "chooses" one folder; the real dialog cannot be driven under Wine.
Text chosenFolder;
PIDLIST_ABSOLUTE WINAPI folderBrowserStandIn(LPBROWSEINFOW) {
    return ILCreateFromPathA(chosenFolder.c_str());
}

TEST_F(SampleRun, PlayersPathThroughAFolderBrowserStandIn_BackupStartRestoreGivesTheOriginal) {
    const Text patch = samples.file("War3Patch.mpq");
    const std::vector<uint8_t> original = test_support::asBytes(test_support::readFile(patch));
    RecordingWindow window(timeline, "");
    FolderBrowserFunction realBrowser = folderBrowserBinding;
    folderBrowserBinding = folderBrowserStandIn;
    chosenFolder = samples.path();

    onBrowseClicked(window);
    onStartClicked(window);
    const std::vector<uint8_t> modified = test_support::asBytes(test_support::readFile(patch));
    onRestoreClicked(window);
    folderBrowserBinding = realBrowser;

    // Wine's copy reports no progress, so the bar is never moved here.
    EXPECT_EQ(timeline.events(),
              (Events{"folder: " + samples.path(), "label shown", "label text: 备份War3Patch.mpq",
                      "bar shown", "box: 备份文件|备份War3Patch.mpq成功!|none", "label hidden",
                      "bar hidden", "box: 信息：|地修修改完成！|information", "label shown",
                      "label text: 恢复War3Patch.mpq", "bar shown",
                      "box: 恢复文件|恢复War3Patch.mpq成功!|none", "label hidden", "bar hidden"}));
    EXPECT_EQ(window.whole(), expectedRunLog(patch));
    EXPECT_NE(modified, original);
    EXPECT_EQ(test_support::asBytes(test_support::readFile(patch)), original);
    EXPECT_EQ(test_support::asBytes(test_support::readFile(samples.file("War3Patch.mpq.kelmo"))),
              original);
}

}  // namespace
