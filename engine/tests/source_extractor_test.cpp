// Source extraction against the recording SFmpq.dll: the calls it makes, which of
// their results it looks at, and the log of every way through.

#include "engine/source_extractor.h"

#include <gtest/gtest.h>

#include "engine/log_lines.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/recorder/recorder_client.h"

namespace {

using namespace test_support;

// The calls that read one member of `size` bytes as member handle `serial`.
Calls memberCalls(int serial, const std::string& name, int size) {
    const std::string member = "member" + std::to_string(serial);
    const std::string bytes = std::to_string(size);
    return {"SFileOpenFileEx(read1,\"" + name + "\",0,&) = " + member,
            "SFileGetFileSize(" + member + ",0) = " + bytes,
            "SFileReadFile(" + member + ",&," + bytes + ",&,0) = 1",
            "SFileCloseFile(" + member + ") = 1"};
}

Calls join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SourceExtractor : public testing::Test {
  protected:
    void SetUp() override { test_support::resetRecorder(); }

    TempFolder scratch{"scratch", TempFolder::kWorking};
    RecordingLog log;
};

TEST_F(SourceExtractor, ReadsEveryMemberInListOrderAndWritesItUnderItsFolderLevels) {
    const char* deep = "doodads\\ashenvale\\plants\\ashencanopytree\\ashencanopytree0.mdx";
    const NameList names = nameList({"NightelfUITile01.blp", "ui\\a.blp", deep, "ui\\a.blp"});

    EXPECT_TRUE(extractSources(L"kelmo.mpq", names, "temp\\", log));

    // Each step line goes to the log before its step, its suffix after it.
    auto member = [](int serial, const std::string& name, int size) {
        return join({{"log: " + log_lines::extractMember(name)},
                     memberCalls(serial, name, size),
                     {std::string("log: ") + kOk}});
    };
    EXPECT_EQ(log.timeline(),
              join({{"log: >正在解压\"kelmo.mpq\"...\r\n", "SFileDestroy() = 1",
                     "log: " + log_lines::extractOpen("kelmo.mpq"),
                     "SFileOpenArchive(\"kelmo.mpq\",0,0,&) = read1", std::string("log: ") + kOk},
                    member(1, "NightelfUITile01.blp", 20),
                    member(2, "ui\\a.blp", 8),
                    member(3, deep, 61),
                    member(4, "ui\\a.blp", 8),
                    {"SFileCloseArchive(read1) = 1", "log: >解压\"kelmo.mpq\"完成!\r\n"}}));
    // The stand-in's members hold their own names.
    EXPECT_EQ(readFile("temp\\NightelfUITile01.blp"), "NightelfUITile01.blp");
    EXPECT_EQ(readFile("temp\\ui\\a.blp"), "ui\\a.blp");
    EXPECT_EQ(readFile(joinTexts("temp\\", deep)), deep);
}

TEST_F(SourceExtractor, ResultsOfDestroyAndTheClosesAreNotLookedAt) {
    for (const char* ignored : {"SFileDestroy", "SFileCloseFile", "SFileCloseArchive"}) {
        SCOPED_TRACE(ignored);
        test_support::resetRecorder();
        test_support::setRecordedResult(ignored, 1, 0);
        RecordingLog runLog;
        EXPECT_TRUE(extractSources(L"kelmo.mpq", nameList({"a.blp", "b.blp"}), "temp\\", runLog));
        EXPECT_EQ(test_support::recordedCalls().size(), 11u);
        EXPECT_EQ(runLog.whole(),
                  joinTexts(">正在解压\"kelmo.mpq\"...\r\n", log_lines::extractOpen("kelmo.mpq"),
                            kOk, log_lines::extractMember("a.blp"), kOk,
                            log_lines::extractMember("b.blp"), kOk, ">解压\"kelmo.mpq\"完成!\r\n"));
    }
}

TEST_F(SourceExtractor, FailureStopsAtTheStepLogsItAndClosesWhatIsOpen) {
    const NameList names = nameList({"a.blp", "b\\c.blp", "d.blp"});
    const Text start = ">正在解压\"kelmo.mpq\"...\r\n";
    const Text open = log_lines::extractOpen("kelmo.mpq");
    const Text untilSecond = joinTexts(start, open, kOk, log_lines::extractMember("a.blp"), kOk,
                                       log_lines::extractMember("b\\c.blp"), kFailed);
    const Calls opened =
        join({{"SFileDestroy() = 1", "SFileOpenArchive(\"kelmo.mpq\",0,0,&) = read1"},
              memberCalls(1, "a.blp", 5)});
    struct Case {
        const char* what;
        const char* failingExport;
        DWORD call;
        DWORD result;
        Text log;
        Calls calls;
    };
    const Case cases[] = {
        {"companion archive missing",
         "SFileOpenArchive",
         1,
         0,
         joinTexts(start, open, kFailed),
         {"SFileDestroy() = 1", "SFileOpenArchive(\"kelmo.mpq\",0,0,&) = 0"}},
        {"member missing", "SFileOpenFileEx", 2, 0, untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = 0", "SFileCloseArchive(read1) = 1"}})},
        {"member of 0 bytes", "SFileGetFileSize", 2, 0, untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = member2",
                "SFileGetFileSize(member2,0) = 0", "SFileCloseFile(member2) = 1",
                "SFileCloseArchive(read1) = 1"}})},
        {"member size negative as 32-bit", "SFileGetFileSize", 2, 0x80000000u, untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = member2",
                "SFileGetFileSize(member2,0) = 2147483648", "SFileCloseFile(member2) = 1",
                "SFileCloseArchive(read1) = 1"}})},
        {"member size is the library's error value", "SFileGetFileSize", 2, 0xFFFFFFFFu,
         untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = member2",
                "SFileGetFileSize(member2,0) = 4294967295", "SFileCloseFile(member2) = 1",
                "SFileCloseArchive(read1) = 1"}})},
        // The stand-in's member holds its 7-byte name: one byte short of the size given.
        {"member read short", "SFileGetFileSize", 2, 8, untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = member2",
                "SFileGetFileSize(member2,0) = 8", "SFileReadFile(member2,&,8,&,0) = 1",
                "SFileCloseFile(member2) = 1", "SFileCloseArchive(read1) = 1"}})},
        {"member cannot be read", "SFileReadFile", 2, 0, untilSecond,
         join({opened,
               {"SFileOpenFileEx(read1,\"b\\c.blp\",0,&) = member2",
                "SFileGetFileSize(member2,0) = 7", "SFileReadFile(member2,&,7,&,0) = 0",
                "SFileCloseFile(member2) = 1", "SFileCloseArchive(read1) = 1"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder{"scratch", TempFolder::kWorking};
        test_support::resetRecorder();
        test_support::setRecordedResult(c.failingExport, c.call, c.result);
        RecordingLog runLog;

        EXPECT_FALSE(extractSources(L"kelmo.mpq", names, "temp\\", runLog));

        EXPECT_EQ(runLog.whole(), c.log);
        EXPECT_EQ(test_support::recordedCalls(), c.calls);
        // The staging folder is made before the archive is opened; nothing failed is written.
        EXPECT_TRUE(isFolder("temp"));
        EXPECT_EQ(GetFileAttributesA("temp\\b\\c.blp"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesA("temp\\d.blp"), INVALID_FILE_ATTRIBUTES);
    }
}

// A "temp" that holds a player's file and a folder where a staged file must go: the file that
// cannot be written ends its line with the failure suffix and stops the extraction, and the
// run removes what it wrote and made, nothing else.
TEST_F(SourceExtractor, AFileThatCannotBeWrittenFailsItsLineAndOnlyWhatTheRunMadeIsRemoved) {
    ASSERT_TRUE(CreateDirectoryA("temp", nullptr));
    ASSERT_TRUE(test_support::writeFile("temp\\mine.txt", "the player's"));
    ASSERT_TRUE(CreateDirectoryA("temp\\b", nullptr));
    ASSERT_TRUE(CreateDirectoryA("temp\\b\\c.blp", nullptr));
    const NameList names = nameList({"a.blp", "x\\y\\z.blp", "b\\c.blp", "d.blp"});
    Staging staging("temp\\");

    const Extraction result = extractMembers(L"kelmo.mpq", names, staging, log);

    EXPECT_EQ(result.failure, Extraction::Failure::kWrite);
    EXPECT_EQ(result.failedName, "b\\c.blp");
    EXPECT_EQ(log.whole(),
              joinTexts(log_lines::extractOpen("kelmo.mpq"), kOk, log_lines::extractMember("a.blp"),
                        kOk, log_lines::extractMember("x\\y\\z.blp"), kOk,
                        log_lines::extractMember("b\\c.blp"), kFailed));
    EXPECT_EQ(readFile("temp\\x\\y\\z.blp"), "x\\y\\z.blp");

    EXPECT_TRUE(staging.removeWhatWasMade());
    for (const char* gone : {"temp\\a.blp", "temp\\x\\y\\z.blp", "temp\\x\\y", "temp\\x"})
        EXPECT_EQ(GetFileAttributesA(gone), INVALID_FILE_ATTRIBUTES) << gone;
    EXPECT_EQ(readFile("temp\\mine.txt"), "the player's");
    EXPECT_TRUE(isFolder("temp\\b\\c.blp"));

    // Where the run made "temp" itself, it goes too.
    Staging fresh("fresh\\");
    RecordingLog freshLog;
    EXPECT_TRUE(extractMembers(L"kelmo.mpq", names, fresh, freshLog).failure ==
                Extraction::Failure::kNone);
    EXPECT_TRUE(fresh.removeWhatWasMade());
    EXPECT_FALSE(isFolder("fresh"));
}

TEST_F(SourceExtractor, EmptyListOpensAndClosesTheArchiveAndSucceeds) {
    EXPECT_TRUE(extractSources(L"kelmo.mpq", NameList(), "temp\\", log));
    EXPECT_EQ(test_support::recordedCalls(),
              (Calls{"SFileDestroy() = 1", "SFileOpenArchive(\"kelmo.mpq\",0,0,&) = read1",
                     "SFileCloseArchive(read1) = 1"}));
    EXPECT_EQ(log.whole(),
              joinTexts(">正在解压\"kelmo.mpq\"...\r\n", log_lines::extractOpen("kelmo.mpq"), kOk,
                        ">解压\"kelmo.mpq\"完成!\r\n"));
}

}  // namespace
