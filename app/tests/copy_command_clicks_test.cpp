// The clicks on "浏览" and "还原" against a recording window: the game folder choice with
// its first backup, and the restore. The copy and the folder browser go through backup's
// stand-ins where Wine cannot report or choose the way Windows does.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/command_guard.h"
#include "app/copy_commands.h"
#include "app/start_command.h"
#include "app/tests/recording_window.h"
#include "backup/tests/archive_bytes.h"
#include "backup/tests/copy_stand_ins.h"
#include "extlib/extlib.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/temp_folder.h"
#include "toolkit/files.h"

namespace {

using namespace test_support;

// What a failed copy's box says under its failure text.
const Text kHeldByTheGame = "War3Patch.mpq正被其他程序（游戏）使用。请先关闭游戏，再试一次。";
// The reason a box gives when a copy stops partway, as when standIn.failAfterBytes cuts it off.
const Text kCopyCutShort = "复制没有完成。请检查游戏文件夹和磁盘后再试。";
// The reason a restore gives when War3Patch.mpq.kelmo fails the whole-archive check; the "cut
// backup" case below shows that the copy never starts then.
const Text kBackupNotWhole =
    "War3Patch.mpq.kelmo不是完整的压缩包，不能用来还原。请点“浏览”重新选择游戏文件夹，"
    "程序会用现在的War3Patch.mpq重新备份。";
// The reason a restore gives onto a War3Patch.mpq marked read-only.
const Text kReadOnlyPatch =
    "War3Patch.mpq是只读文件，或者程序无权修改它。请去掉它的只读属性，或以管理员身份运行本程序。";

// The fixture every test here uses: scratch serves as the game folder, and timeline records window
// events and boxes in the order they happen, each as one text line.
class Commands : public testing::Test {
  protected:
    // The watcher needs the probe window's handle before any command can show a box.
    void SetUp() override { watcher.probe = probe.handle; }

    TempFolder scratch{"scratch", TempFolder::kWorking};
    // Declaration order matters: timeline must be built before window and watcher, which take it
    // in their initializers.
    Timeline timeline;
    RecordingWindow window{timeline, scratch.path()};
    TestWindow probe;
    BoxWatcher watcher{timeline};
};

// Binds the folder browser to browserStandIn, which answers with browser.chosen (or chosenWide),
// and puts the earlier binding back after each test.
class BrowseClick : public Commands {
  protected:
    // Resets browser so choices and counts from an earlier test don't carry over, then makes
    // scratch the default choice.
    void SetUp() override {
        Commands::SetUp();
        browser = StandInBrowser();
        browser.chosen = scratch.path();
        folderBrowserBinding = browserStandIn;
    }
    // real_ holds the binding from before SetUp, so later tests see the same browser binding this
    // one started with.
    void TearDown() override { folderBrowserBinding = real_; }

    Text patch() const { return scratch.file("War3Patch.mpq"); }
    Text backup() const { return scratch.file("War3Patch.mpq.kelmo"); }
    // The whole event sequence of a browse that accepts scratch and copies the patch: folder
    // echoed, label and bar shown, the backup box with `outcome` and no icon, then both hidden.
    Events backupMade(const char* outcome) const {
        return {"folder: " + scratch.path(),
                "label shown",
                "label text: 备份War3Patch.mpq",
                "bar shown",
                std::string("box: 备份文件|") + outcome + "|none",
                "label hidden",
                "bar hidden"};
    }

  private:
    // Initialised at construction, which runs before SetUp replaces the binding.
    FolderBrowserFunction real_ = folderBrowserBinding;
};

// The patch here has no archive header, so the first backup is only a byte-for-byte copy, and the
// browser gets the instruction text the command passes.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_FirstValidChoiceBacksUpThePatchArchive) {
    ASSERT_TRUE(writeFile(patch(), bytesOf(1000)));

    onBrowseClicked(window);

    EXPECT_EQ(timeline.events(), backupMade("备份War3Patch.mpq成功!"));
    EXPECT_EQ(window.gameFolder(), wide(scratch.path()));
    EXPECT_EQ(readFile(backup()), bytesOf(1000));
    EXPECT_EQ(browser.instruction, "WarIII路径");
}

// The browses that make no backup: each ends after the folder echo alone, or after the wrong-path
// error box.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_ChoicesThatMakeNoBackup) {
    const Text wrongPath = "box: 信息：|WarIII路径有误!请重试!|error";
    struct Case {
        const char* name;
        bool patchThere;
        bool backupThere;
        bool cancel;
        bool computer;
        Events events;
    };
    // Only the first case reaches a valid folder, and its existing backup must stay as written;
    // the cancel and virtual-folder cases echo an empty folder.
    const Case cases[] = {
        {"backup made before", true, true, false, false, {"folder: " + scratch.path()}},
        {"no patch archive", false, false, false, false, {"folder: " + scratch.path(), wrongPath}},
        // An empty folder names no folder, though its paths would mean the current drive's
        // root, where a War3Patch.mpq lies here.
        {"cancel", true, false, true, false, {"folder: ", wrongPath}},
        {"a virtual folder", true, false, false, true, {"folder: ", wrongPath}},
    };
    // Puts a whole archive at the current drive's root, so a browse that took an empty choice as a
    // folder would find a patch there and back it up; the destructor removes both files even when
    // an assertion ends the test early.
    struct AtTheRoot {
        AtTheRoot() { writeFile("\\War3Patch.mpq", withArchiveHeader(bytesOf(1000))); }
        ~AtTheRoot() {
            DeleteFileA("\\War3Patch.mpq");
            DeleteFileA("\\War3Patch.mpq.kelmo");
        }
    } atTheRoot;
    ASSERT_TRUE(pathExists(Text("\\War3Patch.mpq")));
    // Each case starts from a cleared timeline and no patch or backup in scratch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.clear();
        DeleteFileA(patch().c_str());
        DeleteFileA(backup().c_str());
        if (c.patchThere) {
            ASSERT_TRUE(writeFile(patch(), "patch"));
        }
        const Text firstBackup = withArchiveHeader(bytesOf(1000));
        if (c.backupThere) {
            ASSERT_TRUE(writeFile(backup(), firstBackup));
        }
        // An empty choice models Cancel; chooseComputer models picking a folder with no
        // file-system path.
        browser.chosen = c.cancel ? "" : scratch.path();
        browser.chooseComputer = c.computer;

        onBrowseClicked(window);

        EXPECT_EQ(timeline.events(), c.events);
        // The test expects the empty text when no backup file is there.
        EXPECT_EQ(readFile(backup()), c.backupThere ? firstBackup : "");
        // The root check covers every case, since only an empty folder would resolve to the root.
        EXPECT_FALSE(pathExists(Text("\\War3Patch.mpq.kelmo"))) << "backed up at the root";
    }
}

// Hangul folder name, which the test takes as one the code page cannot spell; browse goes through
// chosenWide, and both the backup and the later restore must work on the wide path.
TEST_F(BrowseClick,
       ThroughAFolderBrowserStandIn_AFolderTheCodePageCannotSpellIsBackedUpAndRestored) {
    const std::wstring game = wide(scratch.path()) + L"\\워크래프트 III";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    const std::wstring patchPath = game + L"\\War3Patch.mpq";
    const Text archive = withArchiveHeader(bytesOf(5000));
    ASSERT_TRUE(writeFile(patchPath, archive));
    browser.chosenWide = game;

    onBrowseClicked(window);

    EXPECT_EQ(window.gameFolder(), game);
    EXPECT_EQ(readFile(game + L"\\War3Patch.mpq.kelmo"), archive);
    // Only the closing event and the presence of the success box are required here; the rest of
    // the sequence is left unchecked.
    EXPECT_EQ(timeline.events().back(), "bar hidden");
    EXPECT_NE(std::find(timeline.events().begin(), timeline.events().end(),
                        "box: 备份文件|备份War3Patch.mpq成功!|none"),
              timeline.events().end());

    // Changing the patch and then restoring shows the restore finds the backup in the same folder
    // the browse stored.
    ASSERT_TRUE(writeFile(patchPath, "modified"));
    timeline.clear();
    onRestoreClicked(window);
    EXPECT_EQ(readFile(patchPath), archive);
    EXPECT_EQ(timeline.events(),
              (Events{"label shown", "label text: 恢复War3Patch.mpq", "bar shown",
                      "box: 恢复文件|恢复War3Patch.mpq成功!|none", "label hidden", "bar hidden"}));
}

// A 192 KiB patch whose backup copy fails after 64 KiB, with the leftover partial file plain or
// read-only: no backup may exist even while the failure box is up, and a later browse makes it
// whole.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_FailedBackupLeavesNothingAndTheNextChoiceMakesIt) {
    ASSERT_TRUE(writeFile(patch(), bytesOf(3 * 64 * 1024)));
    for (bool readOnlyLeftover : {false, true}) {
        SCOPED_TRACE(readOnlyLeftover);
        timeline.clear();
        {
            WithReportingCopy copy;
            standIn.failAfterBytes = 64 * 1024;
            standIn.leftoverReadOnly = readOnlyLeftover;
            // Starts true, so the expectation below fails if the box never shows and the callback
            // never runs.
            std::atomic<bool> leftoverWhileShown{true};
            // Samples whether the backup exists while the failure box is on screen.
            watcher.whileShown = [&](HWND) { leftoverWhileShown = pathExists(backup()); };

            onBrowseClicked(window);

            // 64 KiB of 192 KiB is one third, so the bar reports 0 and then 33 before the copy
            // stops.
            EXPECT_EQ(timeline.events(),
                      (Events{"folder: " + scratch.path(), "label shown",
                              "label text: 备份War3Patch.mpq", "bar shown", "bar 0", "bar 33",
                              "box: 备份文件|备份War3Patch.mpq失败!\r\n" + kCopyCutShort + "|none",
                              "label hidden", "bar hidden"}));
            EXPECT_FALSE(leftoverWhileShown);
            EXPECT_FALSE(pathExists(backup()));
            // Cleared inside the scope because the callback captures leftoverWhileShown by
            // reference, and that variable ends with the scope.
            watcher.whileShown = nullptr;
        }
    }
    // Outside the WithReportingCopy scope, the same choice now makes the full backup.
    timeline.clear();
    onBrowseClicked(window);
    EXPECT_EQ(timeline.events(), backupMade("备份War3Patch.mpq成功!"));
    EXPECT_EQ(readFile(backup()), bytesOf(3 * 64 * 1024));
}

// What a copy cut short by a crash left is replaced, read-only or not, and not taken
// for a backup or a restored archive.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_LeftoverOfACutCopyIsReplacedAndGone) {
    const Text archive = withArchiveHeader(bytesOf(100 * 1024));
    struct Case {
        const char* name;
        void (*command)(WindowControls&);
        const char* leftover;
        const char* made;
        const char* from;
    };
    // Each command copies `from` to `made` through its own .partial file; a read-only leftover
    // with that name must neither block the copy nor survive it.
    const Case cases[] = {
        {"backup", onBrowseClicked, "War3Patch.mpq.kelmo.partial", "War3Patch.mpq.kelmo",
         "War3Patch.mpq"},
        {"restore", onRestoreClicked, "War3Patch.mpq.restore.partial", "War3Patch.mpq",
         "War3Patch.mpq.kelmo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(patch().c_str());
        DeleteFileA(backup().c_str());
        ASSERT_TRUE(writeFile(scratch.file(c.from), archive));
        ASSERT_TRUE(writeFile(scratch.file(c.leftover), "cut short"));
        SetFileAttributesA(scratch.file(c.leftover).c_str(), FILE_ATTRIBUTE_READONLY);

        c.command(window);

        // The result must be the whole archive, not the leftover "cut short" text.
        EXPECT_EQ(readFile(scratch.file(c.made)), archive);
        EXPECT_FALSE(pathExists(scratch.file(c.leftover)));
    }
}

// A backup there that is not a whole archive (cut by an older version or another tool)
// is made again, through the temporary file, and the box says so; a remake that fails
// leaves the old file as it was and says why.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_ABackupThatIsNotAWholeArchiveIsMadeAgain) {
    const Text archive = withArchiveHeader(bytesOf(3 * 64 * 1024));
    ASSERT_TRUE(writeFile(patch(), archive));
    const Text remade =
        "备份War3Patch.mpq成功!\r\n"
        "原来的备份War3Patch.mpq.kelmo不是完整的压缩包，已用现在的War3Patch.mpq重新备份。";
    struct Case {
        const char* name;
        Text oldBackup;
        bool copyFails;
        Text outcome;
        Text backupAfter;
    };
    // The first case keeps the cut 64 KiB backup because the remake also fails after 64 KiB; the
    // other two replace it with the whole 192 KiB archive.
    const Case cases[] = {
        {"cut archive, copy fails", archive.substr(0, 64 * 1024), true,
         "备份War3Patch.mpq失败!\r\n" + kCopyCutShort, archive.substr(0, 64 * 1024)},
        {"cut archive", archive.substr(0, 64 * 1024), false, remade, archive},
        {"not an archive", "the first backup", false, remade, archive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(backup(), c.oldBackup));
        timeline.clear();
        WithReportingCopy copy;
        // -1 lets the copy run to the end.
        standIn.failAfterBytes = c.copyFails ? 64 * 1024 : -1;

        onBrowseClicked(window);

        const Events events = timeline.events();
        ASSERT_GE(events.size(), 3u);
        // The box is third from last, before the label and bar are hidden.
        EXPECT_EQ(events[events.size() - 3], "box: 备份文件|" + c.outcome + "|none");
        EXPECT_EQ(readFile(backup()), c.backupAfter);
        EXPECT_EQ(readFile(patch()), archive);
        // The remake goes through War3Patch.mpq.kelmo.partial, which must be gone whether the copy
        // failed or not.
        EXPECT_FALSE(pathExists(scratch.file("War3Patch.mpq.kelmo.partial")));
    }
}

// Restores with scratch as the game folder; restored gives the whole event sequence of a restore
// whose copy starts.
class RestoreClick : public Commands {
  protected:
    Text patch() const { return scratch.file("War3Patch.mpq"); }
    Text backup() const { return scratch.file("War3Patch.mpq.kelmo"); }
    Events restored(const std::string& outcome) const {
        return {"label shown",  "label text: 恢复War3Patch.mpq",
                "bar shown",    std::string("box: 恢复文件|") + outcome + "|none",
                "label hidden", "bar hidden"};
    }
};

// An empty game folder gets an information box and focus on the browse button, and no copy is
// attempted.
TEST_F(RestoreClick, EmptyGameFolderAsksForItThenFocusesBrowse) {
    RecordingWindow empty(timeline, "");
    onRestoreClicked(empty);
    EXPECT_EQ(timeline.events(),
              (Events{"box: 信息：|请选择WarIII所在目录!|information", "focus browseButton"}));
}

// With no backup there, the error box is the only event and the patch stays as it was.
TEST_F(RestoreClick, MissingBackupIsAnErrorBoxTitledError) {
    ASSERT_TRUE(writeFile(patch(), "patch"));
    onRestoreClicked(window);
    EXPECT_EQ(timeline.events(),
              (Events{"box: 错误|没有备份War3Patch.mpq文件，或者此文件已被删除。|error"}));
    EXPECT_EQ(readFile(patch()), "patch");
}

// The first restore creates the missing patch, the second overwrites a changed one, the backup
// stays, and each run records the same six events.
TEST_F(RestoreClick, CreatesAMissingPatchArchiveAndReplacesAModifiedOne) {
    const Text archive = withArchiveHeader(bytesOf(5000));
    ASSERT_TRUE(writeFile(backup(), archive));
    onRestoreClicked(window);
    EXPECT_EQ(readFile(patch()), archive);

    ASSERT_TRUE(writeFile(patch(), "modified"));
    onRestoreClicked(window);
    EXPECT_EQ(readFile(patch()), archive);
    EXPECT_EQ(readFile(backup()), archive);
    Events twice = restored("恢复War3Patch.mpq成功!");
    const Events again = twice;
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(timeline.events(), twice);
}

// The patch is held with no sharing at all, so the restore cannot replace it.
TEST_F(RestoreClick, PatchArchiveHeldOpenWithoutSharingFailsAndKeepsTheBackup) {
    const Text archive = withArchiveHeader(bytesOf(5000));
    ASSERT_TRUE(writeFile(backup(), archive));
    ASSERT_TRUE(writeFile(patch(), "in use"));
    HANDLE held = CreateFileA(patch().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    onRestoreClicked(window);
    CloseHandle(held);

    EXPECT_EQ(timeline.events(), restored("恢复War3Patch.mpq失败!\r\n" + kHeldByTheGame));
    EXPECT_EQ(readFile(backup()), archive);
    EXPECT_EQ(readFile(patch()), "in use");
    // The failed restore must not leave its partial file behind.
    EXPECT_FALSE(pathExists(scratch.file("War3Patch.mpq.restore.partial")));
}

// Each failure's box: the failure text, then why and what to do.
TEST_F(RestoreClick, RestoreThatCannotFinishLeavesThePatchArchiveAndNoPartialFileAndSaysWhy) {
    const Text archive = withArchiveHeader(bytesOf(3 * 64 * 1024));
    struct Case {
        const char* name;
        Text backupBytes;
        bool copyFailsMidway;
        DWORD heldWithSharing;  // ~0u: not held
        bool readOnly;
        bool copyStarts;
        Text reason;
    };
    // Only the cut backup fails before the copy starts, so its events begin with the box rather
    // than "label shown".
    const Case cases[] = {
        {"cut backup", archive.substr(0, 100 * 1024), false, ~0u, false, false, kBackupNotWhole},
        {"copy fails midway", archive, true, ~0u, false, true, kCopyCutShort},
        {"held open by the game, reading shared", archive, false, FILE_SHARE_READ, false, true,
         kHeldByTheGame},
        {"held open by the game, nothing shared", archive, false, 0, false, true, kHeldByTheGame},
        {"read-only War3Patch.mpq", archive, false, ~0u, true, true, kReadOnlyPatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.clear();
        ASSERT_TRUE(writeFile(backup(), c.backupBytes));
        // Clears a read-only mark left by the previous case so writeFile can replace the patch.
        SetFileAttributesA(patch().c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(writeFile(patch(), "modified patch archive"));
        if (c.readOnly) SetFileAttributesA(patch().c_str(), FILE_ATTRIBUTE_READONLY);
        WithReportingCopy copy;
        standIn.failAfterBytes = c.copyFailsMidway ? 64 * 1024 : -1;
        // A handle opened only to read, sharing as the case says, models the game holding the
        // patch.
        HANDLE held = c.heldWithSharing == ~0u
                          ? INVALID_HANDLE_VALUE
                          : CreateFileA(patch().c_str(), GENERIC_READ, c.heldWithSharing, nullptr,
                                        OPEN_EXISTING, 0, nullptr);

        onRestoreClicked(window);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // Cleared before reading back and before the next case writes the patch again.
        SetFileAttributesA(patch().c_str(), FILE_ATTRIBUTE_NORMAL);

        const Events events = timeline.events();
        ASSERT_FALSE(events.empty());
        // When the copy ran, the box sits before "label hidden" and "bar hidden"; when it never
        // started, the box is the last event.
        EXPECT_EQ(events.back() == "bar hidden" ? events[events.size() - 3] : events.back(),
                  "box: 恢复文件|恢复War3Patch.mpq失败!\r\n" + c.reason + "|none");
        EXPECT_EQ(events.front() == "label shown", c.copyStarts);
        // Every failure leaves the patch and the backup byte for byte as they were.
        EXPECT_EQ(readFile(patch()), "modified patch archive");
        EXPECT_EQ(readFile(backup()), c.backupBytes);
        EXPECT_FALSE(pathExists(scratch.file("War3Patch.mpq.restore.partial")));
    }
}

// A recording window that counts the readings of its game folder box.
class CountingWindow : public RecordingWindow {
  public:
    using RecordingWindow::RecordingWindow;
    // Counts each read; the counter is mutable because gameFolder is const.
    std::wstring gameFolder() const override {
        ++reads;
        return RecordingWindow::gameFolder();
    }
    mutable int reads = 0;
};

// Each command reads the box once, as it starts, and builds every path from that value, so
// no step of it works on another folder than the one before.
TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_EachCommandReadsTheGameFolderBoxOnce) {
    const Text archive = withArchiveHeader(bytesOf(5000));
    struct Case {
        const char* name;
        void (*command)(WindowControls&);
        bool patchThere;
        const char* backupBefore;  // null: none
        Text box;
    };
    const Case cases[] = {
        {"browse, first backup", onBrowseClicked, true, nullptr,
         "box: 备份文件|备份War3Patch.mpq成功!|none"},
        {"browse, backup made again", onBrowseClicked, true, "cut",
         "box: 备份文件|备份War3Patch.mpq成功!\r\n"
         "原来的备份War3Patch.mpq.kelmo不是完整的压缩包，已用现在的War3Patch.mpq重新备份。|none"},
        {"restore", onRestoreClicked, true, "whole", "box: 恢复文件|恢复War3Patch.mpq成功!|none"},
        {"start, to where it finds no patch archive", onStartClicked, false, "whole",
         joinTexts("box: 错误|游戏文件夹里没有 War3Patch.mpq：\r\n", scratch.path(),
                   "\r\n\r\n请点“浏览”重新选择魔兽争霸III所在的文件夹。|error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(patch().c_str());
        DeleteFileA(backup().c_str());
        if (c.patchThere) {
            ASSERT_TRUE(writeFile(patch(), archive));
        }
        if (c.backupBefore != nullptr) {
            ASSERT_TRUE(writeFile(backup(), Text(c.backupBefore) == "whole" ? archive : "cut"));
        }
        // A fresh window per case, so the count starts at zero.
        CountingWindow counting(timeline, scratch.path());
        timeline.clear();

        c.command(counting);
        // Releases the libraries a command may have loaded before the next case runs.
        extlib::releaseLibraries();

        // One read per command, whether it succeeds or stops at a missing patch.
        EXPECT_EQ(counting.reads, 1);
        const Events events = timeline.events();
        EXPECT_NE(std::find(events.begin(), events.end(), c.box), events.end());
    }
}

// While the test holds a CommandScope, both commands return at once: the browser is never called
// and nothing is recorded.
TEST_F(Commands, BrowseAndRestoreDoNothingWhileAnotherCommandRuns) {
    ASSERT_TRUE(writeFile(scratch.file("War3Patch.mpq"), "patch"));
    browser = StandInBrowser();
    FolderBrowserFunction real = folderBrowserBinding;
    folderBrowserBinding = browserStandIn;
    {
        CommandScope running;
        onBrowseClicked(window);
        onRestoreClicked(window);
    }
    // Restored by hand because this fixture has no TearDown that does it.
    folderBrowserBinding = real;
    EXPECT_EQ(browser.calls, 0);
    EXPECT_TRUE(timeline.events().empty());
}

}  // namespace
