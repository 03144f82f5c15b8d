// Both archive steps with the real SFmpq.dll beside the test, on fresh sample
// archives. The updated patch archive is left in ../engine-result beside the run
// folder, where a native check verifies it with an independent MPQ implementation.

#include <gtest/gtest.h>

#include "engine/log_lines.h"
#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/source_extractor.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/expected_log.h"
#include "extlib/extlib.h"
#include "testing/sample_folder.h"

namespace {

using namespace engine_test;

// What an earlier run, or the player, left in the staging folder.
struct Leftover {
    const char* path;
    const char* bytes;
};

TEST(RealLibrary, UnpacksEveryMemberThenUpdatesThePatchArchive) {
    // A result from an earlier run must never stand in for this one.
    const Text result = joinTexts(runFolder(), "\\..\\engine-result");
    test_support::removeTree(result);
    test_support::SampleFolder samples;
    ASSERT_TRUE(samples.made()) << samples.error();
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(samples.path().c_str()));
    const Text patch = samples.file("War3Patch.mpq");
    const std::vector<uint8_t> original = test_support::readWhole(patch);

    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    const Leftover leftovers[] = {{"temp\\keep.txt", "not ours"},
                                  {"temp\\NightelfUITile01.blp", "stale"}};
    CreateDirectoryA("temp", nullptr);
    for (const Leftover& leftover : leftovers)
        ASSERT_TRUE(writeText(leftover.path, leftover.bytes));
    RecordingLog log;

    EXPECT_TRUE(extractSources(L"kelmo.mpq", list.sourceNames, "temp\\", log));

    // Every member landed below its folder levels with the companion's bytes, a stale
    // copy replaced, and what else the folder held kept.
    EXPECT_EQ(log.whole(), expectedExtractionLog("kelmo.mpq", list.sourceNames));
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        const Text& name = list.sourceNames.entry(i);
        EXPECT_EQ(test_support::readWhole(joinTexts("temp\\", name)),
                  tools::companionMember(name, test_support::SampleFolder::kSeed))
            << name;
    }
    EXPECT_EQ(fileText("temp\\keep.txt"), "not ours");

    log.appends.clear();
    EXPECT_TRUE(
        updatePatchArchive(list.sourceNames, "temp\\", wideFromText(patch), list.targetNames, log));
    EXPECT_EQ(log.whole(), expectedUpdateLog(list.sourceNames, patch, list.targetNames));

    extlib::releaseLibraries();
    SetCurrentDirectoryA(previous);
    // Leave the result for the native check, only when both steps worked.
    if (HasFailure()) return;
    CreateDirectoryA(result.c_str(), nullptr);
    EXPECT_TRUE(CopyFileA(patch.c_str(), joinTexts(result, "\\War3Patch.mpq").c_str(), FALSE));
    EXPECT_TRUE(CopyFileA(samples.file("kelmo.mpq").c_str(),
                          joinTexts(result, "\\kelmo.mpq").c_str(), FALSE));
    EXPECT_TRUE(test_support::writeWhole(joinTexts(result, "\\War3Patch.orig.mpq"), original));
}

}  // namespace

namespace {

// The library refuses these for update, so the open line fails and nothing is stored.
TEST(RealLibrary, PatchArchiveThatWillNotOpenForUpdateFailsTheOpenLineAlone) {
    ScratchFolder scratch;
    ASSERT_TRUE(writeText("notes.mpq", "not an archive"));
    CreateDirectoryA("folder.mpq", nullptr);
    for (const char* patch : {"notes.mpq", "folder.mpq"}) {
        SCOPED_TRACE(patch);
        RecordingLog log;
        EXPECT_FALSE(updatePatchArchive(engine_test::nameList({"a.blp"}), "temp\\",
                                        wideFromText(patch), engine_test::nameList({"a.blp"}),
                                        log));
        EXPECT_EQ(log.whole(), joinTexts(">正在替换文件到\"", patch, "\"...\r\n",
                                         log_lines::updateOpen(patch), "->>失败!\r\n"));
    }
    EXPECT_EQ(fileText("notes.mpq"), "not an archive");
    extlib::releaseLibraries();
}

}  // namespace
