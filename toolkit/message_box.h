#pragma once

#include <windows.h>

#include "toolkit/text.h"

// The program's message box: no owner window, one OK button, the icon flag (0 none,
// MB_ICONERROR 16, MB_ICONINFORMATION 64) and task-modal, so every top-level window of
// the thread stays disabled until the user closes it. An empty title reads "信息：", in
// the current language. Returns once the box is closed; the answer carries nothing.
void showMessage(const Text& text, UINT iconFlag, const Text& title = Text());

// The same box with Yes and No instead of OK, No the default button when `defaultNo`.
// True when the user answered Yes; closing it otherwise counts as No.
bool askYesNo(const Text& text, UINT iconFlag, const Text& title, bool defaultNo);
