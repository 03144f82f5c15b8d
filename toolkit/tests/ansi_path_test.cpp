// Which bytes an ANSI call (SFmpq.dll, the skin library) gets for a path: the path's own
// spelling in the code page, else its short form, else nothing. Short names come from a
// stand-in here, since a volume may keep none (and Wine makes its own).
#include <windows.h>
// The test framework after the system header, as in the other Windows tests.
#include <gtest/gtest.h>

#include <map>

#include "toolkit/wide_paths.h"

namespace {

constexpr UINT kWestern = 1252;
constexpr UINT kChinese = 936;

// The short names a volume would give, by long path.
std::map<std::wstring, std::wstring>& shortNames() {
    static std::map<std::wstring, std::wstring> names;
    return names;
}

std::wstring fakeShortPath(const std::wstring& path) {
    auto found = shortNames().find(path);
    return found != shortNames().end() ? found->second : std::wstring();
}

const std::wstring kGame = L"D:\\\u6e38\u620f\\\u9b54\u517d\u4e89\u9738III";  // D:\游戏\魔兽争霸III
const std::wstring kPatch = kGame + L"\\War3Patch.mpq";

TEST(LibraryPath, GivesTheSpellingThenTheShortFormThenNothing) {
    shortNames() = {
        {kPatch, L"D:\\4E0F~1\\CB9A~1\\WAR3PA~1.MPQ"},
        {kGame, L"D:\\4E0F~1\\CB9A~1"},
        // A volume without short names gives the long names back.
        {L"E:\\\u9b54\u517d\\War3Patch.mpq", L"E:\\\u9b54\u517d\\War3Patch.mpq"},
        {L"E:\\\u9b54\u517d", L"E:\\\u9b54\u517d"},
        // A short form the code page cannot spell either.
        {L"F:\\\u00e9t\u00e9\u9b54\\a.mpq", L"F:\\\u9b54~1\\a.mpq"},
        {L"G:\\", L"G:\\"},
    };
    struct Case {
        const char* what;
        std::wstring path;
        UINT codePage;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"plain ASCII", L"kelmo.mpq", kWestern, "kelmo.mpq"},
        {"accented, spelled by 1252", L"C:\\Jeux\\\u00c9t\u00e9\\War3Patch.mpq", kWestern,
         "C:\\Jeux\\\xc9t\xe9\\War3Patch.mpq"},
        {"Chinese, spelled by 936", kPatch, kChinese,
         "D:\\\xd3\xce\xcf\xb7\\\xc4\xa7\xca\xde\xd5\xf9\xb0\xd4III\\War3Patch.mpq"},
        {"Chinese on 1252: the short form", kPatch, kWestern, "D:\\4E0F~1\\CB9A~1\\WAR3PA~1.MPQ"},
        {"not there yet: the folder's short form and the name", kGame + L"\\new.mpq", kWestern,
         "D:\\4E0F~1\\CB9A~1\\new.mpq"},
        {"not there yet, a name 1252 cannot spell", kGame + L"\\\u65b0.mpq", kWestern,
         std::nullopt},
        {"not there yet, in a drive's root", L"G:\\\u65b0", kWestern, std::nullopt},
        {"no short names on the volume", L"E:\\\u9b54\u517d\\War3Patch.mpq", kWestern,
         std::nullopt},
        {"a short form 1252 cannot spell", L"F:\\\u00e9t\u00e9\u9b54\\a.mpq", kWestern,
         std::nullopt},
        {"no short form and no folder", L"\u9b54.mpq", kWestern, std::nullopt},
        {"Korean, which 936 cannot spell", L"C:\\\ud55c\uad6d\\War3Patch.mpq", kChinese,
         std::nullopt},
        // A best-fit look-alike would name another file: "a" for U+0101 is refused.
        {"a best-fit look-alike", L"C:\\\u0101.mpq", kWestern, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ansiPathFor(c.path, c.codePage, fakeShortPath), c.bytes);
    }
}

TEST(LibraryPath, SpellsOnlyWhatTheCodePageReadsBackWhole) {
    EXPECT_EQ(spelledPath(L"", kWestern), std::string());
    EXPECT_EQ(spelledPath(L"\u9b54\u517d", kChinese), std::string("\xc4\xa7\xca\xde"));
    EXPECT_EQ(spelledPath(L"\u9b54\u517d", kWestern), std::nullopt);
    // UTF-8 spells every character, but not half of a surrogate pair.
    EXPECT_EQ(spelledPath(L"\u9b54", CP_UTF8), std::string("\xe9\xad\x94"));
    EXPECT_EQ(spelledPath(std::wstring(1, wchar_t(0xd800)), CP_UTF8), std::nullopt);
}

// What the system itself gives: Wine makes a short name for any long or non-ASCII name;
// Windows does where the volume keeps 8.3 names, and otherwise hands back the long path.
// Either way a short form, when there is one, opens the same file through the ANSI call.
TEST(LibraryPath, TheSystemsShortFormOpensTheSameFile) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"extlib_\u9b54\u517d\u4e89\u9738III";
    const std::wstring file = folder + L"\\War3Patch.mpq";
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE created =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);

    EXPECT_EQ(shortPathOf(folder + L"\\missing.mpq"), L"");
    const std::optional<std::string> bytes = ansiPathFor(file, kWestern);
    const std::wstring shortForm = shortPathOf(file);
    if (spelledPath(shortForm, kWestern)) {
        ASSERT_TRUE(bytes.has_value());
        // The 1252 bytes of an ASCII short form are the same in the running code page.
        HANDLE opened = CreateFileA(bytes->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(opened, INVALID_HANDLE_VALUE) << *bytes;
        if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
    } else {
        EXPECT_EQ(bytes, std::nullopt);
    }
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
