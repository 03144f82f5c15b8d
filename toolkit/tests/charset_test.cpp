#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "toolkit/text.h"
#include "toolkit/wide_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

TEST(Charset, LiteralsAreCodePage936Bytes) {
    EXPECT_EQ(std::strlen("(attributes)文件"), 16u);
    EXPECT_EQ(byteLength("(attributes)文件"), 16);
}

#ifdef _WIN32
TEST(Charset, AnsiCodePageIs936UnderWine) { EXPECT_EQ(GetACP(), 936u); }
#endif

#ifdef _WIN32
TEST(Charset, ShownTextsConvertFrom936WhateverTheSystemCodePage) {
    EXPECT_EQ(wideFromText("开始修改"), L"\u5f00\u59cb\u4fee\u6539");
    EXPECT_EQ(wideFromText("WarIII路径："), L"WarIII\u8def\u5f84\uff1a");
    EXPECT_EQ(wideFromText(""), L"");
    EXPECT_EQ(textFromWide(L"\u8fd8\u539f"), "还原");
    EXPECT_EQ(textFromWide(wideFromText("Vexa 主题修改器-Quibrel！")), "Vexa 主题修改器-Quibrel！");
}
#endif

// UTF-8 of UTF-16 units, as the settings file keeps a folder the code page cannot spell:
// any name, a lone surrogate (NTFS allows one) included, comes back unit for unit.
TEST(Utf8, AnyNameGoesToUtf8AndBackUnitForUnit) {
    const auto units = [](std::initializer_list<unsigned> codes) {
        std::wstring wide;
        for (unsigned code : codes) wide += static_cast<wchar_t>(code);
        return wide;
    };
    struct Case {
        std::wstring wide;
        Text utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"C:\\War3", "C:\\War3"},
        {units({0x7F, 0x80, 0x7FF, 0x800}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {units({'D', ':', '\\', 0xAC8C, 0xC784}), "D:\\\xEA\xB2\x8C\xEC\x9E\x84"},
        {units({0xFFFF}), "\xEF\xBF\xBF"},
        // A pair beyond the first plane is one code point of four bytes.
        {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        // Lone surrogates: high before a letter, high at the end, low alone.
        {units({0xD800, 'x'}), "\xED\xA0\x80x"},
        {units({'x', 0xD800}), "x\xED\xA0\x80"},
        {units({0xDC00, 0xD800}), "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
        std::wstring wide = L"left over";
        EXPECT_TRUE(wideFromUtf8(c.utf8, wide));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(Utf8, BytesItNeverWritesAreRefused) {
    const Text broken[] = {
        "\x80",              // a continuation byte first
        "\xE9\xAD",          // cut short
        "a\xC3",             // cut short at the end
        "\xE9\x41\x41",      // no continuation bytes after the lead
        "\xC0\x80",          // overlong, a zero in two bytes
        "\xC1\xBF",          // overlong
        "\xE0\x9F\xBF",      // overlong in three bytes
        "\xF0\x8F\xBF\xBF",  // overlong in four bytes
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xF5\x80\x80\x80",  // a lead byte UTF-8 never has
        "\xFF",              // likewise
        Text(1, '\0'),       // a zero: no text holds one
    };
    for (const Text& bytes : broken) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::wstring wide;
        EXPECT_FALSE(wideFromUtf8(bytes, wide));
    }
}
