#pragma once

#include "app/window_controls.h"

// The click on "开始修改": unpacks the listed files from "kelmo.mpq" into "temp\",
// writes them into the game folder's War3Patch.mpq, reports the end and removes "temp".
// The results of the archive steps show only in the log. Does nothing while another
// command runs; a window closed during the opening pause ends the run before any file
// is touched.
void onStartClicked(WindowControls& window);

// Dispatches the thread's pending messages for a little more than `milliseconds`,
// without sleeping, so the window repaints and answers input meanwhile. A quit message
// is left in the queue for the main loop. Returns at once for 0 or less.
void pauseProcessingEvents(int milliseconds);
