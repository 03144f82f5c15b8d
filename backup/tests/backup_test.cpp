// The copy with progress, the game folder choice with its first backup, and the
// restore, against a recording window. Wine's CopyFileExA copies but never reports
// progress, and its folder browser has no field to type a folder into, so two stand-ins
// report and choose the way Windows does; every other call is the real one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "backup/archive_check.h"
#include "backup/backup_commands.h"
#include "backup/folder_browser.h"
#include "backup/progress_copy.h"
#include "backup/tests/archive_bytes.h"
#include "engine/command_guard.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/recording_window.h"
#include "testing/box_watcher.h"

namespace {

using namespace command_test;
using namespace test_support;
using backup_test::withArchiveHeader;
using engine_test::fileText;
using engine_test::ScratchFolder;
using engine_test::writeText;

using Events = std::vector<std::string>;

TEST(ToWholeNumber, CutsTheFractionUnlessWithin1e12OfTheNextInteger) {
    struct Case {
        double x;
        int32_t whole;
    };
    const Case cases[] = {
        {0, 0},
        {100, 100},
        {29.0 / 100 * 100, 29},  // 28.999999999999996
        {56.99999999999999, 57},
        {1.0 / 3 * 100, 33},
        {2.0 / 3 * 100, 66},
        {99.9999999, 99},
        {0.999999999999, 0},  // the threshold itself is not above it
        {7.9999999999995, 8},
        {150, 150},             // the bar, not this, keeps positions within its range
        {4294967296.0 + 5, 5},  // the low 32 bits
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(toWholeNumber(c.x), c.whole);
    }
}

// The stand-in for CopyFileExA: copies for real, in chunks of `chunkBytes`, and reports
// as Windows does: a stream switch with nothing copied, then one report per chunk, the
// last with every byte copied. `failAfterBytes` >= 0 makes it stop there and fail,
// leaving what it wrote (read-only when `leftoverReadOnly`).
struct StandInCopy {
    int64_t chunkBytes = 64 * 1024;
    int64_t failAfterBytes = -1;
    bool leftoverReadOnly = false;

    // What the last call was given.
    LPPROGRESS_ROUTINE progress = nullptr;
    DWORD flags = 0;
    bool cancelWasFalse = false;
    bool contextWasZero = false;
    std::vector<DWORD> answers;
};
StandInCopy standIn;

DWORD report(LPPROGRESS_ROUTINE progress, LPVOID context, int64_t total, int64_t done,
             DWORD reason) {
    LARGE_INTEGER totalBytes, doneBytes;
    totalBytes.QuadPart = total;
    doneBytes.QuadPart = done;
    return progress(totalBytes, doneBytes, totalBytes, doneBytes, 1, reason, nullptr, nullptr,
                    context);
}

BOOL reportingCopy(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID context,
                   LPBOOL cancel, DWORD flags) {
    standIn.progress = progress;
    standIn.flags = flags;
    standIn.cancelWasFalse = cancel != nullptr && *cancel == FALSE;
    standIn.contextWasZero = context != nullptr && *static_cast<int32_t*>(context) == 0;
    standIn.answers.clear();
    const Text bytes = fileText(from);
    const int64_t total = static_cast<int64_t>(bytes.size());
    if (GetFileAttributesA(from) == INVALID_FILE_ATTRIBUTES) return FALSE;
    standIn.answers.push_back(report(progress, context, total, 0, CALLBACK_STREAM_SWITCH));
    int64_t done = 0;
    Text written;
    while (done < total) {
        if (standIn.failAfterBytes >= 0 && done >= standIn.failAfterBytes) {
            writeText(to, written);
            if (standIn.leftoverReadOnly) SetFileAttributesA(to, FILE_ATTRIBUTE_READONLY);
            return FALSE;
        }
        const int64_t chunk = std::min(standIn.chunkBytes, total - done);
        written.append(bytes, static_cast<size_t>(done), static_cast<size_t>(chunk));
        done += chunk;
        standIn.answers.push_back(report(progress, context, total, done, CALLBACK_CHUNK_FINISHED));
    }
    return writeText(to, written) ? TRUE : FALSE;
}

// Installs the stand-in copy for one test; the bound CopyFileExA afterwards.
class WithReportingCopy {
  public:
    WithReportingCopy() {
        standIn = StandInCopy();
        copyFileExBinding = reportingCopy;
    }
    WithReportingCopy(const WithReportingCopy&) = delete;
    WithReportingCopy& operator=(const WithReportingCopy&) = delete;
    ~WithReportingCopy() { copyFileExBinding = real_; }

  private:
    CopyFileExFunction real_ = copyFileExBinding;
};

Text bytesOf(size_t count) {
    Text bytes;
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

class Commands : public testing::Test {
  protected:
    void SetUp() override { watcher.probe = probe.handle; }

    ScratchFolder scratch;
    Timeline timeline;
    RecordingWindow window{timeline, scratch.path()};
    TestWindow probe;
    BoxWatcher watcher{timeline};
};

TEST_F(Commands, BarShowsTheWholePercentOfEveryReportOfAWindowsLikeCopy) {
    struct Case {
        size_t fileBytes;
        int64_t chunkBytes;
        Events positions;
    };
    const Case cases[] = {
        {100, 29, {"bar 0", "bar 29", "bar 58", "bar 87", "bar 100"}},
        {3, 1, {"bar 0", "bar 33", "bar 66", "bar 100"}},
        {0, 1, {"bar 0"}},  // 0 of 0 is no number at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        WithReportingCopy copy;
        standIn.chunkBytes = c.chunkBytes;
        timeline.clear();
        ASSERT_TRUE(writeText(scratch.file("from"), bytesOf(c.fileBytes)));

        EXPECT_TRUE(copyWithProgress(window, scratch.file("from"), scratch.file("to")));

        EXPECT_EQ(timeline.events(), c.positions);
        EXPECT_EQ(fileText(scratch.file("to")), bytesOf(c.fileBytes));
        EXPECT_EQ(standIn.progress, onCopyProgress);
        EXPECT_EQ(standIn.flags, static_cast<DWORD>(COPY_FILE_RESTARTABLE));
        EXPECT_TRUE(standIn.cancelWasFalse);
        EXPECT_TRUE(standIn.contextWasZero);
        EXPECT_EQ(standIn.answers, std::vector<DWORD>(c.positions.size(), PROGRESS_CONTINUE));
    }
}

TEST_F(Commands, CopyJobShowsLabelAndBarUntilItsOutcomeBoxIsClosed) {
    WithReportingCopy copy;
    ASSERT_TRUE(writeText(scratch.file("from"), bytesOf(2 * 64 * 1024)));
    const CopyJob job{
        "复制中", scratch.file("from"), scratch.file("to"), "好了", "坏了", "标题", {}, false};

    EXPECT_TRUE(runCopyJob(window, job));
    EXPECT_EQ(timeline.events(),
              (Events{"label shown", "label text: 复制中", "bar shown", "bar 0", "bar 50",
                      "bar 100", "box: 标题|好了|none", "label hidden", "bar hidden"}));

    // A failed copy: the failure text, the bar left where the last copy put it.
    timeline.clear();
    const CopyJob missing{
        "复制中", scratch.file("nothing"), scratch.file("to"), "好了", "坏了", "标题", {}, false};
    EXPECT_FALSE(runCopyJob(window, missing));
    EXPECT_EQ(timeline.events(), (Events{"label shown", "label text: 复制中", "bar shown",
                                         "box: 标题|坏了|none", "label hidden", "bar hidden"}));
}

// Wine lets a process run as root replace a read-only file, so a destination held open
// without sharing is the refusal here that fails the same way on Windows.
TEST_F(Commands, BoundCopyFileExACopiesEmptyFilesReplacesButFailsOnADestinationInUse) {
    struct Case {
        const char* name;
        Text source;
        const char* existing;  // at the destination before, or null
        bool inUse;
        bool copied;
        Text after;
    };
    const Case cases[] = {
        {"empty file", "", nullptr, false, true, ""},
        {"replaced destination", "new bytes", "old bytes, longer", false, true, "new bytes"},
        {"destination in use", "new bytes", "old bytes", true, false, "old bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text from = scratch.file("from");
        const Text to = scratch.file("to");
        DeleteFileA(to.c_str());
        ASSERT_TRUE(writeText(from, c.source));
        if (c.existing != nullptr) {
            ASSERT_TRUE(writeText(to, c.existing));
        }
        HANDLE held =
            c.inUse ? CreateFileA(to.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;

        EXPECT_EQ(copyWithProgress(window, from, to), c.copied);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_NE(GetFileAttributesA(to.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(fileText(to), c.after);
    }
}

// The stand-in for SHBrowseForFolderA: "chooses" `chosen` (a path, or "" for cancel),
// or the computer's root, which has no file-system path. Keeps what it was given.
struct StandInBrowser {
    Text chosen;
    bool chooseComputer = false;
    int calls = 0;
    BROWSEINFOA given{};
    Text instruction;
    bool probeDisabled = false;
    HWND probe = nullptr;
};
StandInBrowser browser;

PIDLIST_ABSOLUTE WINAPI browserStandIn(LPBROWSEINFOA info) {
    ++browser.calls;
    browser.given = *info;
    browser.instruction = info->lpszTitle != nullptr ? info->lpszTitle : "";
    browser.probeDisabled = browser.probe != nullptr && !IsWindowEnabled(browser.probe);
    if (browser.chooseComputer) {
        PIDLIST_ABSOLUTE computer = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
        return computer;
    }
    if (browser.chosen.empty()) return nullptr;
    return ILCreateFromPathA(browser.chosen.c_str());
}

class BrowseClick : public Commands {
  protected:
    void SetUp() override {
        Commands::SetUp();
        browser = StandInBrowser();
        browser.chosen = scratch.path();
        folderBrowserBinding = browserStandIn;
    }
    void TearDown() override { folderBrowserBinding = real_; }

    Text patch() const { return scratch.file("War3Patch.mpq"); }
    Text backup() const { return scratch.file("War3Patch.mpq.kelmo"); }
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
    FolderBrowserFunction real_ = folderBrowserBinding;
};

TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_FirstValidChoiceBacksUpThePatchArchive) {
    ASSERT_TRUE(writeText(patch(), bytesOf(1000)));

    onBrowseClicked(window);

    EXPECT_EQ(timeline.events(), backupMade("备份War3Patch.mpq成功!"));
    EXPECT_EQ(window.gameFolder(), scratch.path());
    EXPECT_EQ(fileText(backup()), bytesOf(1000));
    EXPECT_EQ(browser.instruction, "WarIII路径");
}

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
    const Case cases[] = {
        {"backup made before", true, true, false, false, {"folder: " + scratch.path()}},
        {"no patch archive", false, false, false, false, {"folder: " + scratch.path(), wrongPath}},
        // The current drive's root holds no War3Patch.mpq here.
        {"cancel", true, false, true, false, {"folder: ", wrongPath}},
        {"a virtual folder", true, false, false, true, {"folder: ", wrongPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.clear();
        DeleteFileA(patch().c_str());
        DeleteFileA(backup().c_str());
        if (c.patchThere) {
            ASSERT_TRUE(writeText(patch(), "patch"));
        }
        if (c.backupThere) {
            ASSERT_TRUE(writeText(backup(), "the first backup"));
        }
        browser.chosen = c.cancel ? "" : scratch.path();
        browser.chooseComputer = c.computer;

        onBrowseClicked(window);

        EXPECT_EQ(timeline.events(), c.events);
        EXPECT_EQ(fileText(backup()), c.backupThere ? "the first backup" : "");
    }
}

TEST_F(BrowseClick, ThroughAFolderBrowserStandIn_FailedBackupLeavesNothingAndTheNextChoiceMakesIt) {
    ASSERT_TRUE(writeText(patch(), bytesOf(3 * 64 * 1024)));
    for (bool readOnlyLeftover : {false, true}) {
        SCOPED_TRACE(readOnlyLeftover);
        timeline.clear();
        {
            WithReportingCopy copy;
            standIn.failAfterBytes = 64 * 1024;
            standIn.leftoverReadOnly = readOnlyLeftover;
            std::atomic<bool> leftoverWhileShown{true};
            watcher.whileShown = [&](HWND) { leftoverWhileShown = pathExists(backup()); };

            onBrowseClicked(window);

            EXPECT_EQ(
                timeline.events(),
                (Events{"folder: " + scratch.path(), "label shown", "label text: 备份War3Patch.mpq",
                        "bar shown", "bar 0", "bar 33", "box: 备份文件|备份War3Patch.mpq失败!|none",
                        "label hidden", "bar hidden"}));
            EXPECT_FALSE(leftoverWhileShown);
            EXPECT_FALSE(pathExists(backup()));
            watcher.whileShown = nullptr;
        }
    }
    timeline.clear();
    onBrowseClicked(window);
    EXPECT_EQ(timeline.events(), backupMade("备份War3Patch.mpq成功!"));
    EXPECT_EQ(fileText(backup()), bytesOf(3 * 64 * 1024));
}

TEST_F(BrowseClick,
       ThroughAFolderBrowserStandIn_BrowserIsOwnedByTheActiveWindowWhichWaitsDisabled) {
    TestWindow shown(true);
    SetForegroundWindow(shown.handle);
    SetActiveWindow(shown.handle);
    ASSERT_EQ(GetActiveWindow(), shown.handle);
    browser.probe = shown.handle;

    EXPECT_EQ(browseForFolder("WarIII路径"), scratch.path());

    EXPECT_EQ(browser.given.hwndOwner, shown.handle);
    EXPECT_EQ(browser.given.pidlRoot, nullptr);
    EXPECT_EQ(browser.given.ulFlags, static_cast<UINT>(BIF_EDITBOX));
    EXPECT_NE(browser.given.pszDisplayName, nullptr);
    EXPECT_TRUE(browser.probeDisabled);
    EXPECT_TRUE(IsWindowEnabled(shown.handle));
    EXPECT_EQ(GetActiveWindow(), shown.handle);
}

TEST_F(BrowseClick, ADriveRootKeepsItsBackslash) {
    browser.chosen = "C:\\";
    EXPECT_EQ(browseForFolder("WarIII路径"), "C:\\");
}

BOOL CALLBACK findInstruction(HWND control, LPARAM found) {
    if (windowText(control) == "WarIII路径") *reinterpret_cast<std::atomic<bool>*>(found) = true;
    return TRUE;
}

// Wine's browser shows no field to type in, but its OK and Cancel can be pressed: OK
// takes the tree's first selection, the desktop.
TEST_F(Commands, RealFolderBrowserGivesTheSelectedFolderOnOkAndTheEmptyTextOnCancel) {
    CoInitialize(nullptr);
    char desktop[MAX_PATH] = "";
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
    TestWindow shown(true);
    SetActiveWindow(shown.handle);
    ASSERT_EQ(GetActiveWindow(), shown.handle);
    for (WPARAM button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        std::atomic<bool> sawInstruction{false};
        std::atomic<HWND> owner{nullptr};
        std::atomic<bool> ownerDisabled{false};
        watcher.handle = [&](HWND dialog) {
            EnumChildWindows(dialog, findInstruction, reinterpret_cast<LPARAM>(&sawInstruction));
            owner = GetWindow(dialog, GW_OWNER);
            ownerDisabled = !IsWindowEnabled(shown.handle);
            PostMessageA(dialog, WM_COMMAND, button, 0);
        };

        EXPECT_EQ(browseForFolder("WarIII路径"), button == IDOK ? Text(desktop) : Text());

        EXPECT_TRUE(sawInstruction);
        EXPECT_EQ(owner.load(), shown.handle);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(shown.handle));
        EXPECT_EQ(GetActiveWindow(), shown.handle);
    }
    CoUninitialize();
}

class RestoreClick : public Commands {
  protected:
    Text patch() const { return scratch.file("War3Patch.mpq"); }
    Text backup() const { return scratch.file("War3Patch.mpq.kelmo"); }
    Events restored(const char* outcome) const {
        return {"label shown",  "label text: 恢复War3Patch.mpq",
                "bar shown",    std::string("box: 恢复文件|") + outcome + "|none",
                "label hidden", "bar hidden"};
    }
};

TEST_F(RestoreClick, EmptyGameFolderAsksForItThenFocusesBrowse) {
    RecordingWindow empty(timeline, "");
    onRestoreClicked(empty);
    EXPECT_EQ(timeline.events(),
              (Events{"box: 信息：|请选择WarIII所在目录!|information", "focus 按钮3"}));
}

TEST_F(RestoreClick, MissingBackupIsAnErrorBoxTitledError) {
    ASSERT_TRUE(writeText(patch(), "patch"));
    onRestoreClicked(window);
    EXPECT_EQ(timeline.events(),
              (Events{"box: 错误|没有备份War3Patch.mpq文件，或者此文件已被删除。|error"}));
    EXPECT_EQ(fileText(patch()), "patch");
}

TEST_F(RestoreClick, CreatesAMissingPatchArchiveAndReplacesAModifiedOne) {
    const Text archive = withArchiveHeader(bytesOf(5000));
    ASSERT_TRUE(writeText(backup(), archive));
    onRestoreClicked(window);
    EXPECT_EQ(fileText(patch()), archive);

    ASSERT_TRUE(writeText(patch(), "modified"));
    onRestoreClicked(window);
    EXPECT_EQ(fileText(patch()), archive);
    EXPECT_EQ(fileText(backup()), archive);
    Events twice = restored("恢复War3Patch.mpq成功!");
    const Events again = twice;
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_EQ(timeline.events(), twice);
}

TEST_F(RestoreClick, PatchArchiveHeldOpenWithoutSharingFailsAndKeepsTheBackup) {
    const Text archive = withArchiveHeader(bytesOf(5000));
    ASSERT_TRUE(writeText(backup(), archive));
    ASSERT_TRUE(writeText(patch(), "in use"));
    HANDLE held = CreateFileA(patch().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    onRestoreClicked(window);
    CloseHandle(held);

    EXPECT_EQ(timeline.events(), restored("恢复War3Patch.mpq失败!"));
    EXPECT_EQ(fileText(backup()), archive);
    EXPECT_EQ(fileText(patch()), "in use");
    EXPECT_FALSE(pathExists(scratch.file("War3Patch.mpq.restore.partial")));
}

TEST(ArchiveCheck, WholeArchivesPassCutOrForeignFilesFail) {
    ScratchFolder scratch;
    const Text whole = withArchiveHeader(bytesOf(4096));
    Text afterOtherData = bytesOf(4096);
    backup_test::putArchiveHeader(afterOtherData, 512);
    Text throughUserData = afterOtherData;
    const uint32_t userData[4] = {0x1B51504D, 512, 512, 16};  // header 512 bytes on
    std::memcpy(&throughUserData[0], userData, sizeof userData);
    Text offBoundary = bytesOf(4096);
    backup_test::putArchiveHeader(offBoundary, 100);
    // One field of the header at the start changed to `value`.
    auto withField = [&](size_t offset, uint32_t value) {
        Text bytes = whole;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    Text tablesAbove4GiB = withField(4, 44);
    const uint32_t formatOne = 1, hashHigh = 1;
    std::memcpy(&tablesAbove4GiB[12], &formatOne, 2);
    std::memcpy(&tablesAbove4GiB[40], &hashHigh, 2);
    struct Case {
        const char* name;
        Text bytes;
        bool whole;
    };
    const Case cases[] = {
        {"header at the start", whole, true},
        {"header after other data", afterOtherData, true},
        {"header named by a user-data header", throughUserData, true},
        {"cut copy", whole.substr(0, 4000), false},
        {"archive size past the end", withField(8, 5000), false},
        {"hash table past the end", withField(16, 4090), false},
        {"block table past the end", withField(28, 2), false},
        {"no hash table", withField(24, 0), false},
        {"header size below 32", withField(4, 16), false},
        {"table place above 4 GiB", tablesAbove4GiB, false},
        {"header off a 512-byte boundary", offBoundary, false},
        {"no header", bytesOf(4096), false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(scratch.file("archive"), c.bytes));
        EXPECT_EQ(isWholeArchive(scratch.file("archive")), c.whole);
    }
    EXPECT_FALSE(isWholeArchive(scratch.file("missing")));
}

TEST_F(RestoreClick, RestoreThatCannotFinishLeavesThePatchArchiveAndNoPartialFile) {
    const Text archive = withArchiveHeader(bytesOf(3 * 64 * 1024));
    const Text failed = "box: 恢复文件|恢复War3Patch.mpq失败!|none";
    struct Case {
        const char* name;
        Text backupBytes;
        bool copyFailsMidway;
        DWORD heldWithSharing;  // ~0u: not held
        bool copyStarts;
    };
    const Case cases[] = {
        {"cut backup", archive.substr(0, 100 * 1024), false, ~0u, false},
        {"copy fails midway", archive, true, ~0u, true},
        {"held open by the game, reading shared", archive, false, FILE_SHARE_READ, true},
        {"held open by the game, nothing shared", archive, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.clear();
        ASSERT_TRUE(writeText(backup(), c.backupBytes));
        ASSERT_TRUE(writeText(patch(), "modified patch archive"));
        WithReportingCopy copy;
        standIn.failAfterBytes = c.copyFailsMidway ? 64 * 1024 : -1;
        HANDLE held = c.heldWithSharing == ~0u
                          ? INVALID_HANDLE_VALUE
                          : CreateFileA(patch().c_str(), GENERIC_READ, c.heldWithSharing, nullptr,
                                        OPEN_EXISTING, 0, nullptr);

        onRestoreClicked(window);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        const Events events = timeline.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back() == "bar hidden" ? events[events.size() - 3] : events.back(),
                  failed);
        EXPECT_EQ(events.front() == "label shown", c.copyStarts);
        EXPECT_EQ(fileText(patch()), "modified patch archive");
        EXPECT_EQ(fileText(backup()), c.backupBytes);
        EXPECT_FALSE(pathExists(scratch.file("War3Patch.mpq.restore.partial")));
    }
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
        ASSERT_TRUE(writeText(scratch.file(c.from), archive));
        ASSERT_TRUE(writeText(scratch.file(c.leftover), "cut short"));
        SetFileAttributesA(scratch.file(c.leftover).c_str(), FILE_ATTRIBUTE_READONLY);

        c.command(window);

        EXPECT_EQ(fileText(scratch.file(c.made)), archive);
        EXPECT_FALSE(pathExists(scratch.file(c.leftover)));
    }
}

TEST_F(Commands, BrowseAndRestoreDoNothingWhileAnotherCommandRuns) {
    ASSERT_TRUE(writeText(scratch.file("War3Patch.mpq"), "patch"));
    browser = StandInBrowser();
    FolderBrowserFunction real = folderBrowserBinding;
    folderBrowserBinding = browserStandIn;
    {
        CommandScope running;
        onBrowseClicked(window);
        onRestoreClicked(window);
    }
    folderBrowserBinding = real;
    EXPECT_EQ(browser.calls, 0);
    EXPECT_TRUE(timeline.events().empty());
}

}  // namespace
