// The real program under Wine, seen from outside: its window, controls, keyboard
// rules, closing, and the start without Skin.dll.
#include <windows.h>
// The common controls header needs the types declared above.
#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/skin_path.h"
#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "toolkit/wide_paths.h"

using test_support::classOf;
using test_support::findTopLevel;
using test_support::ProgramRun;
using test_support::windowText;

namespace {

// One program, started once for all the look-only tests.
class RunningProgram : public testing::Test {
  protected:
    // Starts one program for the whole suite. If no window appears, window_ stays null and SetUp
    // fails each test on its own.
    static void SetUpTestSuite() {
        run_ = new ProgramRun("look");
        ASSERT_TRUE(run_->start());
        window_ = run_->waitForWindow();
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    // Every look-only test stops at once when the shared program showed no window.
    void SetUp() override { ASSERT_NE(window_, nullptr) << "the program showed no window"; }

    static ProgramRun* run_;
    static HWND window_;
};
ProgramRun* RunningProgram::run_ = nullptr;
HWND RunningProgram::window_ = nullptr;

// Maps the control's screen rectangle into its parent's client coordinates. The RECT is passed as
// its two corner POINTs so that both are mapped in one call.
RECT rectInParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// The window must be 485 by 316 pixels and centred by integer halving. On a 1024-pixel-wide
// screen, for example, left is (1024 - 485) / 2 = 269.
TEST_F(RunningProgram, WindowHasItsCaptionSizeCentringAndFixedFrame) {
    EXPECT_EQ(windowText(window_), "Vexa 主题修改器-Quibrel！");
    RECT r;
    GetWindowRect(window_, &r);
    EXPECT_EQ(r.right - r.left, 485);
    EXPECT_EQ(r.bottom - r.top, 316);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 485) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 316) / 2);

    // The frame has a caption and a system menu, but no minimize or maximize box and no sizing
    // border. It is a top-level window, not a child.
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD));
    // The window is neither topmost nor owned by another window.
    EXPECT_FALSE(GetWindowLongPtrA(window_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(window_, GW_OWNER), nullptr);
}

TEST_F(RunningProgram, ControlsHaveTheirKindParentVisibilityAndText) {
    struct Expected {
        ControlId id;
        const char* name;
        const char* cls;
        bool onPicture;
        bool visible;
        const char* text;
        bool tabStop;
    };
    // onPicture means the control's parent is the banner picture rather than the main window. The
    // progress bar and the copy caption start hidden, and only the two edits and three buttons are
    // tab stops.
    const Expected table[] = {
        {bannerPicture, "bannerPicture", "ThemePatcherPicture", false, true, "", false},
        {pathLabel, "pathLabel", "ThemePatcherLabel", true, true, "WarIII路径：", false},
        {gameFolderEdit, "gameFolderEdit", "Edit", true, true, "", true},
        {browseButton, "browseButton", "Button", true, true, "浏览", true},
        {progressBar, "progressBar", "msctls_progress32", true, false, "", false},
        {copyCaption, "copyCaption", "ThemePatcherLabel", true, false, "War3Patch.mpq", false},
        {creditLabel, "creditLabel", "ThemePatcherLabel", true, true, "Produced By:Kelmo", false},
        {startButton, "startButton", "Button", false, true, "开始修改", true},
        {restoreButton, "restoreButton", "Button", false, true, "还原", true},
        {logBox, "logBox", "Edit", false, true, "", true},
    };
    HWND picture = run_->control(bannerPicture);
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        HWND c = run_->control(e.id);
        ASSERT_NE(c, nullptr);
        // Window class names are matched without regard to case, so "Edit" and "EDIT" both pass.
        EXPECT_STRCASEEQ(classOf(c).c_str(), e.cls);
        EXPECT_EQ(GetParent(c), e.onPicture ? picture : window_);
        EXPECT_EQ(IsWindowVisible(c) != 0, e.visible);
        EXPECT_EQ(windowText(c), e.text);
        LONG_PTR style = GetWindowLongPtrA(c, GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, e.tabStop);
        EXPECT_FALSE(style & WS_DISABLED);
    }
}

// Where the layout puts the controls, as rules rather than coordinates: each lies wholly in
// its parent's client area (the banner's in the banner, the banner in the window's), so
// nothing is cut off; and apart from the banner, which the labels and buttons of its rows sit
// on, no two controls overlap, hidden ones included, but the copy caption, which a copy
// shows over the progress bar.
TEST_F(RunningProgram, ControlsLieInsideTheWindowAndOnlyTheCopyCaptionOverlapsAnother) {
    struct Control {
        ControlId id;
        const char* name;
        RECT inWindow;
    };
    Control all[] = {{bannerPicture, "bannerPicture", {}},   {pathLabel, "pathLabel", {}},
                     {gameFolderEdit, "gameFolderEdit", {}}, {browseButton, "browseButton", {}},
                     {progressBar, "progressBar", {}},       {copyCaption, "copyCaption", {}},
                     {creditLabel, "creditLabel", {}},       {startButton, "startButton", {}},
                     {restoreButton, "restoreButton", {}},   {logBox, "logBox", {}}};
    for (Control& c : all) {
        SCOPED_TRACE(c.name);
        HWND hwnd = run_->control(c.id);
        ASSERT_NE(hwnd, nullptr);
        // The control's rectangle is intersected with its parent's client area. The intersection
        // equals the rectangle only when the control lies wholly inside.
        RECT r = rectInParent(hwnd), parentArea, inside;
        GetClientRect(GetParent(hwnd), &parentArea);
        EXPECT_FALSE(IsRectEmpty(&r));
        ASSERT_TRUE(IntersectRect(&inside, &r, &parentArea));
        EXPECT_TRUE(EqualRect(&inside, &r)) << "reaches out of its parent's client area";
        // A second rectangle, in main-window coordinates, lets controls with different parents be
        // compared for overlap.
        GetWindowRect(hwnd, &c.inWindow);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&c.inWindow), 2);
    }
    for (const Control& a : all) {
        for (const Control& b : all) {
            // Each pair is visited once, with the lower id as `a`. Pairs whose `a` is the banner
            // are skipped, because the banner's children sit on it.
            if (a.id >= b.id || a.id == bannerPicture) continue;
            RECT overlap;
            const bool overlaps = IntersectRect(&overlap, &a.inWindow, &b.inWindow);
            // Only the progress bar and the copy caption may overlap, since a copy shows the
            // caption over the bar.
            const bool captionOverBar = a.id == progressBar && b.id == copyCaption;
            EXPECT_EQ(overlaps, captionOverBar) << a.name << " and " << b.name;
        }
    }
}

TEST_F(RunningProgram, ControlDetailsFollowTheirRoles) {
    // The folder box is read-only and scrolls sideways. It is single-line, and it hides its
    // selection when it loses focus.
    LONG_PTR folderStyle = GetWindowLongPtrA(run_->control(gameFolderEdit), GWL_STYLE);
    EXPECT_TRUE(folderStyle & ES_READONLY);
    EXPECT_TRUE(folderStyle & ES_AUTOHSCROLL) << "a long folder scrolls sideways";
    EXPECT_FALSE(folderStyle & (ES_MULTILINE | ES_NOHIDESEL));

    HWND log = run_->control(logBox);
    LONG_PTR logStyle = GetWindowLongPtrA(log, GWL_STYLE);
    // The log box needs all five bits at once: multiline, both scroll bars, horizontal auto-scroll
    // and Enter as a new line. It stays editable.
    EXPECT_EQ(logStyle & (ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN),
              ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN)
        << "several lines, both scroll bars, no wrapping";
    EXPECT_FALSE(logStyle & (ES_READONLY | ES_NOHIDESEL));
    // The default limit (30000 characters under Wine) would drop the lines of a second run.
    EXPECT_GE(static_cast<DWORD>(SendMessageA(log, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
    for (ControlId box : {gameFolderEdit, logBox}) {
        EXPECT_TRUE(GetWindowLongPtrA(run_->control(box), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    }

    // Each button is a plain push button with its text centred both ways, and it draws text rather
    // than a bitmap or an icon.
    for (ControlId button : {startButton, restoreButton, browseButton}) {
        LONG_PTR style = GetWindowLongPtrA(run_->control(button), GWL_STYLE);
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
        EXPECT_EQ(style & (BS_CENTER | BS_VCENTER), BS_CENTER | BS_VCENTER);
        EXPECT_FALSE(style & (BS_BITMAP | BS_ICON));
    }

    // The progress bar is segmented, horizontal, and has a static edge. PBM_GETRANGE returns the
    // low end (0) when given TRUE and the high end (100) when given FALSE, and the position starts
    // at 0.
    HWND bar = run_->control(progressBar);
    EXPECT_FALSE(GetWindowLongPtrA(bar, GWL_STYLE) & (PBS_SMOOTH | PBS_VERTICAL));
    EXPECT_TRUE(GetWindowLongPtrA(bar, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
}

TEST_F(RunningProgram, ControlsAreStackedTopmostFirstPerParent) {
    // GW_CHILD returns the topmost child, and GW_HWNDNEXT walks down the Z order. The lists
    // therefore run from the top of each parent's stack to the bottom.
    auto stacking = [](HWND parent) {
        std::vector<int> ids;
        for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            ids.push_back(GetDlgCtrlID(c));
        }
        return ids;
    };
    EXPECT_THAT(stacking(window_),
                testing::ElementsAre(restoreButton, logBox, startButton, bannerPicture));
    EXPECT_THAT(stacking(run_->control(bannerPicture)),
                testing::ElementsAre(creditLabel, copyCaption, progressBar, browseButton, pathLabel,
                                     gameFolderEdit));
}

TEST_F(RunningProgram, TabVisitsTheFiveFocusableControlsAndLeavesTheLogBoxWithoutATab) {
    HWND log = run_->control(logBox);
    // Six entries make five Tab presses. The last press wraps from the log box back to the folder
    // box.
    const ControlId order[] = {gameFolderEdit, browseButton, startButton,
                               restoreButton,  logBox,       gameFolderEdit};
    ASSERT_EQ(run_->focus(), run_->control(order[0])) << "the first control has the focus at start";
    for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
        run_->pressKey(run_->focus(), VK_TAB);
        HWND expected = run_->control(order[i]);
        // The key is posted, not sent, so the focus is polled for up to about two seconds before
        // the step is checked.
        for (int tries = 0; tries < 100 && run_->focus() != expected; ++tries) Sleep(20);
        EXPECT_EQ(run_->focus(), expected) << "step " << i;
    }
    // Tab moved the focus out of the log box without typing a tab character into it.
    EXPECT_EQ(windowText(log), "");
}

TEST_F(RunningProgram, GameFolderBoxRefusesTypingDeletingAndPastingButCopies) {
    HWND box = run_->control(gameFolderEdit);
    // Only the program may fill it; a test may, to have something to refuse changes to.
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\游戏"));
    // Selects everything and copies it. The typing, Delete, clear, cut and paste that follow must
    // all leave the text as it was.
    SendMessageA(box, EM_SETSEL, 0, -1);
    SendMessageA(box, WM_COPY, 0, 0);
    SendMessageA(box, WM_CHAR, 'x', 1);
    SendMessageA(box, WM_KEYDOWN, VK_DELETE, 1);
    SendMessageA(box, WM_CLEAR, 0, 0);
    SendMessageA(box, WM_CUT, 0, 0);
    SendMessageA(box, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(box), "C:\\游戏");

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    // The text is read from the clipboard while its memory is locked, and the lock is released
    // only when data was present.
    Text copied = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : "";
    if (data != nullptr) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied, "C:\\游戏");
}

TEST(Program, EscFromTheLogBoxClosesSavesAndExitsWithZero) {
    ProgramRun run("esc");
    // A settings file with a path is written in advance, so the test can check that closing keeps
    // the path.
    ASSERT_TRUE(test_support::writeFile(run.settingsPath(), "[Path]\r\nPath=D:\\War3\r\n"));
    ASSERT_TRUE(run.start());
    ASSERT_NE(run.waitForWindow(), nullptr);
    HWND log = run.control(logBox);
    // Text is put in the log box first, so Esc is shown to close the program even when the log is
    // not empty.
    SendMessageA(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    run.pressKey(log, VK_ESCAPE);
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_THAT(test_support::readFile(run.settingsPath()), testing::HasSubstr("Path=D:\\War3"));
}

TEST(Program, SettingsStayInTheRunFolderWhenStartedFromAnotherWorkingFolder) {
    ProgramRun run("shortcut");
    const test_support::TempFolder elsewhereFolder{"elsewhere"};
    const Text& elsewhere = elsewhereFolder.path();
    // Started with another working folder, as a shortcut might start it. The settings must still
    // go beside the program, and nothing may be written in the working folder.
    ASSERT_TRUE(run.start(elsewhere));
    ASSERT_NE(run.waitForWindow(), nullptr);
    EXPECT_EQ(run.close(), 0u);
    EXPECT_TRUE(pathExists(run.settingsPath()));
    EXPECT_FALSE(pathExists(joinTexts(elsewhere, "\\KelmoCon.inf")));
    deleteFolderTree(elsewhere);
}

// What the report reads, in this and other code pages, is the locale test's
// (OtherSystemLanguage.FatalReportReadsAsIntended); here, when it comes and what follows.
TEST(Program, WithoutSkinDllTheFatalReportComesBeforeTheWindowIsShown) {
    ProgramRun run("noskin", /*withSkin=*/false);
    ASSERT_TRUE(run.start());
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no error box";
    HWND window = findTopLevel(run.id(), "ThemePatcherWindow");
    // Passes whether the window was never created or was created but kept hidden.
    EXPECT_TRUE(window == nullptr || !IsWindowVisible(window)) << "the window was shown";

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // 0xFFFFFFFF is -1 read as an unsigned DWORD exit code.
    EXPECT_EQ(run.waitForExit(), 0xFFFFFFFFu);
    EXPECT_FALSE(pathExists(run.settingsPath())) << "a fatal end saves nothing";
}

// The skin library takes an ANSI path: a run folder the code page cannot spell (Korean
// under 936) is given by its short form where the volume has one, else as the bare name,
// which the working folder resolves.
TEST(SkinPath, SpelledWholeOrShortOrByNameAlone) {
    const test_support::TempFolder scratchFolder{"skin"};
    const Text& scratch = scratchFolder.path();
    // Three folders are made: one whose name code page 936 can spell, one it cannot, and one it
    // cannot that also holds skin.dat.
    const std::wstring spelled = wideFromSystemText(scratch) + L"\\主题补丁";
    const std::wstring unspelled = wideFromSystemText(scratch) + L"\\테마";
    const std::wstring withSkin = wideFromSystemText(scratch) + L"\\테마 스킨";
    for (const std::wstring& folder : {spelled, unspelled, withSkin}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    const std::wstring skin = withSkin + L"\\skin.dat";
    ASSERT_TRUE(test_support::writeFile(skin, ""));

    EXPECT_EQ(skinPathIn(spelled), joinTexts(scratch, "\\主题补丁\\skin.dat"));
    const std::wstring missing = wideFromSystemText(scratch) + L"\\없음";
    // A folder that does not exist has no short form either, so the bare name is returned.
    EXPECT_EQ(skinPathIn(missing), "skin.dat");
    struct Case {
        std::wstring folder;
        std::wstring shortForm;  // what the ANSI path must name
    };
    for (const Case& c : {Case{unspelled, shortPathOf(unspelled) + L"\\skin.dat"},
                          Case{withSkin, shortPathOf(skin)}}) {
        const Text path = skinPathIn(c.folder);
        // On a volume without short names, the bare name is all that skinPathIn can give, so this
        // check is skipped.
        if (path == "skin.dat") continue;  // a volume without short names
        EXPECT_EQ(wideFromSystemText(path), c.shortForm);
        // Only the folder without the file lacks it.
        EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES,
                  c.folder == unspelled);
    }
    test_support::removeTree(scratch);
}
