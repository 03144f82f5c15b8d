// Patch archive update against the recording SFmpq.dll: the calls it makes, which of
// their results it looks at, and the log of every way through.

#include "engine/patch_archive_updater.h"

#include <gtest/gtest.h>

#include "engine/log_lines.h"
#include "engine/tests/engine_fixture.h"

namespace {

using namespace test_support;

// Relative to the scratch working folder; SetUp creates it with the bytes MPQ, so the archive
// exists in every case except the one naming game\\missing.mpq.
const char* const kPatch = "game\\War3Patch.mpq";

// Each test gets a fresh recorder, the scratch folder as its working folder, the patch file inside
// it, and two source names paired by position with two target names.
class PatchArchiveUpdater : public testing::Test {
  protected:
    void SetUp() override {
        // Drops what earlier tests left in the recorder, so recordedCalls() holds only this test's
        // calls.
        test_support::resetRecorder();
        // The scratch member is built before SetUp runs, so this folder lands inside it; writing
        // kPatch needs it first.
        CreateDirectoryA("game", nullptr);
        ASSERT_TRUE(writeFile(kPatch, "MPQ"));
    }

    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingLog log;
    // Entry i of sources is stored under entry i of targets; the second source has a folder level,
    // which the prefix goes in front of.
    const NameList sources = nameList({"a.blp", "ui\\b.blp"});
    const NameList targets = nameList({"x\\a.blp", "y\\b.blp"});
};

// Matches the prefix RecordingLog::timeline gives each append, so expected timelines can mix log
// lines and calls.
Text logLine(const Text& text) { return joinTexts("log: ", text); }

// Each step line is logged before its call and its result after it, except the deletion line,
// which follows the MpqDeleteFileWithLocale call; the reopen after the committing close gets no
// line of its own.
TEST_F(PatchArchiveUpdater, StoresEachFileThenReopensDeletesAttributesAndCompacts) {
    struct Case {
        const char* prefix;
        const char* firstLocal;
        const char* secondLocal;
    };
    // The prefix is joined to each source name for the local file argument only; target names and
    // the archive path reach the library unchanged.
    const Case cases[] = {{"temp\\", "temp\\a.blp", "temp\\ui\\b.blp"},
                          // Without a prefix the names are paths relative to the working folder.
                          {"", "a.blp", "ui\\b.blp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Reset per case so the second case's timeline, handles included, starts as the first
        // one's did.
        test_support::resetRecorder();
        // A log per case, since timeline() pairs each append with the call count recorded at that
        // moment.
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

// setRecordedResult(export, 1, result) sets what call 1 of that export returns. Both cases still
// make all 9 calls: destroy, open, two stores, close, reopen, delete, compact, close.
TEST_F(PatchArchiveUpdater, TheDestroyResultAndADeletionWithNothingToDeleteAreNoFailure) {
    const Text wholeLog = joinTexts(
        ">正在替换文件到\"game\\War3Patch.mpq\"...\r\n", log_lines::updateOpen(kPatch), kOk,
        log_lines::updateFile("a.blp", kPatch, "x\\a.blp"), kOk,
        log_lines::updateFile("ui\\b.blp", kPatch, "y\\b.blp"), kOk, log_lines::updateDelete(), kOk,
        log_lines::updateCompact(kPatch), kOk, ">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n");
    struct Case {
        const char* exportName;
        DWORD result;
    };
    // The recorder's deletion fails as "not found" for the chosen result 0xFFFFFFFE: an
    // archive without "(attributes)".
    const Case cases[] = {{"SFileDestroy", 0}, {"MpqDeleteFileWithLocale", 0xFFFFFFFE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exportName);
        test_support::resetRecorder();
        test_support::setRecordedResult(c.exportName, 1, c.result);
        RecordingLog runLog;
        UpdateOutcome outcome;
        EXPECT_TRUE(
            updatePatchArchive(sources, "temp\\", wideFromText(kPatch), targets, runLog, &outcome));
        EXPECT_TRUE(outcome.succeeded());
        EXPECT_EQ(runLog.whole(), wholeLog);
        EXPECT_EQ(test_support::recordedCalls().size(), 9u);
    }
}

// Each case makes one numbered call of one export return failingResult. committed reports whether
// the first close succeeded: true for a failed store, reopen, deletion, compaction or final close,
// false when the open or committing close fails.
TEST_F(PatchArchiveUpdater, FailuresAreLoggedOnTheirStepLinesAndStopTheUpdateWhereTheyHappen) {
    using Step = UpdateOutcome::Step;
    const Text start = ">正在替换文件到\"game\\War3Patch.mpq\"...\r\n";
    const Text open = log_lines::updateOpen(kPatch);
    const Text fileA = log_lines::updateFile("a.blp", kPatch, "x\\a.blp");
    const Text fileB = log_lines::updateFile("ui\\b.blp", kPatch, "y\\b.blp");
    const Text stores = joinTexts(start, open, kOk, fileA, kOk, fileB, kOk);
    const Text deleted = joinTexts(log_lines::updateDelete(), kOk);
    const Text compact = log_lines::updateCompact(kPatch);
    // The handle the recorder returned, or the failure value, completes each open entry.
    const std::string reopen = "MpqOpenArchiveForUpdate(\"game\\War3Patch.mpq\",33,0) = ";
    const std::string addA =
        "MpqAddFileToArchiveEx(update1,\"temp\\a.blp\",\"x\\a.blp\",197121,2,9) = ";
    const std::string addB =
        "MpqAddFileToArchiveEx(update1,\"temp\\ui\\b.blp\",\"y\\b.blp\",197121,2,9) = ";
    // The first phase's calls when the open, both stores and the committing close succeed;
    // later-failing cases extend a copy with then.
    const Calls stored = {"SFileDestroy() = 1", reopen + "update1", addA + "1", addB + "1",
                          "MpqCloseUpdatedArchive(update1,0) = 1"};
    // Takes calls by value, so appending leaves stored untouched.
    const auto then = [&](Calls calls, std::initializer_list<std::string> more) {
        calls.insert(calls.end(), more);
        return calls;
    };
    const std::string deleteCall = "MpqDeleteFileWithLocale(update2,\"(attributes)\",0) = ";
    struct Case {
        const char* what;
        const char* patch;
        const char* failingExport;
        DWORD call;
        Step step;
        bool committed;
        Text log;
        Calls calls;
        // Most cases fail with 0; the invalid-handle case sets 0xFFFFFFFF, recorded as 0xffffffff.
        DWORD failingResult = 0;
    };
    // A missing archive stops after SFileDestroy with no open call recorded. After a failed store
    // the second file is still stored and the archive closed. A failed commit adds no log line; a
    // failed reopen is reported on the deletion line. Deletion and compaction failures still close
    // update2, and a failed final close leaves the compaction line at kOk with no closing line.
    const Case cases[] = {
        {"patch archive missing",
         "game\\missing.mpq",
         nullptr,
         0,
         Step::kOpen,
         false,
         joinTexts(">正在替换文件到\"game\\missing.mpq\"...\r\n",
                   log_lines::updateOpen("game\\missing.mpq"), kFailed),
         {"SFileDestroy() = 1"}},
        // The file exists but is no archive the library can update.
        {"open for update fails",
         kPatch,
         "MpqOpenArchiveForUpdate",
         1,
         Step::kOpen,
         false,
         joinTexts(start, open, kFailed),
         {"SFileDestroy() = 1", reopen + "0"}},
        // Failure told by the invalid handle value instead of a null handle.
        {"open for update gives the invalid handle value",
         kPatch,
         "MpqOpenArchiveForUpdate",
         1,
         Step::kOpen,
         false,
         joinTexts(start, open, kFailed),
         {"SFileDestroy() = 1", reopen + "0xffffffff"},
         0xFFFFFFFF},
        // The other files are still tried and the archive given back, but nothing more.
        {"first file will not store",
         kPatch,
         "MpqAddFileToArchiveEx",
         1,
         Step::kStore,
         true,
         joinTexts(start, open, kOk, fileA, kFailed, fileB, kOk),
         {"SFileDestroy() = 1", reopen + "update1", addA + "0", addB + "1",
          "MpqCloseUpdatedArchive(update1,0) = 1"}},
        {"the committing close fails", kPatch, "MpqCloseUpdatedArchive", 1, Step::kCommit, false,
         stores,
         then(Calls(stored.begin(), stored.end() - 1), {"MpqCloseUpdatedArchive(update1,0) = 0"})},
        {"the reopen fails", kPatch, "MpqOpenArchiveForUpdate", 2, Step::kReopen, true,
         joinTexts(stores, log_lines::updateDelete(), kFailed), then(stored, {reopen + "0"})},
        {"the deletion fails", kPatch, "MpqDeleteFileWithLocale", 1, Step::kDelete, true,
         joinTexts(stores, log_lines::updateDelete(), kFailed),
         then(stored,
              {reopen + "update2", deleteCall + "0", "MpqCloseUpdatedArchive(update2,0) = 1"})},
        {"compaction fails", kPatch, "MpqCompactArchive", 1, Step::kCompact, true,
         joinTexts(stores, deleted, compact, kFailed),
         then(stored, {reopen + "update2", deleteCall + "1", "MpqCompactArchive(update2) = 0",
                       "MpqCloseUpdatedArchive(update2,0) = 1"})},
        {"the close after the compaction fails", kPatch, "MpqCloseUpdatedArchive", 2,
         Step::kFinalClose, true, joinTexts(stores, deleted, compact, kOk),
         then(stored, {reopen + "update2", deleteCall + "1", "MpqCompactArchive(update2) = 1",
                       "MpqCloseUpdatedArchive(update2,0) = 0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::resetRecorder();
        // The missing-archive case fails by its path alone, so it sets no result.
        if (c.failingExport != nullptr)
            test_support::setRecordedResult(c.failingExport, c.call, c.failingResult);
        RecordingLog runLog;
        UpdateOutcome outcome;
        EXPECT_FALSE(updatePatchArchive(sources, "temp\\", wideFromText(c.patch), targets, runLog,
                                        &outcome));
        EXPECT_EQ(outcome.failedAt, c.step);
        EXPECT_EQ(outcome.committed, c.committed);
        // failedName is set only for a store failure, and then to the target name, not the source
        // name.
        EXPECT_EQ(outcome.failedName, c.step == Step::kStore ? "x\\a.blp" : "");
        EXPECT_EQ(runLog.whole(), c.log);
        EXPECT_EQ(test_support::recordedCalls(), c.calls);
    }
    // Never created where it was missing.
    EXPECT_EQ(GetFileAttributesA("game\\missing.mpq"), INVALID_FILE_ATTRIBUTES);
}

// With no names nothing is stored, yet the archive is still opened and closed once before the
// reopen, deletion and compaction: seven calls in all.
TEST_F(PatchArchiveUpdater, EmptyListStillDeletesAttributesAndCompacts) {
    EXPECT_TRUE(updatePatchArchive(NameList(), "temp\\", wideFromText(kPatch), NameList(), log));
    const std::string open = "MpqOpenArchiveForUpdate(\"game\\War3Patch.mpq\",33,0) = ";
    EXPECT_EQ(
        test_support::recordedCalls(),
        (Calls{"SFileDestroy() = 1", open + "update1", "MpqCloseUpdatedArchive(update1,0) = 1",
               open + "update2", "MpqDeleteFileWithLocale(update2,\"(attributes)\",0) = 1",
               "MpqCompactArchive(update2) = 1", "MpqCloseUpdatedArchive(update2,0) = 1"}));
    EXPECT_EQ(log.whole(), joinTexts(">正在替换文件到\"game\\War3Patch.mpq\"...\r\n",
                                     log_lines::updateOpen(kPatch), kOk, log_lines::updateDelete(),
                                     kOk, log_lines::updateCompact(kPatch), kOk,
                                     ">完成对\"game\\War3Patch.mpq\"内部文件的替换!\r\n"));
}

}  // namespace
