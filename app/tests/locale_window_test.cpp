// The real program under Wine in another system language (the locale of this test's own
// process, which the program inherits): every text it shows reads as it is meant to,
// seen in UTF-16 from outside.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "testing/program_run.h"
#include "testing/window_text.h"

using test_support::ProgramRun;
using test_support::wideWindowText;

namespace {

// The code page this run is meant to have, from the test command; the program's own, 936,
// when it names none.
unsigned expectedCodePage() {
    char value[16] = "";
    if (GetEnvironmentVariableA("TP_EXPECTED_CODE_PAGE", value, sizeof value) == 0) return 936;
    return static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

void closeBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

}  // namespace

TEST(OtherSystemLanguage, RunsUnderTheCodePageItWasStartedFor) {
    // Otherwise the tests below would prove nothing about other languages.
    EXPECT_EQ(GetACP(), expectedCodePage());
}

TEST(OtherSystemLanguage, CaptionControlsAndMessageBoxReadAsIntended) {
    ProgramRun run("locale");
    ASSERT_TRUE(run.start());
    HWND window = run.waitForWindow();
    ASSERT_NE(window, nullptr) << "the program showed no window";

    EXPECT_EQ(wideWindowText(window), L"Vexa 主题修改器-Quibrel！");
    struct Case {
        ControlId id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {startButton, L"开始修改"},      {restoreButton, L"还原"},
        {browseButton, L"浏览"},         {pathLabel, L"WarIII路径："},
        {copyCaption, L"War3Patch.mpq"}, {creditLabel, L"Produced By:Kelmo"},
        {gameFolderEdit, L""},           {logBox, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        HWND control = run.control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(wideWindowText(control), c.text);
    }

    // With no game folder chosen, the start explains itself in a box.
    PostMessageW(run.control(startButton), BM_CLICK, 0, 0);
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(wideWindowText(box), L"信息：");
    EXPECT_EQ(wideWindowText(GetDlgItem(box, 0xFFFF)), L"请选择WarIII所在目录!");
    closeBox(box);
    EXPECT_EQ(run.close(), 0u);
}

TEST(OtherSystemLanguage, FatalReportReadsAsIntended) {
    ProgramRun run("locale-fatal", /*withSkin=*/false);
    ASSERT_TRUE(run.start());
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(wideWindowText(box), L"错误");
    const std::wstring report = wideWindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(report.find(L"程序运行时发生错误，无法继续，即将退出。"), 0u) << report.size();
    EXPECT_NE(report.find(L"Skin.dll"), std::wstring::npos);
    closeBox(box);
    EXPECT_NE(run.waitForExit(), static_cast<DWORD>(STILL_ACTIVE));
}
