// Paths in UTF-16 and where they cross into the system's code page (936 under the
// tests' Wine): what it spells exactly, the short form of what it cannot, and the run
// folder of a program whose folder name it cannot spell.
#include "toolkit/wide_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "testing/temp_folder.h"

namespace {

// A fresh folder for one test, made and removed with the W calls: names in it need not
// be spellable.
class WidePaths : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = L"";
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        static int serial = 0;
        root = std::wstring(temp) + L"tkw" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++serial);
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override { test_support::removeTree(root); }

    std::wstring root;
};

}  // namespace

TEST(SystemCodePage, SpellsExactlyWhatItHasAndNothingApproximately) {
    struct Case {
        const wchar_t* path;
        bool spelled;
        Text bytes;  // what an ANSI call gets: exact, or the best attempt
    };
    const Case cases[] = {
        {L"C:\\Games\\War3", true, "C:\\Games\\War3"},
        {L"D:\\游戏\\魔兽争霸III", true, "D:\\游戏\\魔兽争霸III"},
        {L"", true, ""},
        {L"D:\\게임\\워크래프트", false, "D:\\??\\?????"},
        {L"D:\\游戏\\게임", false, "D:\\游戏\\??"},
        {L"C:\\\u013F", false, "C:\\?"},  // no best fit either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Text bytes = "left over";
        EXPECT_EQ(systemCodePageSpells(c.path, bytes), c.spelled);
        EXPECT_EQ(bytes, c.spelled ? c.bytes : Text());
        EXPECT_EQ(systemTextFromWide(c.path), c.bytes);
        if (c.spelled) {
            EXPECT_EQ(wideFromSystemText(c.bytes), c.path);
        }
    }
}

TEST_F(WidePaths, AnAnsiCallGetsTheExactBytesOrASpellableShortFormOrNothing) {
    const std::wstring spelled = root + L"\\魔兽争霸III";
    const std::wstring unspelled = root + L"\\워크래프트 III";
    ASSERT_TRUE(CreateDirectoryW(spelled.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(unspelled.c_str(), nullptr));

    Text bytes;
    ASSERT_TRUE(systemCodePageSpells(spelled, bytes));
    EXPECT_EQ(ansiPathFor(spelled), bytes);
    // A name not there yet is given as it is when it is spellable.
    EXPECT_EQ(ansiPathFor(spelled + L"\\War3Patch.mpq"), joinTexts(bytes, "\\War3Patch.mpq"));

    // Where the volume has short names, the short form opens the same folder through the
    // ANSI calls; where it has none, there is no form to give.
    const Text shortForm = ansiPathFor(unspelled);
    const std::wstring shortWide = shortPathOf(unspelled);
    std::printf("short form of a name 936 cannot spell: \"%s\"\n", shortForm.c_str());
    if (shortForm.empty()) {
        Text unused;
        EXPECT_TRUE(shortWide.empty() || !systemCodePageSpells(shortWide, unused));
    } else {
        EXPECT_EQ(wideFromSystemText(shortForm), shortWide);
        EXPECT_NE(GetFileAttributesA(shortForm.c_str()), INVALID_FILE_ATTRIBUTES);
        wchar_t longForm[MAX_PATH] = L"";
        ASSERT_GT(GetLongPathNameW(shortWide.c_str(), longForm, MAX_PATH), 0u);
        EXPECT_EQ(std::wstring(longForm), unspelled);
    }
    // Names the code page cannot spell stay out of the test macros, which spell their
    // arguments in it.
    const std::wstring missing = root + L"\\없음\\x";
    EXPECT_EQ(ansiPathFor(missing), Text()) << "a missing folder has no short form";
}

// The program's one test for a path; files.h's form for byte paths asks it.
TEST_F(WidePaths, PathExistsFindsFilesFoldersAndPatternsOfAnyName) {
    const std::wstring folder = root + L"\\게임";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring there = folder + L"\\파일.mpq";
    HANDLE file = CreateFileW(there.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Case {
        std::wstring path;
        bool expected;
    };
    const Case cases[] = {
        {folder, true},
        {there, true},
        {folder + L"\\*.mpq", true},
        {folder + L"\\파?.mpq", true},
        {folder + L"\\없음.mpq", false},
        {folder + L"\\*.blp", false},
        {folder + L"\\", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        // The path stays out of the trace: the macros spell it in the system's code page.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(pathExists(c.path), c.expected);
    }
}

TEST_F(WidePaths, RunFolderOfAProgramInAFolderTheCodePageCannotSpell) {
    wchar_t self[MAX_PATH] = L"";
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring probe = self;
    probe = probe.substr(0, probe.rfind(L'\\')) + L"\\toolkit_probe.exe";
    const std::wstring folder = root + L"\\주제 补丁";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring copy = folder + L"\\probe.exe";
    ASSERT_TRUE(CopyFileW(probe.c_str(), copy.c_str(), FALSE));
    const std::wstring out = root + L"\\out.bin";

    std::wstring commandLine = L"\"" + copy + L"\" runfolder-wide \"" + out + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u);

    HANDLE file =
        CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::wstring written(GetFileSize(file, nullptr) / 2, L'\0');
    DWORD read = 0;
    if (!written.empty()) ReadFile(file, &written[0], DWORD(written.size() * 2), &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ(written, folder);
}
