// The whole log of both archive steps over the compiled-in list, byte for byte.

#include <gtest/gtest.h>

#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/source_extractor.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/expected_log.h"

namespace {

using namespace test_support;

TEST(RunLog, BothStepsOverTheCompiledListLogEveryLineToItsColumn) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    test_support::resetRecorder();
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    const Text patch = "Warcraft III\\War3Patch.mpq";
    CreateDirectoryA("Warcraft III", nullptr);
    ASSERT_TRUE(writeFile(patch, "MPQ"));
    RecordingLog log;

    EXPECT_TRUE(extractSources(L"kelmo.mpq", list.sourceNames, "temp\\", log));
    EXPECT_TRUE(
        updatePatchArchive(list.sourceNames, "temp\\", wideFromText(patch), list.targetNames, log));

    const Text expected = joinTexts(expectedExtractionLog("kelmo.mpq", list.sourceNames),
                                    expectedUpdateLog(list.sourceNames, patch, list.targetNames));
    EXPECT_EQ(log.whole(), expected);
    // Phase lines whole, every step line apart from its suffix.
    EXPECT_EQ(log.appends.size(), 4u + 2u * (1 + 84) + 2u * (1 + 84 + 2));
    // One line as it reads, for a check that owes nothing to the padding above.
    EXPECT_NE(expected.find(">>>解压\"NightelfUITile01.blp\"--------------------------------------"
                            "->>成功!\r\n"),
              Text::npos);
}

}  // namespace
