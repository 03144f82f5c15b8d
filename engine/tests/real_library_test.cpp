// Both archive steps with the real SFmpq.dll beside the test, on fresh sample
// archives. The updated patch archive is left in ../engine-result beside the run
// folder, where a native check verifies it with an independent MPQ implementation.

#include <gtest/gtest.h>

#include <cstdlib>

#include "contract/outside_libraries.h"
#include "engine/log_lines.h"
#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/source_extractor.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/expected_log.h"
#include "extlib/extlib.h"
#include "testing/file_bytes.h"
#include "testing/sample_folder.h"
#include "toolkit/wide_paths.h"

namespace {

using namespace test_support;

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
    const std::vector<uint8_t> original = test_support::asBytes(test_support::readFile(patch));

    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    const Leftover leftovers[] = {{"temp\\keep.txt", "not ours"},
                                  {"temp\\NightelfUITile01.blp", "stale"}};
    CreateDirectoryA("temp", nullptr);
    for (const Leftover& leftover : leftovers)
        ASSERT_TRUE(writeFile(leftover.path, leftover.bytes));
    RecordingLog log;

    EXPECT_TRUE(extractSources(L"kelmo.mpq", list.sourceNames, "temp\\", log));

    // Every member landed below its folder levels with the companion's bytes, a stale
    // copy replaced, and what else the folder held kept.
    EXPECT_EQ(log.whole(), expectedExtractionLog("kelmo.mpq", list.sourceNames));
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        const Text& name = list.sourceNames.entry(i);
        EXPECT_EQ(test_support::asBytes(test_support::readFile(joinTexts("temp\\", name))),
                  tools::companionMember(name, test_support::SampleFolder::kSeed))
            << name;
    }
    EXPECT_EQ(readFile("temp\\keep.txt"), "not ours");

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
    EXPECT_TRUE(test_support::writeFile(joinTexts(result, "\\War3Patch.orig.mpq"), original));
}

}  // namespace

namespace {

// The library refuses these for update, so the open line fails and nothing is stored.
TEST(RealLibrary, PatchArchiveThatWillNotOpenForUpdateFailsTheOpenLineAlone) {
    TempFolder scratch{"scratch", TempFolder::kWorking};
    ASSERT_TRUE(writeFile("notes.mpq", "not an archive"));
    CreateDirectoryA("folder.mpq", nullptr);
    for (const char* patch : {"notes.mpq", "folder.mpq"}) {
        SCOPED_TRACE(patch);
        RecordingLog log;
        EXPECT_FALSE(updatePatchArchive(test_support::nameList({"a.blp"}), "temp\\",
                                        wideFromText(patch), test_support::nameList({"a.blp"}),
                                        log));
        EXPECT_EQ(log.whole(), joinTexts(">正在替换文件到\"", patch, "\"...\r\n",
                                         log_lines::updateOpen(patch), "->>失败!\r\n"));
    }
    EXPECT_EQ(readFile("notes.mpq"), "not an archive");
    extlib::releaseLibraries();
}

}  // namespace

namespace {

std::wstring wideOfAscii(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// A game folder named 魔兽争霸III, which code page 1252 cannot spell (this runs in the English
// locale too): our SFmpq.dll takes the path through its wide entries and the archive is
// updated as any other. The English run leaves its result in ../engine-wide-result for the
// native check.
TEST(RealLibrary, UpdatesThePatchArchiveInAFolderTheCodePageMayNotSpell) {
    if (const char* expected = std::getenv("TP_EXPECTED_CODE_PAGE")) {
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    const Text result = joinTexts(runFolder(), "\\..\\engine-wide-result");
    test_support::removeTree(result);
    test_support::SampleFolder samples;
    ASSERT_TRUE(samples.made()) << samples.error();
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    const std::vector<uint8_t> original =
        test_support::asBytes(test_support::readFile(samples.file("War3Patch.mpq")));
    // The program's own folder may have such a name too (主题补丁): the companion archive and
    // the staging folder are reached there by relative names.
    const std::wstring program = wideOfAscii(samples.path()) + L"\\\u4e3b\u9898\u8865\u4e01";
    ASSERT_TRUE(CreateDirectoryW(program.c_str(), nullptr));
    const std::wstring companion = program + L"\\kelmo.mpq";
    ASSERT_TRUE(CopyFileW(wideOfAscii(samples.file("kelmo.mpq")).c_str(), companion.c_str(), TRUE));
    ASSERT_TRUE(SetCurrentDirectoryW(program.c_str()));
    const std::wstring game = wideOfAscii(samples.path()) + L"\\\u9b54\u517d\u4e89\u9738III";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    const std::wstring patch = game + L"\\War3Patch.mpq";
    ASSERT_TRUE(MoveFileW(wideOfAscii(samples.file("War3Patch.mpq")).c_str(), patch.c_str()));
    if (GetACP() == 1252) {
        EXPECT_FALSE(spelledPath(patch).has_value());
    }

    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    RecordingLog log;
    EXPECT_TRUE(extractSources(L"kelmo.mpq", list.sourceNames, "temp\\", log));
    log.appends.clear();
    EXPECT_TRUE(updatePatchArchive(list.sourceNames, "temp\\", patch, list.targetNames, log));
    // The path shows as the program's own text, its dashes counted in those bytes.
    EXPECT_EQ(log.whole(),
              expectedUpdateLog(list.sourceNames, textFromWide(patch), list.targetNames));

    // A new archive and a local file whose own names neither 936 nor 1252 spells have no
    // short form to fall back on: only the wide entries can carry them (the open's flags let
    // the library create the archive), and the archive reads back by its name.
    const std::wstring fresh = game + L"\\\ud55c\uad6d.mpq";
    const std::wstring local = game + L"\\\ud55c.txt";
    ASSERT_TRUE(test_support::writeFile(local, "wide"));
    HANDLE created = extlib::MpqOpenArchiveForUpdate(fresh, contract::kOpenForUpdate, 0);
    EXPECT_NE(created, nullptr);
    if (created != nullptr) {
        EXPECT_TRUE(extlib::MpqAddFileToArchiveEx(created, local, "wide.txt", contract::kAddFlags,
                                                  contract::kCompressionDeflate,
                                                  contract::kDeflateLevel));
        EXPECT_TRUE(extlib::MpqCloseUpdatedArchive(created, 0));
    }
    HANDLE reading = nullptr;
    EXPECT_TRUE(extlib::SFileOpenArchive(fresh, 0, 0, &reading));
    ByteBuffer member;
    EXPECT_TRUE(readMember(reading, "wide.txt", member));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(member.data()), member.length()), "wide");
    if (reading != nullptr) extlib::SFileCloseArchive(reading);
    extlib::releaseLibraries();
    deleteFolderTree("temp");
    SetCurrentDirectoryA(previous);

    // Only a run whose code page cannot spell the folder leaves its result (one writer).
    if (!HasFailure() && !spelledPath(patch)) {
        CreateDirectoryA(result.c_str(), nullptr);
        EXPECT_TRUE(
            CopyFileW(patch.c_str(), wideOfAscii(result + "\\War3Patch.mpq").c_str(), FALSE));
        EXPECT_TRUE(CopyFileA(samples.file("kelmo.mpq").c_str(),
                              joinTexts(result, "\\kelmo.mpq").c_str(), FALSE));
        EXPECT_TRUE(test_support::writeFile(joinTexts(result, "\\War3Patch.orig.mpq"), original));
    }
    // The sample folder's own clean-up goes by the code page's names.
    DeleteFileW(companion.c_str());
    RemoveDirectoryW(program.c_str());
    DeleteFileW(fresh.c_str());
    DeleteFileW(local.c_str());
    DeleteFileW(patch.c_str());
    RemoveDirectoryW(game.c_str());
}

}  // namespace
