// The main window inside the test process: the activity log, the operations the
// commands use, and the keyboard rules, with the click and close events recorded.
#include <windows.h>
// The common controls header needs the types declared above.
#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "testing/window_text.h"

namespace {

void processMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void setShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

void pressKey(HWND target, WPARAM key) {
    UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    processMessages();
}

class ShownWindow : public testing::Test {
  protected:
    void SetUp() override {
        MainWindowEvents events;
        events.startClicked = [this](WindowControls&) { clicks.push_back(startButton); };
        events.restoreClicked = [this](WindowControls&) { clicks.push_back(restoreButton); };
        events.browseClicked = [this](WindowControls&) { clicks.push_back(browseButton); };
        window = std::make_unique<MainWindow>(events);
        ASSERT_TRUE(window->create());
        window->show();
        SetForegroundWindow(window->handle());
        processMessages();
    }
    void TearDown() override {
        window.reset();
        setShift(false);
        processMessages();
    }
    HWND log() const { return window->control(logBox); }

    std::unique_ptr<MainWindow> window;
    std::vector<int> clicks;
};

// The pixels a window paints into a memory canvas through WM_PRINTCLIENT, row by row,
// from the client point `origin` on.
std::vector<COLORREF> printed(HWND window, POINT origin, SIZE size) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, size.cx, size.cy);
    HGDIOBJ old = SelectObject(dc, canvas);
    SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) pixels.push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

int countEqual(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    int equal = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) equal += a[i] == b[i];
    return equal;
}

// The pixels of a window as they stand on the screen, frame and scroll bars included.
std::vector<COLORREF> onScreen(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    HDC screen = GetWindowDC(window);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, canvas);
    BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(window, screen);
    return pixels;
}

}  // namespace

// Icons, class brushes and fonts are handles of the window's own process: asked here.
TEST_F(ShownWindow, HasTheProgramIconButtonFaceBackgroundAndTheDefaultGuiFont) {
    HWND w = window->handle();
    EXPECT_NE(SendMessageA(w, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(w, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    for (ControlId id :
         {gameFolderEdit, browseButton, progressBar, startButton, restoreButton, logBox}) {
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(window->control(id), WM_GETFONT, 0, 0)),
                  guiFont)
            << id;
    }
}

TEST_F(ShownWindow, AppendFollowsTypedTextWhereverTheCaretIs) {
    for (char c : std::string("ab")) SendMessageA(log(), WM_CHAR, static_cast<WPARAM>(c), 1);
    SendMessageA(log(), EM_SETSEL, 0, 0);
    window->append("地形修改开始...\r\n");
    SendMessageA(log(), EM_SETSEL, 1, 2);
    window->append(">>打开\"kelmo.mpq\"");
    // Typed while that line may not have reached the box yet: it still lands first.
    SendMessageA(log(), WM_CHAR, 'c', 1);
    window->append("->>成功!\r\n");
    EXPECT_EQ(test_support::windowText(log()),
              "ab地形修改开始...\r\n>>打开\"kelmo.mpq\"c->>成功!\r\n");
    EXPECT_FALSE(SendMessageA(log(), EM_CANUNDO, 0, 0)) << "an append cannot be undone";
}

TEST_F(ShownWindow, TwoLargeAppendsInARowBothLandWhole) {
    // Two full runs write about 40 KB, past the default limit of a multi-line box.
    Text first, second;
    while (byteLength(first) < 35000)
        first += ">>>解压文件\"TerrainArt\\Ashenvale\\Ashen_Grass.blp\"----->>成功!\r\n";
    while (byteLength(second) < 35000)
        second += ">>>写入文件\"ReplaceableTextures\\Cliff\\Cliff0.blp\"---->>失败!\r\n";
    window->append(first);
    window->append(second);
    Text shown = test_support::windowText(log());
    EXPECT_EQ(byteLength(shown), byteLength(first) + byteLength(second));
    EXPECT_TRUE(shown == first + second);
}

// What the log box has painted, and how much text it held at each paint: by itself on the
// screen, or off screen for the window to copy in.
struct PaintRecord {
    std::vector<int> lengths;
    static LRESULT CALLBACK proc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR self) {
        if (message == WM_PAINT || message == WM_PRINTCLIENT)
            reinterpret_cast<PaintRecord*>(self)->lengths.push_back(
                static_cast<int>(byteLength(test_support::windowText(box))));
        if (message == WM_NCDESTROY) RemoveWindowSubclass(box, proc, id);
        return DefSubclassProc(box, message, wParam, lParam);
    }
};

TEST_F(ShownWindow, PhaseLinePaintsTheLogBoxBeforeAppendReturnsAndTheBoxShowsItsEnd) {
    window->append("地形修改开始...\r\n");
    processMessages();
    window->append(">正在解压\"kelmo.mpq\"...\r\n");
    EXPECT_FALSE(GetUpdateRect(log(), nullptr, FALSE)) << "the log box still waits for a paint";
    EXPECT_EQ(test_support::windowText(log()), "地形修改开始...\r\n>正在解压\"kelmo.mpq\"...\r\n");
    Text many;
    for (int i = 0; i < 200; ++i) many += "line\r\n";
    window->append(many);
    int lines = static_cast<int>(SendMessageA(log(), EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(SendMessageA(log(), EM_GETFIRSTVISIBLELINE, 0, 0), lines - 20);
}

// A run dispatches no messages between its appends: the box must paint within them,
// often enough to show progress, yet not at each one (each costs milliseconds under Wine).
TEST_F(ShownWindow, StepLinesArePaintedAtLeastEveryQuarterSecondAndAtTheNextDispatch) {
    PaintRecord painted;
    SetWindowSubclass(log(), PaintRecord::proc, 1, reinterpret_cast<DWORD_PTR>(&painted));
    window->append(">正在替换文件到\"C:\\War3Patch.mpq\"...\r\n");
    ASSERT_FALSE(painted.lengths.empty());
    Text whole = ">正在替换文件到\"C:\\War3Patch.mpq\"...\r\n";
    EXPECT_EQ(painted.lengths.back(), byteLength(whole));

    const size_t paintsBefore = painted.lengths.size();
    const int steps = 40;
    for (int i = 0; i < steps; ++i) {
        window->append(">>>替换\"a.blp\" 到 C:\\War3Patch.mpq->\"b.blp\"---");
        window->append("->>成功!\r\n");
        whole += ">>>替换\"a.blp\" 到 C:\\War3Patch.mpq->\"b.blp\"---->>成功!\r\n";
    }
    EXPECT_LT(painted.lengths.size() - paintsBefore, static_cast<size_t>(steps))
        << "a paint for every append";

    Sleep(260);
    window->append(">>>正在重压缩\"C:\\War3Patch.mpq\"-----");
    whole += ">>>正在重压缩\"C:\\War3Patch.mpq\"-----";
    EXPECT_EQ(painted.lengths.back(), byteLength(whole)) << "not painted after a quarter second";

    // The last lines before a message box: shown once the thread dispatches again.
    window->append("->>成功!\r\n");
    whole += "->>成功!\r\n";
    processMessages();
    EXPECT_EQ(painted.lengths.back(), byteLength(whole));
    EXPECT_FALSE(GetUpdateRect(log(), nullptr, FALSE));
    EXPECT_TRUE(test_support::windowText(log()) == whole);
}

// The log box paints its landed text its own quick way; the screen must then hold exactly
// what the box draws when the system repaints all of it, scroll bars included: on the
// first lines, when the vertical bar comes into use, when a long line moves the
// horizontal one, and after a landing at the next dispatch.
TEST_F(ShownWindow, LandedTextLooksAsTheBoxDrawsItself) {
    Text many;
    for (int i = 0; i < 30; ++i) many += ">>>解压\"TerrainArt\\Ashen_Grass.blp\"---->>成功!\r\n";
    Text lots;
    for (int i = 0; i < 10; ++i) lots += many;
    const Text steps[] = {
        ">正在解压\"kelmo.mpq\"...\r\n",
        many + ">解压\"kelmo.mpq\"完成!\r\n",
        ">正在替换文件到\"" + Text(300, 'x') + "\"...\r\n",
        ">完成对\"War3Patch.mpq\"内部文件的替换!\r\n",
        // The vertical thumb at its smallest, then staying there at the bottom.
        lots + ">完成对\"War3Patch.mpq\"内部文件的替换!\r\n",
        ">正在解压\"kelmo.mpq\"...\r\n",
    };
    for (const Text& step : steps) {
        window->append(step);
        processMessages();
        const std::vector<COLORREF> landed = onScreen(log());
        RedrawWindow(log(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        const std::vector<COLORREF> redrawn = onScreen(log());
        ASSERT_EQ(landed.size(), redrawn.size());
        EXPECT_EQ(countEqual(landed, redrawn), static_cast<int>(redrawn.size()))
            << "after " << step.substr(0, 20);
    }
}

TEST_F(ShownWindow, OperationsSetReadShowAndLimit) {
    // Any folder Windows allows, also one the system's code page cannot spell.
    for (const wchar_t* folder : {L"D:\\游戏\\魔兽争霸III", L"D:\\게임\\워크래프트 III", L""}) {
        window->setGameFolder(folder);
        EXPECT_EQ(window->gameFolder(), folder);
    }

    HWND label = window->control(copyCaption);
    HWND bar = window->control(progressBar);
    window->showCopyLabel(true);
    window->showProgressBar(true);
    window->setCopyLabelText("备份 War3Patch.mpq & 其它");
    EXPECT_TRUE(IsWindowVisible(label));
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(test_support::windowText(label), "备份 War3Patch.mpq & 其它");
    window->showCopyLabel(false);
    window->showProgressBar(false);
    EXPECT_FALSE(IsWindowVisible(label));
    EXPECT_FALSE(IsWindowVisible(bar));

    struct Case {
        int written, shown;
    };
    const Case positions[] = {{INT_MIN, 0}, {-1, 0},    {0, 0},       {57, 57},
                              {100, 100},   {101, 100}, {40000, 100}, {INT_MAX, 100}};
    for (const Case& c : positions) {
        window->setProgressPosition(c.written);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), c.shown) << c.written;
    }

    window->focusBrowseButton();
    EXPECT_EQ(GetFocus(), window->control(browseButton));
}

TEST_F(ShownWindow, LabelsDrawOnlyTheirTextOverWhatLiesBeneath) {
    HWND picture = window->control(bannerPicture);
    window->showProgressBar(true);
    window->setProgressPosition(100);
    window->showCopyLabel(true);
    struct Case {
        ControlId label;
        const char* name;
        COLORREF colour;
    };
    const Case cases[] = {{pathLabel, "pathLabel", RGB(255, 255, 255)},
                          {copyCaption, "copyCaption", RGB(0, 0, 0)},
                          {creditLabel, "creditLabel", RGB(190, 190, 190)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND label = window->control(c.label);
        RECT r;
        GetClientRect(label, &r);
        SIZE size{r.right, r.bottom};
        POINT at{0, 0};
        MapWindowPoints(label, picture, &at, 1);
        const int area = size.cx * size.cy;

        // The banner beneath, and for the copy caption the full bar over it.
        std::vector<COLORREF> beneath = printed(picture, at, size);
        if (c.label == copyCaption) {
            HWND bar = window->control(progressBar);
            POINT inBar = at;
            MapWindowPoints(picture, bar, &inBar, 1);
            std::vector<COLORREF> barPixels = printed(bar, inBar, size);
            RECT barRect;
            GetClientRect(bar, &barRect);
            for (int y = 0; y < size.cy; ++y) {
                for (int x = 0; x < size.cx; ++x) {
                    POINT p{inBar.x + x, inBar.y + y};
                    if (PtInRect(&barRect, p))
                        beneath[y * size.cx + x] = barPixels[y * size.cx + x];
                }
            }
        }
        std::vector<COLORREF> drawn = printed(label, POINT{0, 0}, size);
        int same = countEqual(drawn, beneath);
        EXPECT_GT(same, area / 2) << "the label hides what lies beneath it";
        EXPECT_LT(same, area) << "no text drawn";
        int inColour = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            inColour += drawn[i] == c.colour && beneath[i] != c.colour;
        EXPECT_GT(inColour, 0) << "no pixel in the label's text colour";
    }
}

TEST_F(ShownWindow, TabAndShiftTabCycleAndNothingIsTyped) {
    const ControlId order[] = {gameFolderEdit, browseButton, startButton, restoreButton, logBox};
    const int count = 5;
    SetFocus(window->control(order[0]));
    for (int i = 1; i <= count; ++i) {
        pressKey(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), window->control(order[i % count])) << "Tab step " << i;
    }
    setShift(true);
    for (int i = 1; i <= count; ++i) {
        pressKey(GetFocus(), VK_TAB);
        EXPECT_EQ(GetFocus(), window->control(order[(count - i) % count]))
            << "Shift+Tab step " << i;
    }
    setShift(false);
    EXPECT_EQ(test_support::windowText(log()), "");
    EXPECT_EQ(test_support::windowText(window->control(gameFolderEdit)), "");
}

TEST_F(ShownWindow, EnterAndF1DoNothingWhileSpaceClicksTheFocusedButton) {
    for (ControlId id : {gameFolderEdit, browseButton, startButton, restoreButton}) {
        SetFocus(window->control(id));
        pressKey(GetFocus(), VK_RETURN);
        pressKey(GetFocus(), VK_F1);
        EXPECT_EQ(GetFocus(), window->control(id)) << id;
    }
    EXPECT_THAT(clicks, testing::IsEmpty());
    EXPECT_TRUE(IsWindow(window->handle()));

    // Enter in the log box starts a new line.
    SetFocus(log());
    pressKey(log(), VK_RETURN);
    EXPECT_EQ(test_support::windowText(log()), "\r\n");

    for (ControlId id : {startButton, restoreButton, browseButton}) {
        SetFocus(window->control(id));
        pressKey(GetFocus(), VK_SPACE);
    }
    EXPECT_THAT(clicks, testing::ElementsAre(startButton, restoreButton, browseButton));
}

TEST(MainWindowClose, EscFromEveryFocusableControlClosesAfterReadingTheFolder) {
    for (ControlId id : {gameFolderEdit, browseButton, startButton, restoreButton, logBox}) {
        SCOPED_TRACE(id);
        std::vector<std::wstring> folderAtClose;
        bool destroyed = false;
        MainWindowEvents events;
        events.destroying = [&](WindowControls& w) { folderAtClose.push_back(w.gameFolder()); };
        events.destroyed = [&] { destroyed = true; };
        MainWindow window(events);
        ASSERT_TRUE(window.create());
        window.show();
        window.setGameFolder(L"C:\\魔兽");
        SetFocus(window.control(id));
        pressKey(window.control(id), VK_ESCAPE);
        EXPECT_TRUE(destroyed);
        EXPECT_THAT(folderAtClose, testing::ElementsAre(L"C:\\魔兽"));
    }
}

TEST(MainWindowClose, OperationsAfterTheCloseTouchNothing) {
    MainWindow window{MainWindowEvents()};
    ASSERT_TRUE(window.create());
    HWND log = window.control(logBox);
    EXPECT_TRUE(window.isOpen());
    // Appends that have not reached the box yet are dropped with it.
    window.append("地形修改开始...\r\n");
    window.append(">>打开\"kelmo.mpq\"");
    DestroyWindow(window.handle());
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(IsWindow(log));
    window.append("after the close\r\n");
    window.setGameFolder(L"C:\\x");
    window.setCopyLabelText("x");
    window.showCopyLabel(true);
    window.showProgressBar(true);
    window.setProgressPosition(50);
    window.focusBrowseButton();
    EXPECT_EQ(window.gameFolder(), L"");
    EXPECT_EQ(window.control(logBox), nullptr);
}
