// Patch archive update against the recording SFmpq.dll: the calls it makes, which of
// their results it looks at, and the log of every way through.

#include "engine/patch_archive_updater.h"

#include <gtest/gtest.h>

#include "engine/log_lines.h"
#include "engine/tests/engine_fixture.h"

namespace {

using engine_test::nameList;
using engine_test::RecordingLog;
using engine_test::ScratchFolder;
using engine_test::writeText;
using Calls = std::vector<std::string>;

const char* const kOk = "->>成功!\r\n";
const char* const kFailed = "->>失败!\r\n";
const char* const kPatch = "game\\War3Patch.mpq";

class PatchArchiveUpdater : public testing::Test {
  protected:
    void SetUp() override {
        recorder::reset();
        CreateDirectoryA("game", nullptr);
        ASSERT_TRUE(writeText(kPatch, "MPQ"));
    }

    ScratchFolder scratch;
    RecordingLog log;
    const NameList sources = nameList({"a.blp", "ui\\b.blp"});
    const NameList targets = nameList({"x\\a.blp", "y\\b.blp"});
};

Text logLine(const Text& text) { return joinTexts("log: ", text); }

TEST_F(PatchArchiveUpdater, StoresEachFileThenReopensDeletesAttributesAndCompacts) {
    struct Case {
        const char* prefix;
        const char* firstLocal;
        const char* secondLocal;
    };
    const Case cases[] = {{"temp\\", "temp\\a.blp", "temp\\ui\\b.blp"},
                          // Without a prefix the names are paths relative to the working folder.
                          {"", "a.blp", "ui\\b.blp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        recorder::reset();
        RecordingLog runLog;

        EXPECT_TRUE(updatePatchArchive(sources, c.prefix, wideFromText(kPatch), targets, runLog));

        const std::string open = "MpqOpenArchiveForUpdate(\"game\\War3Patch.mpq\",33,0) = ";
        EXPECT_EQ(runLog.timeline(),
                  (Calls{
                      logLine(">正在替换文件到\"game\\War3Patch.mpq\"...\r\n"),
                      "SFileDestroy() = 1",
                      logLine(log_lines::updateOpen(kPatch)),
                      open + "update1",
                      logLine(kOk),
                      logLine(log_lines::updateFile("a.blp", kPatch, "x\\a.blp")),
                      "MpqAddFileToArchiveEx(update1,\"" + std::string(c.firstLocal) +
                          "\",\"x\\a.blp\",197121,2,9) = 1",
                      logLine(kOk),
                      logLine(log_lines::updateFile("ui\\b.blp", kPatch, "y\\b.blp")),
                      "MpqAddFileToArchiveEx(update1,\"" + std::string(c.secondLocal) +
                          "\",\"y\\b.blp\",197121,2,9) = 1",
                      logLine(kOk),
                      "MpqCloseUpdatedArchive(update1,0) = 1",
                      open + "update2",
                      "MpqDeleteFileWithLocale(update2,\"(attributes)\",0) = 1",
                      logLine(log_lines::updateDelete()),
                      logLine(kOk),
                      logLine(log_lines::updateCompact(kPatch)),
                      "MpqCompactArchive(update2) = 1",
                      logLine(kOk),
                      "MpqCloseUpdatedArchive(update2,0) = 1",
                      logLine(">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n"),
                  }));
    }
}

TEST_F(PatchArchiveUpdater, ResultsOfDestroyCloseDeleteAndTheReopenAreNotLookedAt) {
    const Text wholeLog = joinTexts(
        ">正在替换文件到\"game\\War3Patch.mpq\"...\r\n", log_lines::updateOpen(kPatch), kOk,
        log_lines::updateFile("a.blp", kPatch, "x\\a.blp"), kOk,
        log_lines::updateFile("ui\\b.blp", kPatch, "y\\b.blp"), kOk, log_lines::updateDelete(), kOk,
        log_lines::updateCompact(kPatch), kOk, ">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n");
    struct Case {
        const char* exportName;
        DWORD call;
    };
    const Case cases[] = {
        {"SFileDestroy", 1},
        {"MpqCloseUpdatedArchive", 1},
        {"MpqOpenArchiveForUpdate", 2},
        {"MpqDeleteFileWithLocale", 1},
        {"MpqCloseUpdatedArchive", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exportName << " call " << c.call);
        recorder::reset();
        recorder::setResult(c.exportName, c.call, 0);
        RecordingLog runLog;
        EXPECT_TRUE(updatePatchArchive(sources, "temp\\", wideFromText(kPatch), targets, runLog));
        EXPECT_EQ(runLog.whole(), wholeLog);
        EXPECT_EQ(recorder::calls().size(), 9u);
    }
}

TEST_F(PatchArchiveUpdater, FailuresAreLoggedOnTheirStepLines) {
    const Text start = ">正在替换文件到\"game\\War3Patch.mpq\"...\r\n";
    const Text open = log_lines::updateOpen(kPatch);
    const Text fileA = log_lines::updateFile("a.blp", kPatch, "x\\a.blp");
    const Text fileB = log_lines::updateFile("ui\\b.blp", kPatch, "y\\b.blp");
    const Text tail = joinTexts(log_lines::updateDelete(), kOk, log_lines::updateCompact(kPatch));
    const std::string reopen = "MpqOpenArchiveForUpdate(\"game\\War3Patch.mpq\",33,0) = ";
    const Calls stored = {
        "SFileDestroy() = 1",
        reopen + "update1",
        "MpqAddFileToArchiveEx(update1,\"temp\\a.blp\",\"x\\a.blp\",197121,2,9) = 1",
        "MpqAddFileToArchiveEx(update1,\"temp\\ui\\b.blp\",\"y\\b.blp\",197121,2,9) = 1",
        "MpqCloseUpdatedArchive(update1,0) = 1",
        reopen + "update2",
        "MpqDeleteFileWithLocale(update2,\"(attributes)\",0) = 1"};
    struct Case {
        const char* what;
        const char* patch;
        const char* failingExport;
        bool result;
        Text log;
        Calls calls;
        DWORD failingResult = 0;
    };
    Calls firstRefused = stored;
    firstRefused[2] = "MpqAddFileToArchiveEx(update1,\"temp\\a.blp\",\"x\\a.blp\",197121,2,9) = 0";
    firstRefused.insert(firstRefused.end(), {"MpqCompactArchive(update2) = 1",
                                             "MpqCloseUpdatedArchive(update2,0) = 1"});
    Calls compactionFails = stored;
    compactionFails.insert(compactionFails.end(), {"MpqCompactArchive(update2) = 0",
                                                   "MpqCloseUpdatedArchive(update2,0) = 1"});
    const Case cases[] = {
        {"patch archive missing",
         "game\\missing.mpq",
         nullptr,
         false,
         joinTexts(">正在替换文件到\"game\\missing.mpq\"...\r\n",
                   log_lines::updateOpen("game\\missing.mpq"), kFailed),
         {"SFileDestroy() = 1"}},
        // The file exists but is no archive the library can update.
        {"open for update fails",
         kPatch,
         "MpqOpenArchiveForUpdate",
         false,
         joinTexts(start, open, kFailed),
         {"SFileDestroy() = 1", reopen + "0"}},
        // Failure told by the invalid handle value instead of a null handle.
        {"open for update gives the invalid handle value",
         kPatch,
         "MpqOpenArchiveForUpdate",
         false,
         joinTexts(start, open, kFailed),
         {"SFileDestroy() = 1", reopen + "0xffffffff"},
         0xFFFFFFFF},
        // A file that will not store holds up neither the others nor the result.
        {"first file will not store", kPatch, "MpqAddFileToArchiveEx", true,
         joinTexts(start, open, kOk, fileA, kFailed, fileB, kOk, tail, kOk,
                   ">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n"),
         firstRefused},
        {"compaction fails", kPatch, "MpqCompactArchive", false,
         joinTexts(start, open, kOk, fileA, kOk, fileB, kOk, tail, kFailed), compactionFails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder::reset();
        if (c.failingExport != nullptr) recorder::setResult(c.failingExport, 1, c.failingResult);
        RecordingLog runLog;
        EXPECT_EQ(updatePatchArchive(sources, "temp\\", wideFromText(c.patch), targets, runLog),
                  c.result);
        EXPECT_EQ(runLog.whole(), c.log);
        EXPECT_EQ(recorder::calls(), c.calls);
    }
    // Never created where it was missing.
    EXPECT_EQ(GetFileAttributesA("game\\missing.mpq"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PatchArchiveUpdater, EmptyListStillDeletesAttributesAndCompacts) {
    EXPECT_TRUE(updatePatchArchive(NameList(), "temp\\", wideFromText(kPatch), NameList(), log));
    const std::string open = "MpqOpenArchiveForUpdate(\"game\\War3Patch.mpq\",33,0) = ";
    EXPECT_EQ(
        recorder::calls(),
        (Calls{"SFileDestroy() = 1", open + "update1", "MpqCloseUpdatedArchive(update1,0) = 1",
               open + "update2", "MpqDeleteFileWithLocale(update2,\"(attributes)\",0) = 1",
               "MpqCompactArchive(update2) = 1", "MpqCloseUpdatedArchive(update2,0) = 1"}));
    EXPECT_EQ(log.whole(), joinTexts(">正在替换文件到\"game\\War3Patch.mpq\"...\r\n",
                                     log_lines::updateOpen(kPatch), kOk, log_lines::updateDelete(),
                                     kOk, log_lines::updateCompact(kPatch), kOk,
                                     ">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n"));
}

}  // namespace
