#pragma once

#include "toolkit/text.h"

// The running log of the window's output box. Every text lands at the end of what the
// box holds; nothing is ever removed. Step lines arrive in two appends: the line
// without its end first, then the result suffix once the step's outcome is known.
class ActivityLog {
  public:
    virtual ~ActivityLog() = default;
    virtual void append(const Text& text) = 0;
};
