#pragma once

#include "toolkit/language.h"
#include "toolkit/text.h"

// The running log of the window's output box. Every text lands at the end of what the
// box holds; nothing is ever removed. Step lines arrive in two appends: the line
// without its end first, then the result suffix once the step's outcome is known.
class ActivityLog {
  public:
    virtual ~ActivityLog() = default;
    virtual void append(const Text& text) = 0;
    // A text the log may show again in another language, if the language changes. A log
    // that keeps only what it was shown takes it in the current language.
    virtual void appendLocal(const LocalText& text) { append(text(currentLanguage())); }
};
