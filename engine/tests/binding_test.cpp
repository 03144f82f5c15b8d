// The outside bindings: when a library is loaded and freed, and the fatal report for
// one that is missing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/tests/engine_fixture.h"
#include "extlib/extlib.h"
#include "testing/child_process.h"

namespace {

using namespace test_support;

TEST(Binding, ReleaseFreesTheLibraryAndTheNextCallBindsItAfresh) {
    const Text besideUs = joinTexts(runFolder(), "\\SFmpq.dll");
    extlib::SFileDestroy();
    ASSERT_NE(GetModuleHandleA(besideUs.c_str()), nullptr);

    extlib::releaseLibraries();
    EXPECT_EQ(GetModuleHandleA(besideUs.c_str()), nullptr);

    // Loaded again, the recording library starts with nothing recorded.
    extlib::SFileDestroy();
    EXPECT_NE(GetModuleHandleA(besideUs.c_str()), nullptr);
    EXPECT_EQ(test_support::recordedCalls(), std::vector<std::string>{"SFileDestroy() = 1"});
}

// The step that hits the missing library goes no further and logs nothing of it: the
// extraction has written its start line, and no more; not even its staging folder is made.
// The functions are bound together, so a library lacking a late one fails at the first.
TEST(Binding, MissingLibraryOrExportIsTheFatalReportNamingTheFileAndTheExport) {
    struct Case {
        const char* mode;
        const char* folder;  // of the probe, beside the run folder
        const char* library;
        const char* exportName;
        const char* logged;
    };
    const Case cases[] = {
        {"extract", "nolib", "SFmpq.dll", "SFileDestroy", ">正在解压\"kelmo.mpq\"...\r\n"},
        {"extract", "partial", "SFmpq.dll", "SFileOpenArchive", ">正在解压\"kelmo.mpq\"...\r\n"},
        {"skin", "nolib", "Skin.dll", "SkinH_AttachEx", ""},
        {"delete", "partial", "SFmpq.dll", "ordinal 29", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempFolder scratch{"scratch", TempFolder::kWorking};  // the child's working folder
        ChildProcess child(
            joinTexts("\"", runFolder(), "\\..\\", c.folder, "\\binding_probe.exe\" ", c.mode));
        ASSERT_TRUE(child.started());
        HWND box = child.waitForBox(10000);
        ASSERT_NE(box, nullptr) << "no message box from the child";
        EXPECT_EQ(windowText(box), "错误");
        const std::string message = windowText(GetDlgItem(box, 0xFFFF));
        EXPECT_THAT(message, testing::HasSubstr(c.library));
        EXPECT_THAT(message, testing::HasSubstr(c.exportName));
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(child.waitForExit(10000), 0xFFFFFFFFu);
        EXPECT_EQ(readFile("log.txt"), c.logged);
        EXPECT_FALSE(isFolder("temp"));
    }
}

}  // namespace
