// The copy with progress, the folder browser and the whole-archive check, against a
// recording display. The copy and the browser go through stand-ins that report and
// choose the way Windows does (copy_stand_ins.h) where Wine cannot; every other call is
// the real one.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "backup/archive_check.h"
#include "backup/archive_crypto.h"
#include "backup/folder_browser.h"
#include "backup/game_version.h"
#include "backup/progress_copy.h"
#include "backup/tests/archive_bytes.h"
#include "backup/tests/copy_stand_ins.h"
#include "backup/tests/recording_display.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace test_support;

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

class Copying : public testing::Test {
  protected:
    void SetUp() override { watcher.probe = probe.handle; }

    TempFolder scratch{"scratch", TempFolder::kWorking};
    Timeline timeline;
    RecordingDisplay display{timeline};
    TestWindow probe;
    BoxWatcher watcher{timeline};
};

TEST_F(Copying, BarShowsTheWholePercentOfEveryReportOfAWindowsLikeCopy) {
    struct Case {
        size_t readFile;
        int64_t chunkBytes;
        Events positions;
    };
    const Case cases[] = {
        {100, 29, {"bar 0", "bar 29", "bar 58", "bar 87", "bar 100"}},
        {3, 1, {"bar 0", "bar 33", "bar 66", "bar 100"}},
        {0, 1, {"bar 0"}},  // 0 of 0 is no number at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readFile);
        WithReportingCopy copy;
        standIn.chunkBytes = c.chunkBytes;
        timeline.clear();
        ASSERT_TRUE(writeFile(scratch.file("from"), bytesOf(c.readFile)));

        EXPECT_TRUE(
            copyWithProgress(display, wide(scratch.file("from")), wide(scratch.file("to"))));

        EXPECT_EQ(timeline.events(), c.positions);
        EXPECT_EQ(readFile(scratch.file("to")), bytesOf(c.readFile));
        EXPECT_EQ(standIn.progress, onCopyProgress);
        EXPECT_EQ(standIn.flags, static_cast<DWORD>(COPY_FILE_RESTARTABLE));
        EXPECT_TRUE(standIn.cancelWasFalse);
        EXPECT_TRUE(standIn.contextWasZero);
        EXPECT_EQ(standIn.answers, std::vector<DWORD>(c.positions.size(), PROGRESS_CONTINUE));
    }
}

TEST_F(Copying, CopyJobShowsLabelAndBarUntilItsOutcomeBoxIsClosed) {
    WithReportingCopy copy;
    ASSERT_TRUE(writeFile(scratch.file("from"), bytesOf(2 * 64 * 1024)));
    const CopyJob job{
        "复制中", wide(scratch.file("from")), wide(scratch.file("to")), "好了", "坏了", "标题", {},
        false};

    EXPECT_TRUE(runCopyJob(display, job));
    EXPECT_EQ(timeline.events(),
              (Events{"label shown", "label text: 复制中", "bar shown", "bar 0", "bar 50",
                      "bar 100", "box: 标题|好了|none", "label hidden", "bar hidden"}));

    // A failed copy: the failure text and why, the bar left where the last copy put it.
    timeline.clear();
    const CopyJob missing{"复制中",
                          wide(scratch.file("nothing")),
                          wide(scratch.file("to")),
                          "好了",
                          "坏了",
                          "标题",
                          {},
                          false};
    EXPECT_FALSE(runCopyJob(display, missing));
    EXPECT_EQ(
        timeline.events(),
        (Events{
            "label shown", "label text: 复制中", "bar shown",
            "box: 标题|坏了\r\n找不到nothing，它可能已被删除或移走。请检查游戏文件夹后再试。|none",
            "label hidden", "bar hidden"}));
}

// Wine lets a process run as root replace a read-only file, so a destination held open
// without sharing is the refusal here that fails the same way on Windows.
TEST_F(Copying, BoundCopyFileExACopiesEmptyFilesReplacesButFailsOnADestinationInUse) {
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
        ASSERT_TRUE(writeFile(from, c.source));
        if (c.existing != nullptr) {
            ASSERT_TRUE(writeFile(to, c.existing));
        }
        HANDLE held =
            c.inUse ? CreateFileA(to.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                    : INVALID_HANDLE_VALUE;

        EXPECT_EQ(copyWithProgress(display, wide(from), wide(to)), c.copied);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_NE(GetFileAttributesA(to.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(readFile(to), c.after);
    }
}

// Counting stand-ins around the two real copy calls.
int ansiCopies = 0;
Text ansiCopiedFrom;
BOOL countingAnsiCopy(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID context,
                      LPBOOL cancel, DWORD flags) {
    ++ansiCopies;
    ansiCopiedFrom = from;
    return CopyFileExA(from, to, progress, context, cancel, flags);
}
int wideCopies = 0;
BOOL WINAPI countingWideCopy(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID context,
                             LPBOOL cancel, DWORD flags) {
    ++wideCopies;
    return CopyFileExW(from, to, progress, context, cancel, flags);
}

// A path the code page spells reaches the bound CopyFileExA with exactly its bytes, as
// always; any other goes to the system's CopyFileExW, and the rest of the job (flush,
// move, the whole-archive check) takes any name.
TEST_F(Copying, PathsTheCodePageCannotSpellAreCopiedByCopyFileExWTheOthersAsBefore) {
    struct Case {
        const wchar_t* folder;
        bool spelled;
    };
    const Case cases[] = {{L"魔兽争霸III", true}, {L"워크래프트 III", false}};
    const CopyFileExFunction realAnsi = copyFileExBinding;
    const CopyFileExWideFunction realWide = copyFileExWideBinding;
    copyFileExBinding = countingAnsiCopy;
    copyFileExWideBinding = countingWideCopy;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelled);
        ansiCopies = wideCopies = 0;
        const std::wstring folder = wide(scratch.path()) + L"\\" + c.folder;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring from = folder + L"\\War3Patch.mpq";
        const std::wstring to = folder + L"\\War3Patch.mpq.kelmo";
        const Text archive = withArchiveHeader(bytesOf(5000));
        ASSERT_TRUE(writeFile(from, archive));

        EXPECT_TRUE(copyIntoPlace(display, from, to + L".partial", to, true));
        EXPECT_EQ(readFile(to), archive);
        EXPECT_FALSE(pathExists(to + L".partial"));
        EXPECT_TRUE(isWholeArchive(to));
        EXPECT_EQ(ansiCopies, c.spelled ? 1 : 0);
        EXPECT_EQ(wideCopies, c.spelled ? 0 : 1);
        if (c.spelled) {
            EXPECT_EQ(ansiCopiedFrom, joinTexts(scratch.path(), "\\魔兽争霸III\\War3Patch.mpq"));
        }
        // An existing destination is refused when it is to be kept, replaced otherwise.
        EXPECT_FALSE(copyIntoPlace(display, from, to + L".partial", to, true));
        ASSERT_TRUE(writeFile(from, "new"));
        EXPECT_TRUE(copyIntoPlace(display, from, to + L".partial", to, false));
        EXPECT_EQ(readFile(to), "new");
    }
    copyFileExBinding = realAnsi;
    copyFileExWideBinding = realWide;
}

class FolderBrowser : public Copying {
  protected:
    WithBrowserStandIn standInBrowser{scratch.path()};
};

TEST_F(FolderBrowser,
       ThroughAFolderBrowserStandIn_BrowserIsOwnedByTheActiveWindowWhichWaitsDisabled) {
    TestWindow shown(true);
    SetForegroundWindow(shown.handle);
    SetActiveWindow(shown.handle);
    ASSERT_EQ(GetActiveWindow(), shown.handle);
    browser.probe = shown.handle;

    EXPECT_EQ(browseForFolder("WarIII路径"), wide(scratch.path()));

    EXPECT_EQ(browser.given.hwndOwner, shown.handle);
    EXPECT_EQ(browser.given.pidlRoot, nullptr);
    EXPECT_EQ(browser.given.ulFlags, static_cast<UINT>(BIF_EDITBOX));
    EXPECT_NE(browser.given.pszDisplayName, nullptr);
    EXPECT_TRUE(browser.probeDisabled);
    EXPECT_TRUE(IsWindowEnabled(shown.handle));
    EXPECT_EQ(GetActiveWindow(), shown.handle);
}

TEST_F(FolderBrowser, ThroughAFolderBrowserStandIn_AFolderOfAnyNameComesBackWhole) {
    const std::wstring folder = wide(scratch.path()) + L"\\워크래프트 III";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    browser.chosenWide = folder;
    EXPECT_EQ(browseForFolder("WarIII路径"), folder);
    EXPECT_EQ(browser.instruction, "WarIII路径");
}

TEST_F(FolderBrowser, ADriveRootKeepsItsBackslash) {
    browser.chosen = "C:\\";
    EXPECT_EQ(browseForFolder("WarIII路径"), L"C:\\");
}

BOOL CALLBACK findInstruction(HWND control, LPARAM found) {
    if (windowText(control) == "WarIII路径") *reinterpret_cast<std::atomic<bool>*>(found) = true;
    return TRUE;
}

// Wine's browser shows no field to type in, but its OK and Cancel can be pressed: OK
// takes the tree's first selection, the desktop.
TEST_F(Copying, RealFolderBrowserGivesTheSelectedFolderOnOkAndTheEmptyTextOnCancel) {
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

        EXPECT_EQ(browseForFolder("WarIII路径"), button == IDOK ? wide(desktop) : std::wstring());

        EXPECT_TRUE(sawInstruction);
        EXPECT_EQ(owner.load(), shown.handle);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(shown.handle));
        EXPECT_EQ(GetActiveWindow(), shown.handle);
    }
    CoUninitialize();
}

TEST(ArchiveCheck, WholeArchivesPassCutOrForeignFilesFail) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    const Text whole = withArchiveHeader(bytesOf(4096));
    Text afterOtherData = bytesOf(4096);
    test_support::putArchiveHeader(afterOtherData, 512);
    Text throughUserData = afterOtherData;
    const uint32_t userData[4] = {0x1B51504D, 512, 512, 16};  // header 512 bytes on
    std::memcpy(&throughUserData[0], userData, sizeof userData);
    Text offBoundary = bytesOf(4096);
    test_support::putArchiveHeader(offBoundary, 100);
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
        ASSERT_TRUE(writeFile(scratch.file("archive"), c.bytes));
        EXPECT_EQ(isWholeArchive(wide(scratch.file("archive"))), c.whole);
    }
    EXPECT_FALSE(isWholeArchive(wide(scratch.file("missing"))));
}

// The keys every archive's tables are encrypted with, and the hashes a reader finds
// "(listfile)" by, as every MPQ reader computes them; a slash counts as a backslash and
// letters without case.
TEST(ArchiveTables, NameHashesAreTheOnesEveryArchiveUses) {
    EXPECT_EQ(hashName("(hash table)", NameHash::kFileKey), 0xC3AF3770u);
    EXPECT_EQ(hashName("(block table)", NameHash::kFileKey), 0xEC83B3A3u);
    EXPECT_EQ(hashName("(listfile)", NameHash::kTableOffset), 0x5F3DE859u);
    EXPECT_EQ(hashName("(listfile)", NameHash::kNameA), 0xFD657910u);
    EXPECT_EQ(hashName("(listfile)", NameHash::kNameB), 0x4E9B98A7u);
    EXPECT_EQ(hashName("units/human/footman.mdx", NameHash::kNameA),
              hashName("Units\\Human\\Footman.mdx", NameHash::kNameA));
}

// Damaged or hostile tables give no members to compare, never a read past the file: the
// comparison then tells nothing, and a restore goes on as a repair.
TEST(ArchiveTables, TablesBeyondAPatchArchiveOrOutsideTheFileAreNotRead) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    const std::wstring path = wide(scratch.file("archive"));
    Text huge(17u << 20, '\0');
    test_support::putArchiveHeader(huge);
    const uint32_t entries = 1u << 20 | 1;  // more hash entries than a patch archive holds
    const uint32_t hashTable = 32;
    std::memcpy(&huge[16], &hashTable, 4);
    std::memcpy(&huge[24], &entries, 4);
    ASSERT_TRUE(writeFile(scratch.file("archive"), huge));
    ASSERT_TRUE(isWholeArchive(path));
    EXPECT_FALSE(readMemberSizes(path).has_value());

    // A one-entry table of noise: whatever it decrypts to, no member lies outside it.
    ASSERT_TRUE(writeFile(scratch.file("archive"), withArchiveHeader(bytesOf(4096))));
    const std::optional<MemberSizes> noise = readMemberSizes(path);
    ASSERT_TRUE(noise.has_value());
    EXPECT_LE(noise->size(), 1u);

    ASSERT_TRUE(
        writeFile(scratch.file("archive"), withArchiveHeader(bytesOf(4096)).substr(0, 4000)));
    EXPECT_FALSE(readMemberSizes(path).has_value());
    EXPECT_EQ(compareGameVersions(path, wide(scratch.file("missing")), {}), VersionMatch::kUnknown);
}

}  // namespace
