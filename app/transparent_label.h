#pragma once

#include <windows.h>

// A label that shows only its text over whatever lies beneath it: its parent's picture
// and the shown siblings below it (the progress bar beneath the copy caption). It
// redraws at once when its text changes, and clicks fall through it. WM_GETFONT answers
// the font of its look.
extern const char kTransparentLabelClass[];

// How a label draws its text. The creation parameter of a label points to one, which
// must outlive the label.
struct LabelLook {
    COLORREF colour;
    HFONT font;
    UINT format;  // DrawText flags
};

// Registers the label's window class.
bool registerTransparentLabelClass(HINSTANCE instance);
