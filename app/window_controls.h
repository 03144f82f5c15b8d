#pragma once

#include "engine/activity_log.h"
#include "toolkit/text.h"

// What the commands of the program may do with the main window: log, read and set
// the game folder box, and drive the copy progress display. Once the window has been
// destroyed every operation does nothing (reads give the empty text), so a command that
// goes on after the close never writes to a destroyed control.
class WindowControls : public ActivityLog {
  public:
    // True from creation until the window has been destroyed.
    virtual bool isOpen() const = 0;

    // 编辑框1, the game folder.
    virtual Text gameFolder() const = 0;
    virtual void setGameFolder(const Text& folder) = 0;

    // 透明标签3, drawn over the progress bar while a copy runs.
    virtual void setCopyLabelText(const Text& text) = 0;
    virtual void showCopyLabel(bool shown) = 0;

    // 进度条1; positions are limited to 0..32767 and then to the bar's range 0..100.
    virtual void showProgressBar(bool shown) = 0;
    virtual void setProgressPosition(int position) = 0;

    // Gives 按钮3 ("浏览") the keyboard focus.
    virtual void focusBrowseButton() = 0;
};
