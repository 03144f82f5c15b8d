#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/text.h"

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
#include "toolkit/wide_text.h"

TEST(Charset, ShownTextsConvertFrom936WhateverTheSystemCodePage) {
    EXPECT_EQ(wideFromText("开始修改"), L"\u5f00\u59cb\u4fee\u6539");
    EXPECT_EQ(wideFromText("WarIII路径："), L"WarIII\u8def\u5f84\uff1a");
    EXPECT_EQ(wideFromText(""), L"");
    EXPECT_EQ(textFromWide(L"\u8fd8\u539f"), "还原");
    EXPECT_EQ(textFromWide(wideFromText("Vexa 主题修改器-Quibrel！")), "Vexa 主题修改器-Quibrel！");
}
#endif
