#pragma once

#include <windows.h>

#include "toolkit/text.h"

// The activity log's box: a multi-line edit box, made by its window with the styles below,
// and this object, which puts the appended text into it. Under Wine every insert into a
// shown box costs milliseconds whatever its size, and so does every redraw of its scroll
// bars: appends gather here and land in one insert, made while the box is marked hidden,
// and the box is then painted once, off screen. Anything that reads or edits the box lands
// them first, so the box never looks different from appending each one at once.
//
// The box keeps the procedure its window puts under it; that procedure hands each of the
// box's messages to takeMessage before the box's own procedure sees it.
class LogBox {
  public:
    // Beside WS_CHILD: several lines, both scroll bars, no wrapping, Enter types a new line.
    static const DWORD kStyle = WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_LEFT | ES_MULTILINE |
                                ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN;
    static const DWORD kExStyle = WS_EX_CLIENTEDGE;

    LogBox() = default;
    LogBox(const LogBox&) = delete;
    LogBox& operator=(const LogBox&) = delete;

    // Takes a newly made box. Nothing an earlier box was still owed lands in it.
    void attach(HWND box);

    // The text lands at the end of whatever the box holds, never undoable. The box shows it
    // at once for a phase line (one ">"); otherwise at the first append a fifth of a second
    // later, or when the thread next dispatches messages. Without a box, nothing.
    void append(const Text& text);

    // The box holds `text` and nothing else from now on, caret at its end, in view; what
    // was still gathered is dropped (it is in `text`, said again).
    void replaceAll(const Text& text);

    // One of the box's messages, before the box's own procedure: the gathered appends land
    // first, whatever the message reads or changes. True when it was the log box's own
    // message and is done with; the box's own procedure must not see it.
    bool takeMessage(UINT message);

  private:
    // Puts the gathered appends at the end of the box, caret after them, in view.
    void land();

    HWND box_ = nullptr;
    Text pending_;            // appended, not yet in the box
    DWORD pendingSince_ = 0;  // tick count of the oldest append still gathered
    bool landingPosted_ = false;
};
