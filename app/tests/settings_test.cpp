// The settings file through the real program: what a start shows in the game folder
// box, and what a close leaves in "KelmoCon.inf".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/tests/program_run.h"

using testing_support::ProgramRun;
using testing_support::readFileBytes;
using testing_support::windowText;
using testing_support::writeFileBytes;

namespace {

// Starts the program in the run folder, returns the game folder box's text at the
// first sight of the window, and closes it; the exit code goes to `exitCode`.
Text startAndClose(ProgramRun& run, DWORD& exitCode) {
    exitCode = STILL_ACTIVE;
    if (!run.start() || run.waitForWindow() == nullptr) return "<no window>";
    Text shown = windowText(run.control(编辑框1));
    exitCode = run.close();
    return shown;
}

}  // namespace

TEST(Settings, FirstStartWithoutAFileShowsAnEmptyBoxAndTheCloseWritesAnEmptyPath) {
    ProgramRun run("first");
    DWORD exitCode;
    EXPECT_EQ(startAndClose(run, exitCode), "");
    EXPECT_EQ(exitCode, 0u);
    Text file = readFileBytes(run.settingsPath());
    EXPECT_THAT(file, testing::HasSubstr("[Path]"));
    EXPECT_THAT(file, testing::ContainsRegex("Path=\r?\n"));
}

TEST(Settings, StoredValueComesBackAsTheSystemReaderGivesIt) {
    struct Case {
        const char* name;
        Text file;
        Text shown;
    };
    const Text longValue(20000, 'a');
    const Case cases[] = {
        {"double-byte folder", "[Path]\r\nPath=D:\\游戏\\魔兽争霸III\r\n", "D:\\游戏\\魔兽争霸III"},
        {"quoted value", "[Path]\r\nPath=\"C:\\War III\"\r\n", "C:\\War III"},
        {"longer than the buffer", joinTexts("[Path]\r\nPath=", longValue, "\r\n"),
         Text(10239, 'a')},
        {"other section only", "[Other]\r\nPath=C:\\x\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run("value");
        ASSERT_TRUE(writeFileBytes(run.settingsPath(), c.file));
        DWORD exitCode;
        Text shown = startAndClose(run, exitCode);
        EXPECT_EQ(byteLength(shown), byteLength(c.shown));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(exitCode, 0u);
    }
}

TEST(Settings, DoubleByteFolderSurvivesACloseAndTheNextStartByteForByte) {
    const Text folder = "E:\\游戏\\魔兽争霸III 冰封王座";
    ProgramRun run("roundtrip");
    ASSERT_TRUE(writeFileBytes(run.settingsPath(), joinTexts("[Path]\r\nPath=", folder, "\r\n")));
    DWORD exitCode;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(startAndClose(run, exitCode), folder);
        EXPECT_EQ(exitCode, 0u);
    }
    EXPECT_THAT(readFileBytes(run.settingsPath()), testing::HasSubstr(joinTexts("Path=", folder)));
}

TEST(Settings, CloseKeepsTheFilesOtherContents) {
    ProgramRun run("keep");
    ASSERT_TRUE(
        writeFileBytes(run.settingsPath(), "[Other]\r\nkey=value\r\n[Path]\r\nPath=C:\\War3\r\n"));
    DWORD exitCode;
    EXPECT_EQ(startAndClose(run, exitCode), "C:\\War3");
    Text file = readFileBytes(run.settingsPath());
    EXPECT_THAT(file, testing::HasSubstr("[Other]"));
    EXPECT_THAT(file, testing::HasSubstr("key=value"));
    EXPECT_THAT(file, testing::HasSubstr("Path=C:\\War3"));
}

// The close writes through KelmoCon.inf.partial and one move, so a crash leaves the old or
// the new file; what lands is byte for byte what the system's writer makes of the file,
// and a leftover of a save cut short is replaced and gone.
TEST(Settings, CloseWritesWhatTheSystemWriterWouldAndLeavesNoPartialFile) {
    struct Case {
        const char* name;
        const char* file;  // null: no settings file yet
    };
    const Case cases[] = {
        {"no file yet", nullptr},
        {"other contents", "[Other]\r\nkey=value\r\n[Path]\r\nPath=C:\\War3\r\n"},
        {"no line end, path elsewhere", "[Path]\r\nx=1\r\nPath=D:\\游戏"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run("atomic");
        const Text partial = joinTexts(run.settingsPath(), ".partial");
        ASSERT_TRUE(writeFileBytes(partial, "[Path]\r\nPath=cut sh"));
        const Text expected = joinTexts(run.folder(), "\\expected", std::to_string(++serial));
        if (c.file != nullptr) {
            ASSERT_TRUE(writeFileBytes(run.settingsPath(), c.file));
            ASSERT_TRUE(writeFileBytes(expected, c.file));
        }
        DWORD exitCode;
        const Text shown = startAndClose(run, exitCode);
        EXPECT_EQ(exitCode, 0u);
        WritePrivateProfileStringA("Path", "Path", shown.c_str(), expected.c_str());

        EXPECT_EQ(readFileBytes(run.settingsPath()), readFileBytes(expected));
        EXPECT_FALSE(pathExists(partial));
    }
}
