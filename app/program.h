#pragma once

#include "app/window_controls.h"

// The program from start to end: OLE, the run folder as working folder, the window
// created invisible, onWindowCreated, shown, the message loop, the libraries released.
// Returns the exit code, 0 after the window has been closed.
int runProgram();

// Applies the skin and fills the game folder box from the settings file, before the
// window is first shown.
void onWindowCreated(WindowControls& window);

// Saves the game folder box while the controls still exist.
void onWindowDestroying(WindowControls& window);
