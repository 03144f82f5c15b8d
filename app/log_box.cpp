#include "app/log_box.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "toolkit/wide_text.h"

namespace {

// While appends keep arriving, none waits longer than this to be shown (a phase line is
// shown at once); until then they only gather.
const DWORD kShowWithinMs = 200;
// Posted to the box: land the appends still gathered.
const UINT kLandMessage = WM_APP + 1;

// The scroll bars of the box, as the box last set them, and where the system puts their
// parts for that.
struct ScrollBarState {
    SCROLLINFO bars[2];  // SB_HORZ, SB_VERT
    SCROLLBARINFO layouts[2];
};

ScrollBarState scrollBarState(HWND box) {
    ScrollBarState state{};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO& info = state.bars[bar];
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        if (!GetScrollInfo(box, bar, &info)) info.fMask = 0;
        SCROLLBARINFO& layout = state.layouts[bar];
        layout.cbSize = sizeof layout;
        if (!GetScrollBarInfo(box, bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL, &layout)) {
            layout.cbSize = 0;
        }
    }
    return state;
}

// Whether a bar is drawn the same for both: the same place, arrows, thumb and states.
bool sameLayout(const SCROLLBARINFO& a, const SCROLLBARINFO& b) {
    return a.cbSize != 0 && b.cbSize != 0 && EqualRect(&a.rcScrollBar, &b.rcScrollBar) &&
           a.dxyLineButton == b.dxyLineButton && a.xyThumbTop == b.xyThumbTop &&
           a.xyThumbBottom == b.xyThumbBottom &&
           std::equal(std::begin(a.rgstate), std::end(a.rgstate), std::begin(b.rgstate));
}

bool sameScrollBar(const SCROLLINFO& a, const SCROLLINFO& b) {
    return a.fMask == b.fMask && a.nMin == b.nMin && a.nMax == b.nMax && a.nPage == b.nPage &&
           a.nPos == b.nPos;
}

// Whether a bar has anything to scroll; one that has not is drawn disabled, with no thumb,
// whatever its range and page.
bool scrolls(const SCROLLINFO& info) {
    return info.nMax - info.nMin + 1 > static_cast<int>(info.nPage);
}

// The box changed its scroll bars while marked hidden, so they were not drawn. Each one
// that changed is set back to its old state unseen and then to the new one with a redraw:
// the system draws it exactly as the box's own update would have, and draws only it.
void redrawChangedScrollBars(HWND box, const ScrollBarState& before) {
    const ScrollBarState after = scrollBarState(box);
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO old = before.bars[bar];
        SCROLLINFO now = after.bars[bar];
        if (old.fMask == 0 || now.fMask == 0 || sameScrollBar(old, now)) continue;
        // Each redraw costs milliseconds under Wine, so none for a bar that looks the same:
        // disabled before and after, or with its thumb where it was (a long log keeps it
        // at its smallest, at the bottom).
        if (!scrolls(old) && !scrolls(now)) continue;
        if (sameLayout(before.layouts[bar], after.layouts[bar])) continue;
        old.fMask = now.fMask = SIF_PAGE | SIF_POS | SIF_RANGE | SIF_DISABLENOSCROLL;
        SetScrollInfo(box, bar, &old, FALSE);
        SetScrollInfo(box, bar, &now, TRUE);
    }
}

// Paints the box's whole client area now, drawn off screen and copied in one piece: under
// Wine, the box painting itself straight onto the screen costs several times as much.
// False when that could not be done.
bool paintOffScreen(HWND box) {
    RECT client;
    if (!GetClientRect(box, &client) || client.right <= 0 || client.bottom <= 0) return false;
    HDC screen = GetDC(box);
    if (screen == nullptr) return false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const bool painted = memory != nullptr && picture != nullptr;
    if (painted) {
        HGDIOBJ previous = SelectObject(memory, picture);
        SendMessageW(box, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
        SendMessageW(box, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        // The system draws the caret over the text; copying over it would put it out of
        // step with its blinking.
        const bool caretHidden = HideCaret(box) != FALSE;
        BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        if (caretHidden) ShowCaret(box);
        SelectObject(memory, previous);
        ValidateRect(box, nullptr);
    }
    if (picture != nullptr) DeleteObject(picture);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(box, screen);
    return painted;
}

void paint(HWND box) {
    if (paintOffScreen(box)) return;
    // Out of resources: the box paints itself.
    InvalidateRect(box, nullptr, TRUE);
    UpdateWindow(box);
}

}  // namespace

void LogBox::attach(HWND box) {
    box_ = box;
    pending_.clear();
    landingPosted_ = false;
    // The default limit of a multi-line box (30000 characters under Wine) would silently
    // drop the lines of a second run; the log must take every append.
    SendMessageA(box, EM_SETLIMITTEXT, 0, 0);
}

void LogBox::append(const Text& text) {
    if (box_ == nullptr || text.empty()) return;
    const DWORD now = GetTickCount();
    if (pending_.empty()) pendingSince_ = now;
    pending_ += text;
    const bool phaseLine = text[0] == '>' && (text.size() < 2 || text[1] != '>');
    if (phaseLine || now - pendingSince_ >= kShowWithinMs) {
        // A long step may follow and dispatch nothing: landing paints the box at once.
        land();
    } else if (!landingPosted_) {
        // Whatever is left lands as soon as the thread dispatches again: the pause at a
        // run's start, the closing box at its end.
        landingPosted_ = PostMessageA(box_, kLandMessage, 0, 0) != 0;
    }
}

void LogBox::replaceAll(const Text& text) {
    pending_.clear();
    HWND box = box_;
    if (box == nullptr) return;
    const std::wstring wide = wideFromText(text);
    SetWindowTextW(box, wide.c_str());
    const int end = GetWindowTextLengthW(box);
    SendMessageW(box, EM_SETSEL, end, end);
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
}

bool LogBox::takeMessage(UINT message) {
    switch (message) {
        case WM_NCDESTROY:
            // What has not landed goes with the box.
            pending_.clear();
            box_ = nullptr;
            return false;
        case WM_DESTROY:
            return false;
        case kLandMessage:
            landingPosted_ = false;
            land();
            return true;
        default:
            land();
            return false;
    }
}

void LogBox::land() {
    if (pending_.empty()) return;
    // Taken first: the messages below come back through takeMessage.
    Text text;
    text.swap(pending_);
    HWND box = box_;
    if (box == nullptr) return;
    const std::wstring wide = wideFromText(text);
    // Under Wine a shown box redraws its scroll bars several times within one insert, and
    // every redraw costs milliseconds. Marked hidden for the insert, the box only takes the
    // text; it is then shown again and painted once, below.
    const LONG style = GetWindowLongW(box, GWL_STYLE);
    const bool shown = (style & WS_VISIBLE) != 0;
    const ScrollBarState before = scrollBarState(box);
    if (shown) SetWindowLongW(box, GWL_STYLE, style & ~WS_VISIBLE);
    const int end = GetWindowTextLengthW(box);
    SendMessageW(box, EM_SETSEL, end, end);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    // After the insert, not before: scrolling twice costs twice under Wine.
    SendMessageA(box, EM_SCROLLCARET, 0, 0);
    if (!shown) return;
    SetWindowLongW(box, GWL_STYLE, GetWindowLongW(box, GWL_STYLE) | WS_VISIBLE);
    redrawChangedScrollBars(box, before);
    paint(box);
}
