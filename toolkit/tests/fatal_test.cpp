#include "toolkit/fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
TEST(FatalDeathTest, ReportNamesTheConditionAndExitsWith255) {
    EXPECT_EXIT(fatalError("条件 X"), testing::ExitedWithCode(255),
                testing::AllOf(testing::HasSubstr("运行时发生错误"), testing::HasSubstr("条件 X")));
}

TEST(FatalDeathTest, OverlongConditionIsCutWithoutSplittingACharacter) {
    std::string longChinese;
    for (int i = 0; i < 600; ++i) longChinese += "中";
    EXPECT_EXIT(fatalError(longChinese.c_str()), testing::ExitedWithCode(255),
                testing::HasSubstr("中中\n"));
}
#endif

#ifdef _WIN32
#include <windows.h>

#include "testing/child_process.h"
#include "toolkit/files.h"

namespace {

BOOL CALLBACK findIconControl(HWND control, LPARAM param) {
    char className[16] = "";
    GetClassNameA(control, className, sizeof className);
    LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    if (lstrcmpiA(className, "Static") != 0 || (style & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<HICON*>(param) =
        reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    return FALSE;
}

// The icon shown by the box's icon control, or null when it has none.
HICON iconOf(HWND box) {
    HICON icon = nullptr;
    EnumChildWindows(box, findIconControl, reinterpret_cast<LPARAM>(&icon));
    return icon;
}

}  // namespace

TEST(FatalReport, ErrorBoxNamesTheConditionThenTheProcessExitsWithMinusOne) {
    struct Case {
        const char* probeMode;
        const char* condition;
    };
    const Case cases[] = {
        {"fatal", "名称列表读取位置 0 越界：有效位置为 1 到 1"},
        {"fatal-memory", "无法分配 4294967294 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probeMode);
        test_support::ChildProcess child(
            joinTexts("\"", runFolder(), "\\toolkit_probe.exe\" ", c.probeMode));
        ASSERT_TRUE(child.started());
        HWND box = child.waitForBox(10000);
        ASSERT_NE(box, nullptr) << "no message box from the child";
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        EXPECT_EQ(test_support::windowText(box), "错误");
        // Icon handles are per process under Wine, so only its presence can be told here.
        EXPECT_NE(iconOf(box), nullptr);
        std::string message = test_support::windowText(GetDlgItem(box, 0xFFFF));
        EXPECT_THAT(message, testing::HasSubstr("运行时发生错误"));
        EXPECT_THAT(message, testing::HasSubstr(c.condition));
        EXPECT_EQ(child.waitForExit(0), static_cast<DWORD>(STILL_ACTIVE))
            << "ended before the box closed";

        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(child.waitForExit(10000), 0xFFFFFFFFu);
    }
}
#endif
