#pragma once

#include <string>

#include "backup/copy_display.h"
#include "engine/activity_log.h"
#include "toolkit/text.h"

// What the commands of the program may do with the main window: log (the engine's
// activity log), read and set the game folder box, and drive the copy progress display
// (backup's copy display: copyCaption over progressBar). Once the window has been destroyed
// every operation does nothing (reads give the empty text), so a command that goes on
// after the close never writes to a destroyed control.
class WindowControls : public ActivityLog, public CopyDisplay {
  public:
    // True from creation until the window has been destroyed.
    virtual bool isOpen() const = 0;

    // gameFolderEdit, the game folder: a path, so in UTF-16 as the file system names it.
    virtual std::wstring gameFolder() const = 0;
    virtual void setGameFolder(const std::wstring& folder) = 0;

    // Gives browseButton ("浏览") the keyboard focus.
    virtual void focusBrowseButton() = 0;

    // Asks the window to close as its close box does, once the command has returned.
    virtual void closeWindow() = 0;
};
