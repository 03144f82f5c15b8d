// Paths the system's code page cannot spell, against the recording SFmpq.dll, which like a
// player's own SFmpq.dll has no wide entries: such a path reaches it as its short 8.3 form
// where the volume keeps one, and otherwise the step fails without calling it. Run in the
// usual Chinese locale and again in English (code page 1252).

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/log_lines.h"
#include "engine/patch_archive_updater.h"
#include "engine/source_extractor.h"
#include "engine/tests/engine_fixture.h"
#include "toolkit/wide_paths.h"

namespace {

using namespace test_support;

std::wstring currentFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

TEST(OutsideTheCodePage, RunsInTheCodePageTheTestAsksFor) {
    if (const char* expected = std::getenv("TP_EXPECTED_CODE_PAGE")) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
}

// 한국.mpq: Korean, which neither 936 nor 1252 spells, and not there, so it has no short form.
TEST(OutsideTheCodePage, AnArchiveNoFormCanCarryFailsItsOpenLineWithoutTheLibrary) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    test_support::resetRecorder();
    const std::wstring archive = L"\ud55c\uad6d.mpq";
    RecordingLog log;

    EXPECT_FALSE(extractSources(archive, nameList({"a.blp"}), "temp\\", log));

    const Text shown = textFromWide(archive);
    EXPECT_EQ(log.whole(),
              joinTexts(log_lines::extractStart(shown), log_lines::extractOpen(shown), kFailed));
    EXPECT_EQ(test_support::recordedCalls(), Calls{"SFileDestroy() = 1"});
}

TEST(OutsideTheCodePage, AGameFolderReachesTheLibrarySpelledOrAsItsShortFormOrNotAtAll) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    test_support::resetRecorder();
    // 魔兽争霸III: spelled by 936, not by 1252.
    const std::wstring game = currentFolder() + L"\\\u9b54\u517d\u4e89\u9738III";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    const std::wstring patch = game + L"\\War3Patch.mpq";
    ASSERT_TRUE(writeFile(patch, "MPQ"));
    const Text shown = textFromWide(patch);
    RecordingLog log;

    const bool result =
        updatePatchArchive(nameList({"a.blp"}), "temp\\", patch, nameList({"x\\a.blp"}), log);

    // What the ANSI call could be given: the path itself, else its short form.
    std::optional<std::string> given = spelledPath(patch);
    if (GetACP() == 936) {
        ASSERT_TRUE(given.has_value());
        EXPECT_EQ(*given, shown);
    } else {
        EXPECT_FALSE(given.has_value());
        const std::wstring shortForm = shortPathOf(patch);
        given = spelledPath(shortForm);
        // Wine makes short names of its own; a Windows volume may keep none.
        if (given) {
            EXPECT_NE(given->find('~'), std::string::npos) << *given;
        }
    }
    if (given) {
        EXPECT_TRUE(result);
        const Calls calls = test_support::recordedCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1], "MpqOpenArchiveForUpdate(\"" + *given + "\",33,0) = update1");
        // The log shows the path as the program's own text, the dashes counted in its bytes.
        EXPECT_EQ(log.appends[1], log_lines::updateOpen(shown));
        EXPECT_EQ(log.appends[2], kOk);
    } else {
        EXPECT_FALSE(result);
        EXPECT_EQ(log.whole(),
                  joinTexts(log_lines::updateStart(shown), log_lines::updateOpen(shown), kFailed));
        EXPECT_EQ(test_support::recordedCalls(), Calls{"SFileDestroy() = 1"});
    }
    EXPECT_EQ(readFile(patch), "MPQ");
    DeleteFileW(patch.c_str());
    RemoveDirectoryW(game.c_str());
}

}  // namespace
