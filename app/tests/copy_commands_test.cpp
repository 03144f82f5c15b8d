// "浏览" and "还原" clicked in the real window inside the test process, with
// the real commands behind the buttons. Only SHBrowseForFolderA has a stand-in:
// Wine's folder browser has no field to type a folder into. The copy is the
// bound CopyFileExA, and the boxes are the real task-modal ones, read from a
// second thread while they are up.
#include <windows.h>
// The common controls header needs the types declared above.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/copy_commands.h"
#include "app/game_folder_rights.h"
#include "app/main_window.h"
#include "app/start_command.h"
#include "backup/folder_browser.h"
#include "backup/tests/archive_bytes.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/mounted_folder.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"
#include "tools/samples/make_samples.h"

namespace {

using test_support::BoxWatcher;
using test_support::Events;
using test_support::Timeline;

// A test's ANSI path as the box holds it.
std::wstring wide(const Text& path) { return wideFromSystemText(path); }

void processMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Bytes that no short pattern repeats, so a copy cut short or shifted shows,
// behind an archive header whose tables end with them: what a restore takes for
// a whole archive.
Text archiveBytes(size_t count, uint32_t seed) {
    Text bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return test_support::withArchiveHeader(bytes);
}

// The folder the stand-in browser "chooses"; the empty text is cancel.
Text chosenFolder;
PIDLIST_ABSOLUTE WINAPI folderBrowserStandIn(LPBROWSEINFOW) {
    return chosenFolder.empty() ? nullptr : ILCreateFromPathA(chosenFolder.c_str());
}

// Puts what the real copyCaption and progressBar go through into the timeline the box
// watcher writes to: each change of visibility and each new label text.
LRESULT CALLBACK recordControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR id, DWORD_PTR timeline) {
    auto* events = reinterpret_cast<Timeline*>(timeline);
    const std::string name = id == copyCaption ? "label" : "bar";
    if (message == WM_SHOWWINDOW) events->add(name + (wParam ? " shown" : " hidden"));
    if (message == WM_SETTEXT) {
        // The label is a Unicode window: its new text arrives in UTF-16.
        const Text text = IsWindowUnicode(control)
                              ? textFromWide(reinterpret_cast<const wchar_t*>(lParam))
                              : Text(reinterpret_cast<const char*>(lParam));
        events->add(name + " text: " + text);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

class CopyCommandsInTheWindow : public testing::Test {
  protected:
    void SetUp() override {
        MainWindowEvents events;
        events.browseClicked = onBrowseClicked;
        events.restoreClicked = onRestoreClicked;
        events.startClicked = onStartClicked;
        window = std::make_unique<MainWindow>(events);
        ASSERT_TRUE(window->create());
        window->show();
        for (ControlId id : {copyCaption, progressBar}) {
            SetWindowSubclass(window->control(id), recordControl, id,
                              reinterpret_cast<DWORD_PTR>(&timeline));
        }
        processMessages();
        watcher.whileShown = [this](HWND) { timeline.add("up: " + labelAndBar()); };
        chosenFolder = game;
        folderBrowserBinding = folderBrowserStandIn;
    }
    void TearDown() override {
        folderBrowserBinding = realBrowser_;
        window.reset();
        processMessages();
        deleteFolderTree(game);
    }

    // Clicks the button as a player would and returns once its command has ended.
    void click(ControlId button) {
        PostMessageA(window->control(button), BM_CLICK, 0, 0);
        processMessages();
    }

    // What a player sees of the copy display: "label shown "<text>", bar shown"
    // and the like. Read from the box watcher's thread too.
    std::string labelAndBar() const {
        HWND label = window->control(copyCaption);
        std::string seen = IsWindowVisible(label)
                               ? "label shown \"" + test_support::windowText(label) + "\""
                               : "label hidden";
        return seen +
               (IsWindowVisible(window->control(progressBar)) ? ", bar shown" : ", bar hidden");
    }

    // The timeline of one copy job in the window, its box closed with OK.
    static Events copied(const std::string& caption, const std::string& title,
                         const std::string& outcome) {
        return {"label shown",
                "label text: " + caption,
                "bar shown",
                "up: label shown \"" + caption + "\", bar shown",
                "box: " + title + "|" + outcome + "|none",
                "label hidden",
                "bar hidden"};
    }

    Text patch() const { return joinTexts(game, "\\War3Patch.mpq"); }
    Text backup() const { return joinTexts(game, "\\War3Patch.mpq.kelmo"); }

    const test_support::TempFolder gameFolder{"commands"};
    const Text& game = gameFolder.path();
    Timeline timeline;
    BoxWatcher watcher{timeline};
    std::unique_ptr<MainWindow> window;

  private:
    FolderBrowserFunction realBrowser_ = folderBrowserBinding;
};

using test_support::readFile;
using test_support::writeFile;

TEST_F(CopyCommandsInTheWindow,
       ThroughAFolderBrowserStandIn_FirstValidChoiceShowsTheBackupUnderwayThenItsOutcome) {
    const Text original = archiveBytes(300 * 1024, 7);
    ASSERT_TRUE(writeFile(patch(), original));

    click(browseButton);

    EXPECT_EQ(timeline.events(), copied("备份War3Patch.mpq", "备份文件", "备份War3Patch.mpq成功!"));
    EXPECT_EQ(labelAndBar(), "label hidden, bar hidden");
    EXPECT_EQ(window->gameFolder(), wide(game));
    EXPECT_TRUE(readFile(backup()) == original) << "the backup is not the patch archive";
    EXPECT_TRUE(readFile(patch()) == original);
}

// What the window adds to the command's choices (copy_command_clicks_test.cpp):
// the copy display stays hidden while the box is up, and the folder box shows
// the choice. A folder backed up before is the command's alone: nothing is
// shown.
TEST_F(CopyCommandsInTheWindow, ThroughAFolderBrowserStandIn_ChoicesThatMakeNoBackup) {
    const std::string wrongPath = "box: 信息：|WarIII路径有误!请重试!|error";
    const std::string nothingShown = "up: label hidden, bar hidden";
    struct Case {
        const char* name;
        bool cancel;
        Text folderAfter;
    };
    const Case cases[] = {
        {"no patch archive", false, game},
        {"cancel", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(patch().c_str());
        DeleteFileA(backup().c_str());
        window->setGameFolder(L"D:\\earlier");
        chosenFolder = c.cancel ? Text() : game;
        timeline.clear();

        click(browseButton);

        EXPECT_EQ(timeline.events(), (Events{nothingShown, wrongPath}));
        EXPECT_EQ(labelAndBar(), "label hidden, bar hidden");
        EXPECT_EQ(window->gameFolder(), wide(c.folderAfter));
        EXPECT_FALSE(pathExists(backup())) << "a backup was made";
    }
}

TEST_F(CopyCommandsInTheWindow, RestoreShowsTheCopyUnderwayAndPutsTheBackupBack) {
    const Text original = archiveBytes(300 * 1024, 11);
    ASSERT_TRUE(writeFile(backup(), original));
    ASSERT_TRUE(writeFile(patch(), archiveBytes(310 * 1024, 12)));
    window->setGameFolder(wide(game));

    click(restoreButton);

    EXPECT_EQ(timeline.events(), copied("恢复War3Patch.mpq", "恢复文件", "恢复War3Patch.mpq成功!"));
    EXPECT_EQ(labelAndBar(), "label hidden, bar hidden");
    EXPECT_TRUE(readFile(patch()) == original) << "the patch archive is not the backup";
    EXPECT_TRUE(readFile(backup()) == original);
}

// What the window adds to the commands' boxes: the copy display stays hidden
// while the box is up, the browse button really takes the focus when a folder
// is asked for, and the log stays empty. The boxes' texts are the commands' own
// (copy_command_clicks_test.cpp, start_command_test.cpp).
TEST_F(CopyCommandsInTheWindow, StartAndRestoreWithoutAFolderOrABackupOnlyTellSo) {
    struct Case {
        const char* name;
        ControlId button;
        Text folder;
        std::string box;
        bool browseFocused;
    };
    const Case cases[] = {
        {"restore, no backup", restoreButton, game,
         "box: 错误|没有备份War3Patch.mpq文件，或者此文件已被删除。|error", false},
        {"restore, no game folder", restoreButton, "", "box: 信息：|请选择WarIII所在目录!|information",
         true},
        {"start, no game folder", startButton, "", "box: 信息：|请选择WarIII所在目录!|information", true},
    };
    ASSERT_TRUE(writeFile(patch(), "patch archive"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setGameFolder(wide(c.folder));
        SetFocus(window->control(logBox));
        timeline.clear();

        click(c.button);

        EXPECT_EQ(timeline.events(), (Events{"up: label hidden, bar hidden", c.box}));
        EXPECT_EQ(GetFocus() == window->control(browseButton), c.browseFocused);
        EXPECT_EQ(test_support::windowText(window->control(logBox)), "");
        EXPECT_EQ(readFile(patch()), "patch archive");
    }
}

// A game folder on a filesystem with no room for the copy: both commands fail
// with their failure texts and the room they lack, War3Patch.mpq stays as it
// was, and neither leaves a partial file. As root, ./test mounts a small tmpfs
// for it and names it in TP_FULL_DISK_FOLDER.
TEST_F(CopyCommandsInTheWindow, OnAFullDiskBackupAndRestoreFailAndLeaveEverythingAsItWas) {
    const Text folder = test_support::mountedFolder("TP_FULL_DISK_FOLDER");
    if (folder.empty()) GTEST_SKIP() << "TP_FULL_DISK_FOLDER is not set: no small disk to fill";
    ULARGE_INTEGER freeBytes{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &freeBytes, nullptr, nullptr));
    const size_t room = static_cast<size_t>(freeBytes.QuadPart);
    ASSERT_GT(room, 1u << 20);
    const Text patch = joinTexts(folder, "\\War3Patch.mpq");
    const Text backup = joinTexts(folder, "\\War3Patch.mpq.kelmo");
    const Text partials[] = {joinTexts(folder, "\\War3Patch.mpq.kelmo.partial"),
                             joinTexts(folder, "\\War3Patch.mpq.restore.partial")};
    chosenFolder = folder;

    // The box says how much more room the copy needs, in whole megabytes rounded
    // up.
    const auto needs = [&](size_t bytes) {
        ULARGE_INTEGER left{};
        GetDiskFreeSpaceExA(folder.c_str(), &left, nullptr, nullptr);
        const uint64_t missing = bytes - left.QuadPart;
        return "\r\n磁盘空间不足，还需要 " + std::to_string((missing + (1 << 20) - 1) >> 20) +
               " MB。请清理磁盘后再试。";
    };

    // The backup: War3Patch.mpq takes 60% of the room, its copy finds 40% left.
    const Text large = archiveBytes(room / 10 * 6, 21);
    ASSERT_TRUE(writeFile(patch, large));
    timeline.clear();
    const std::string backupNeeds = needs(large.size());
    click(browseButton);
    EXPECT_EQ(timeline.events(),
              copied("备份War3Patch.mpq", "备份文件", "备份War3Patch.mpq失败!" + backupNeeds));
    EXPECT_TRUE(readFile(patch) == large);
    EXPECT_FALSE(pathExists(backup));

    // The restore: a backup of 60% and a War3Patch.mpq of 20% leave 20% for the
    // copy.
    DeleteFileA(patch.c_str());
    ASSERT_TRUE(writeFile(backup, large));
    const Text small = archiveBytes(room / 10 * 2, 22);
    ASSERT_TRUE(writeFile(patch, small));
    timeline.clear();
    const std::string restoreNeeds = needs(large.size());
    click(restoreButton);
    EXPECT_EQ(timeline.events(),
              copied("恢复War3Patch.mpq", "恢复文件", "恢复War3Patch.mpq失败!" + restoreNeeds));
    EXPECT_TRUE(readFile(patch) == small);
    EXPECT_TRUE(readFile(backup) == large);

    for (const Text& partial : partials) EXPECT_FALSE(pathExists(partial)) << partial;
    DeleteFileA(patch.c_str());
    DeleteFileA(backup.c_str());
}

// Yes in the rights box, in the real window: the request to start again as
// administrator goes out, then the window closes as its close box closes it,
// saving the game folder on the way. ./test mounts the read-only folder and
// names it in TP_READ_ONLY_FOLDER.
std::vector<std::wstring> elevationRequests;
BOOL WINAPI recordElevation(SHELLEXECUTEINFOW* request) {
    elevationRequests.push_back(request->lpVerb != nullptr ? request->lpVerb : L"");
    return TRUE;
}

TEST(RightsInTheWindow, OnAReadOnlyFolderYesRequestsElevationThenClosesTheWindow) {
    const Text root = test_support::mountedFolder("TP_READ_ONLY_FOLDER");
    if (root.empty()) GTEST_SKIP() << "TP_READ_ONLY_FOLDER is not set: no read-only folder";
    const Text folder = joinTexts(root, "\\restore");
    // The rights box saves the settings beside the program: this test's own
    // folder.
    const test_support::KeptFile settings(wideFromSystemText(runFolder()) + L"\\KelmoCon.inf");
    Timeline timeline;
    MainWindowEvents events;
    events.restoreClicked = onRestoreClicked;
    events.destroying = [&](WindowControls& window) {
        timeline.add("destroying with " + textFromWide(window.gameFolder()));
    };
    events.destroyed = [&] { timeline.add("destroyed"); };
    MainWindow window(events);
    ASSERT_TRUE(window.create());
    window.show();
    window.setGameFolder(wideFromSystemText(folder));
    ElevationRequestFunction real = elevationRequestBinding;
    elevationRequestBinding = recordElevation;
    elevationRequests.clear();
    {
        BoxWatcher watcher{timeline};
        watcher.answerYes = [](HWND) { return true; };
        PostMessageA(window.control(restoreButton), BM_CLICK, 0, 0);
        for (int i = 0; i < 100 && window.handle() != nullptr && IsWindow(window.handle()); ++i) {
            processMessages();
            Sleep(10);
        }
    }
    elevationRequestBinding = real;

    EXPECT_EQ(elevationRequests, std::vector<std::wstring>{L"runas"});
    ASSERT_EQ(timeline.events().size(), 3u);
    EXPECT_EQ(timeline.events()[0].rfind("box: 需要管理员权限|", 0), 0u);
    EXPECT_EQ(timeline.events()[1], "destroying with " + folder);
    EXPECT_EQ(timeline.events()[2], "destroyed");
}

// The real program with no SFmpq.dll beside it: the restore still reads both
// archives' tables, asks about a backup of another game version (sample
// archives of two seeds), and restores on Yes.
TEST(RestoreInTheProgram, WithoutTheArchiveLibraryItAsksAboutAnotherVersionAndRestores) {
    test_support::ProgramRun run("no-library");
    ASSERT_TRUE(DeleteFileA(joinTexts(run.folder(), "\\SFmpq.dll").c_str()));
    const test_support::TempFolder gameFolder{"versions"};
    const Text& game = gameFolder.path();
    std::string error;
    for (const char* version : {"old", "new"}) {
        const Text folder = joinTexts(game, "\\", version);
        ASSERT_TRUE(createFolder(folder));
        tools::SampleOptions options;
        options.seed = version[0] == 'o' ? 1 : 2;
        ASSERT_TRUE(tools::makeSamples(folder, options, &error)) << error;
    }
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text backup = joinTexts(game, "\\War3Patch.mpq.kelmo");
    ASSERT_TRUE(MoveFileA(joinTexts(game, "\\old\\War3Patch.mpq").c_str(), backup.c_str()));
    ASSERT_TRUE(MoveFileA(joinTexts(game, "\\new\\War3Patch.mpq").c_str(), patch.c_str()));
    const Text old = readFile(backup);
    ASSERT_TRUE(run.rememberGameFolder(game));
    ASSERT_TRUE(run.start());
    ASSERT_NE(run.waitForWindow(), nullptr);

    run.click(restoreButton);
    HWND question = run.waitForBox();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(test_support::windowText(question), "恢复文件");
    EXPECT_EQ(test_support::windowText(GetDlgItem(question, 0xFFFF))
                  .rfind("备份War3Patch.mpq.kelmo和现在的War3Patch.mpq不是同一个游戏版本", 0),
              0u);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    HWND outcome = nullptr;
    for (int i = 0; i < 3000 && outcome == nullptr; ++i) {
        HWND box = run.waitForBox();
        if (box != nullptr &&
            test_support::windowText(GetDlgItem(box, 0xFFFF)) == "恢复War3Patch.mpq成功!") {
            outcome = box;
        }
        Sleep(10);
    }
    ASSERT_NE(outcome, nullptr) << "no success box after Yes";
    PostMessageA(outcome, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.close(), 0u);
    EXPECT_TRUE(readFile(patch) == old) << "War3Patch.mpq is not the backup";
    EXPECT_TRUE(readFile(backup) == old);
    deleteFolderTree(game);
}

}  // namespace
