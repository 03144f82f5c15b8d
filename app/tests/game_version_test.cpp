// A restore from a backup of another game version: the two archives' tables are compared
// without the archive library, and the player is asked before the game is taken back.
// The other versions are made from a sample War3Patch.mpq by the real SFmpq.dll beside
// the test, as another writer than the reader under test.

#include "backup/game_version.h"

#include <gtest/gtest.h>

#include "app/copy_commands.h"
#include "app/start_command.h"
#include "app/tests/recording_window.h"
#include "contract/outside_libraries.h"
#include "extlib/extlib.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/sample_folder.h"
#include "toolkit/files.h"
#include "toolkit/wide_paths.h"
#include "tools/samples/make_samples.h"

namespace {

using namespace test_support;

// The exact event a BoxWatcher records for the other-version question. Its fields are split by
// '|': the caption, the whole message, the warning icon, and No as the default button. Only the
// cases that ask expect it.
const char* const kOtherVersionBox =
    "box: 恢复文件|"
    "备份War3Patch.mpq.kelmo和现在的War3Patch.mpq不是同一个游戏版本：\r\n"
    "除了地形文件以外，有的文件多了、少了或者大小不同。游戏多半在备份之后更新过补丁。\r\n"
    "还原会把游戏换回备份时的旧版本，游戏可能因此无法正常运行。\r\n"
    "\r\n"
    "仍然要还原吗？\r\n"
    "选“否”：两个文件都保持原样。要为新版本做备份，请删除War3Patch.mpq.kelmo，"
    "再点“浏览”重新选择游戏文件夹。|warning|default no";

// Collects the target name of every sample replacement entry. compareGameVersions gets this list
// so that differences in these members are not counted: the case that replaces a theme file still
// compares as kSame.
std::vector<Text> targetNames() {
    std::vector<Text> names;
    for (const tools::SampleEntry& entry : tools::replacementEntries())
        names.push_back(entry.target);
    return names;
}

// One change by the archive library: `bytes` stored as `name`, or `name` deleted when
// `bytes` is empty.
bool changeMember(const Text& archive, const Text& name, const Text& bytes) {
    // Opens the archive for update through the real library. A null handle means nothing was
    // opened, so nothing changed and the caller's assertion fails.
    HANDLE update =
        extlib::MpqOpenArchiveForUpdate(wideFromSystemText(archive), contract::kOpenForUpdate, 0);
    if (update == nullptr) return false;
    bool changed;
    if (bytes.empty()) {
        changed = extlib::MpqDeleteFile(update, name.c_str(), 0) != FALSE;
    } else {
        // The library adds a member from a file path, so the bytes first go to a scratch file
        // beside the archive. That file is deleted whether or not the add succeeded.
        const Text local = archive + ".member";
        changed = writeFile(local, std::vector<uint8_t>(bytes.begin(), bytes.end())) &&
                  extlib::MpqAddFileToArchiveEx(update, wideFromSystemText(local), name.c_str(),
                                                contract::kAddFlags, contract::kCompressionDeflate,
                                                contract::kDeflateLevel) != FALSE;
        DeleteFileA(local.c_str());
    }
    // The archive is closed even when the change failed, so no update handle is left open. The
    // result is true only when both the change and the close succeeded.
    return extlib::MpqCloseUpdatedArchive(update, 0) != FALSE && changed;
}

// Every test starts from the sample folder's War3Patch.mpq and keeps its bytes in `original`. It
// runs with the sample folder as the working folder, and TearDown sets the previous one back.
class RestoreVersion : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(samples.made()) << samples.error();
        // `original` is the untouched patch archive. Each case writes it back into both files
        // before making its own change.
        original = asBytes(readFile(patch()));
        ASSERT_FALSE(original.empty());
        GetCurrentDirectoryA(MAX_PATH, previous_);
        // The run finds kelmo.mpq and makes temp in the working folder.
        ASSERT_TRUE(SetCurrentDirectoryA(samples.path().c_str()));
    }
    void TearDown() override {
        extlib::releaseLibraries();
        SetCurrentDirectoryA(previous_);
    }

    Text patch() const { return samples.file("War3Patch.mpq"); }
    Text backup() const { return samples.file("War3Patch.mpq.kelmo"); }
    // Compares the backup's table with the current patch archive's, skipping the members a run
    // replaces. The tests below see three results: kSame, kOther, or kUnknown when War3Patch.mpq
    // cannot be read.
    VersionMatch compared() const {
        return compareGameVersions(wideFromSystemText(backup()), wideFromSystemText(patch()),
                                   targetNames());
    }

    SampleFolder samples;
    std::vector<uint8_t> original;
    Timeline timeline;

  private:
    char previous_[MAX_PATH] = "";
};

TEST_F(RestoreVersion, AnArchivePatchedOnlyByARunIsTheBackupsVersionAndRestoresWithoutAsking) {
    // The backup is written before the run, so it holds the archive as it was before any patching.
    ASSERT_TRUE(writeFile(backup(), original));
    RecordingWindow window(timeline, samples.path());
    {
        BoxWatcher watcher{timeline};
        onStartClicked(window);
    }
    // Guards the test's meaning: if the run left the bytes unchanged, a later kSame would prove
    // nothing.
    ASSERT_NE(asBytes(readFile(patch())), original) << "the run changed nothing";
    // The run changed the archive's bytes, yet it is still the backup's version, because only the
    // members a run replaces differ.
    EXPECT_EQ(compared(), VersionMatch::kSame);

    // Clears the run's events so that only the restore's events are compared.
    timeline.clear();
    BoxWatcher watcher{timeline};
    onRestoreClicked(window);

    EXPECT_EQ(timeline.events(),
              (Events{"label shown", "label text: 恢复War3Patch.mpq", "bar shown",
                      "box: 恢复文件|恢复War3Patch.mpq成功!|none", "label hidden", "bar hidden"}));
    EXPECT_EQ(asBytes(readFile(patch())), original);
}

TEST_F(RestoreVersion, ABackupOfAnotherGameVersionAsksFirstNoKeepsBothYesRestores) {
    const Text added = "Units\\Version\\added.slk";
    const Text target = targetNames().front();
    struct Case {
        const char* name;
        Text backupMember;  // stored into the backup as `member` ("": none)
        Text patchMember;   // stored into War3Patch.mpq as `member`
        Text member;
        bool deleteAttributes;  // from War3Patch.mpq, as a run does
        bool asks;
    };
    // Only a member's presence and size count, not its bytes. For example, 1000 'a' against 1000
    // 'b' compares as kSame, while 1000 against 1001 bytes compares as kOther. Removing
    // "(attributes)" as a run does adds no difference either.
    const Case cases[] = {
        {"a member added", "", Text(1000, 'a'), added, false, true},
        {"a member removed", Text(1000, 'a'), "", added, false, true},
        {"a member of another size", Text(1000, 'a'), Text(1001, 'a'), added, false, true},
        {"a member with other bytes of the same size", Text(1000, 'a'), Text(1000, 'b'), added,
         false, false},
        {"a theme file replaced, (attributes) deleted", "", Text(3000, 't'), target, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are reset to `original` in every case, so no case inherits another case's
        // changes.
        ASSERT_TRUE(writeFile(backup(), original));
        ASSERT_TRUE(writeFile(patch(), original));
        if (!c.backupMember.empty()) {
            ASSERT_TRUE(changeMember(backup(), c.member, c.backupMember));
        }
        if (!c.patchMember.empty()) {
            ASSERT_TRUE(changeMember(patch(), c.member, c.patchMember));
        }
        if (c.deleteAttributes) {
            ASSERT_TRUE(changeMember(patch(), "(attributes)", ""));
        }
        // The library is released before the files' bytes are read back for comparison.
        extlib::releaseLibraries();
        const std::vector<uint8_t> backupBytes = asBytes(readFile(backup()));
        const std::vector<uint8_t> patchBytes = asBytes(readFile(patch()));
        // Makes sure the two files really differ, so a restore that succeeds is seen to copy
        // bytes.
        ASSERT_NE(backupBytes, patchBytes);
        EXPECT_EQ(compared(), c.asks ? VersionMatch::kOther : VersionMatch::kSame);
        RecordingWindow window(timeline, samples.path());
        const Events restored{"label shown",  "label text: 恢复War3Patch.mpq",
                              "bar shown",    "box: 恢复文件|恢复War3Patch.mpq成功!|none",
                              "label hidden", "bar hidden"};

        // No is tried first, then Yes. After No, both files must be unchanged; after Yes, or in a
        // case that never asks, the patch archive must equal the backup.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "Yes" : "No");
            timeline.clear();
            {
                BoxWatcher watcher{timeline};
                watcher.answerYes = [&](HWND) { return yes; };
                onRestoreClicked(window);
            }
            Events expected;
            if (c.asks) expected.push_back(kOtherVersionBox);
            // The expected events are the question box (only when the case asks), followed by the
            // plain restore's events (unless the answer was No).
            if (yes || !c.asks) expected.insert(expected.end(), restored.begin(), restored.end());
            EXPECT_EQ(timeline.events(), expected);
            EXPECT_EQ(asBytes(readFile(backup())), backupBytes);
            const bool restoredNow = yes || !c.asks;
            EXPECT_EQ(asBytes(readFile(patch())), restoredNow ? backupBytes : patchBytes);
            // Once the patch archive has been restored, it matches the backup, so a further pass
            // would no longer test this case.
            if (restoredNow) break;
        }
    }
}

// A missing or damaged War3Patch.mpq is what a restore repairs, so it is compared with
// nothing and restored without asking.
TEST_F(RestoreVersion, AMissingOrDamagedPatchArchiveIsRestoredWithoutAsking) {
    ASSERT_TRUE(writeFile(backup(), original));
    // The first half of the archive's bytes stands for a damaged War3Patch.mpq.
    const std::vector<uint8_t> cut(original.begin(), original.begin() + original.size() / 2);
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "cut");
        // The patch archive is deleted on both passes. Only the "cut" pass writes the half archive
        // back.
        DeleteFileA(patch().c_str());
        if (!missing) {
            ASSERT_TRUE(writeFile(patch(), cut));
        }
        EXPECT_EQ(compared(), VersionMatch::kUnknown);
        timeline.clear();
        RecordingWindow window(timeline, samples.path());
        BoxWatcher watcher{timeline};
        onRestoreClicked(window);
        // Six events are exactly the plain restore's sequence, so no question box came before it.
        EXPECT_EQ(timeline.events().size(), 6u) << "not the restore alone";
        EXPECT_EQ(asBytes(readFile(patch())), original);
    }
}

}  // namespace
