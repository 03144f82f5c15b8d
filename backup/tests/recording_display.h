#pragma once
// A copy display that records what the copy does with it, in the timeline a BoxWatcher
// also writes the message boxes it saw into.

#include <string>

#include "backup/copy_display.h"
#include "testing/timeline.h"

namespace backup_test {

class RecordingDisplay : public CopyDisplay {
  public:
    explicit RecordingDisplay(test_support::Timeline& timeline) : timeline_(timeline) {}

    void setCopyLabelText(const Text& text) override { timeline_.add("label text: " + text); }
    void showCopyLabel(bool shown) override {
        timeline_.add(shown ? "label shown" : "label hidden");
    }
    void showProgressBar(bool shown) override { timeline_.add(shown ? "bar shown" : "bar hidden"); }
    void setProgressPosition(int position) override {
        timeline_.add("bar " + std::to_string(position));
    }

  private:
    test_support::Timeline& timeline_;
};

}  // namespace backup_test
