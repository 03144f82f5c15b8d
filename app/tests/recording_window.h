#pragma once
// A stand-in for the main window that records what a command does with it, in order,
// together with the message boxes a BoxWatcher saw, so a test can compare one timeline.

#include <windows.h>

#include <string>
#include <vector>

#include "app/window_controls.h"
#include "backup/tests/recording_display.h"
#include "testing/timeline.h"
#include "toolkit/wide_paths.h"

namespace test_support {

// Log appends are kept apart: a full run writes about 180 of them.
class RecordingWindow : public RecordsCopyDisplay<WindowControls> {
  public:
    // `folder` in the system's code page, as the tests build their paths.
    RecordingWindow(Timeline& timeline, const Text& folder)
        : RecordsCopyDisplay(timeline), folder_(wideFromSystemText(folder)) {}

    void append(const Text& text) override { appends.push_back(text); }
    bool isOpen() const override { return open; }
    std::wstring gameFolder() const override { return folder_; }
    void setGameFolder(const std::wstring& folder) override {
        folder_ = folder;
        timeline_.add("folder: " + systemTextFromWide(folder));
    }
    void focusBrowseButton() override { timeline_.add("focus browseButton"); }
    void closeWindow() override { timeline_.add("close"); }

    Text whole() const {
        Text all;
        for (const Text& text : appends) all += text;
        return all;
    }

    bool open = true;
    std::vector<Text> appends;

  private:
    std::wstring folder_;
};

}  // namespace test_support
