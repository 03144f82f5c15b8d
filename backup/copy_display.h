#pragma once

#include "toolkit/text.h"

// Where a copy shows itself while it runs: a caption over a progress bar. Whoever starts
// a copy job supplies it; the copy only ever shows, hides and moves these two.
class CopyDisplay {
  public:
    virtual ~CopyDisplay() = default;

    // The caption, drawn over the bar.
    virtual void setCopyLabelText(const Text& text) = 0;
    virtual void showCopyLabel(bool shown) = 0;

    // Positions are whole percentages of the bytes copied.
    virtual void showProgressBar(bool shown) = 0;
    virtual void setProgressPosition(int position) = 0;
};
