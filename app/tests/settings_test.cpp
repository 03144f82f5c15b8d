// The settings file through the real program: what a start shows in the game folder
// box, and what a close leaves in "KelmoCon.inf".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "toolkit/wide_paths.h"

using test_support::ProgramRun;
using test_support::readFile;
using test_support::wideWindowText;
using test_support::windowText;
using test_support::writeFile;

namespace {

// Starts the program in the run folder, returns the game folder box's text at the
// first sight of the window, and closes it; the exit code goes to `exitCode`.
Text startAndClose(ProgramRun& run, DWORD& exitCode) {
    exitCode = STILL_ACTIVE;
    if (!run.start() || run.waitForWindow() == nullptr) return "<no window>";
    Text shown = windowText(run.control(gameFolderEdit));
    exitCode = run.close();
    return shown;
}

}  // namespace

TEST(Settings, FirstStartWithoutAFileShowsAnEmptyBoxAndTheCloseWritesAnEmptyPath) {
    ProgramRun run("first");
    DWORD exitCode;
    EXPECT_EQ(startAndClose(run, exitCode), "");
    EXPECT_EQ(exitCode, 0u);
    Text file = readFile(run.settingsPath());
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
        ASSERT_TRUE(writeFile(run.settingsPath(), c.file));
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
    ASSERT_TRUE(writeFile(run.settingsPath(), joinTexts("[Path]\r\nPath=", folder, "\r\n")));
    DWORD exitCode;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(startAndClose(run, exitCode), folder);
        EXPECT_EQ(exitCode, 0u);
    }
    EXPECT_THAT(readFile(run.settingsPath()), testing::HasSubstr(joinTexts("Path=", folder)));
}

TEST(Settings, CloseKeepsTheFilesOtherContents) {
    ProgramRun run("keep");
    ASSERT_TRUE(
        writeFile(run.settingsPath(), "[Other]\r\nkey=value\r\n[Path]\r\nPath=C:\\War3\r\n"));
    DWORD exitCode;
    EXPECT_EQ(startAndClose(run, exitCode), "C:\\War3");
    Text file = readFile(run.settingsPath());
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
        ASSERT_TRUE(writeFile(partial, "[Path]\r\nPath=cut sh"));
        const Text expected = joinTexts(run.folder(), "\\expected", std::to_string(++serial));
        if (c.file != nullptr) {
            ASSERT_TRUE(writeFile(run.settingsPath(), c.file));
            ASSERT_TRUE(writeFile(expected, c.file));
        }
        DWORD exitCode;
        const Text shown = startAndClose(run, exitCode);
        EXPECT_EQ(exitCode, 0u);
        WritePrivateProfileStringA("Path", "Path", shown.c_str(), expected.c_str());

        EXPECT_EQ(readFile(run.settingsPath()), readFile(expected));
        EXPECT_FALSE(pathExists(partial));
    }
}

// A folder the system's code page cannot spell (Korean under 936) is kept whole in
// PathUnicode=, and Path= gets what an ANSI reader can best use; the key counts only
// beside the Path= it was written with, and goes once the folder is spellable again.
TEST(Settings, FolderTheCodePageCannotSpellRoundTripsAndPathStillWinsWhenChangedSince) {
    ProgramRun run("unicode");
    const std::wstring game = wideFromSystemText(run.folder()) + L"\\워크래프트 III";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    // What the close stores in Path=: the short form where the volume has a spellable one
    // (an older version opens the folder with it), else the code page's best attempt.
    Text shortForm = ansiPathFor(game);
    const Text stored = shortForm.empty() ? systemTextFromWide(game) : shortForm;
    if (!shortForm.empty()) {
        EXPECT_NE(GetFileAttributesA(shortForm.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    const Text unicode = unicodeFolderValue(game, stored);
    const Text beside = joinTexts("[Path]\r\nPath=", stored, "\r\nPathUnicode=", unicode, "\r\n");
    struct Case {
        const char* name;
        Text file;
        std::wstring shown;
        bool keyAfterClose;
    };
    const Case cases[] = {
        {"whole beside its Path=", beside, game, true},
        {"Path= edited by hand since",
         joinTexts("[Path]\r\nPath=C:\\War3\r\nPathUnicode=", unicode, "\r\n"), L"C:\\War3", false},
        {"Path= written by an older version since",
         joinTexts("[Path]\r\nPath=D:\\游戏\r\nPathUnicode=", unicode, "\r\n"), L"D:\\游戏", false},
        {"an old file", "[Path]\r\nPath=D:\\游戏\\魔兽争霸III\r\n", L"D:\\游戏\\魔兽争霸III",
         false},
        {"a value it never writes",
         joinTexts("[Path]\r\nPath=", stored, "\r\nPathUnicode=%ZZ|", stored, "\r\n"),
         wideFromSystemText(stored), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(run.settingsPath(), c.file));
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            ASSERT_TRUE(run.start());
            ASSERT_NE(run.waitForWindow(), nullptr);
            EXPECT_EQ(wideWindowText(run.control(gameFolderEdit)), c.shown);
            EXPECT_EQ(run.close(), 0u);
            const Text file = readFile(run.settingsPath());
            if (c.keyAfterClose) {
                EXPECT_EQ(file, beside);
            } else {
                EXPECT_THAT(file, testing::Not(testing::HasSubstr("PathUnicode")));
            }
        }
    }
}

TEST(Settings, UnicodeValueHoldsAnyFolderInPlainAsciiAndOnlyBesideItsPath) {
    struct Case {
        std::wstring folder;
        Text value;
    };
    const Case cases[] = {
        {L"D:\\\uAC8C\uC784", "D:\\%EA%B2%8C%EC%9E%84|D:\\%3F%3F"},
        {L"C:\\a b%|", "C:\\a%20b%25%7C|D:\\%3F%3F"},
        // A lone surrogate (NTFS allows one in a name) and a pair beyond the first plane.
        {std::wstring(L"C:\\") + wchar_t(0xD800) + L"x" + wchar_t(0xD83D) + wchar_t(0xDE00),
         "C:\\%ED%A0%80x%F0%9F%98%80|D:\\%3F%3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(unicodeFolderValue(c.folder, "D:\\??"), c.value);
        std::wstring folder;
        EXPECT_TRUE(folderFromUnicodeValue(c.value, "D:\\??", folder));
        EXPECT_EQ(folder, c.folder);
        EXPECT_FALSE(folderFromUnicodeValue(c.value, "D:\\?", folder));
    }
    std::wstring folder;
    for (const char* broken : {"", "no bar", "%C0%80|", "%E9%AD|", "%4|", "|"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(folderFromUnicodeValue(broken, "", folder));
    }
}
