#pragma once

#include <windows.h>
// The shell header needs the types declared above.
#include <shellapi.h>

#include <string>

#include "app/window_controls.h"

// Asked before a command writes anything into the game folder. True when the program may
// write there. When it may not (a protected folder such as C:\Program Files, and the
// program not running as administrator), a box says so and offers to start the program
// again as administrator, and the result is false whatever the answer: Yes saves the
// game folder to the settings, asks the system to start this program elevated, with the
// run folder as its working folder, and closes this window once that request went
// through; No, or a refused request, changes nothing.
bool ensureGameFolderWritable(WindowControls& window, const std::wstring& gameFolder);

// False when the folder exists and the program may not make a new file in it or change
// its War3Patch.mpq (a read-only mark aside, which rights do not cure).
bool gameFolderAcceptsChanges(const std::wstring& gameFolder);

// The system's elevation request, ShellExecuteExW with the verb "runas". Wine asks no
// one, so the tests put a stand-in here that records what it was asked.
using ElevationRequestFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW* request);
extern ElevationRequestFunction elevationRequestBinding;
