#pragma once
// A copy display that records what the copy does with it, in the timeline a BoxWatcher
// also writes the message boxes it saw into.

#include <string>

#include "backup/copy_display.h"
#include "testing/timeline.h"

namespace test_support {

// The copy display's part of `Display` (CopyDisplay, or an interface built on it such as
// the window's), written down as events.
template <class Display>
class RecordsCopyDisplay : public Display {
  public:
    explicit RecordsCopyDisplay(Timeline& timeline) : timeline_(timeline) {}

    void setCopyLabelText(const Text& text) override { timeline_.add("label text: " + text); }
    void showCopyLabel(bool shown) override {
        timeline_.add(shown ? "label shown" : "label hidden");
    }
    void showProgressBar(bool shown) override { timeline_.add(shown ? "bar shown" : "bar hidden"); }
    void setProgressPosition(int position) override {
        timeline_.add("bar " + std::to_string(position));
    }

  protected:
    Timeline& timeline_;
};

using RecordingDisplay = RecordsCopyDisplay<CopyDisplay>;

}  // namespace test_support
