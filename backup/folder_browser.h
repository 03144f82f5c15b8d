#pragma once

#include <windows.h>
// The shell header needs the types declared above.
#include <shlobj.h>

#include <string>

#include "toolkit/text.h"

// The shell's folder browser with `instruction` above the tree, the whole namespace to
// browse and a field to type a folder name. Owned by the thread's active window; the
// thread's other windows are disabled meanwhile and given back their state, foreground
// and activation afterwards. The chosen folder's path as the shell gives it, or the
// empty path for cancel or a folder without a file-system path. In UTF-16 throughout, so
// any folder Windows allows can be chosen.
std::wstring browseForFolder(const Text& instruction);

// The browser browseForFolder opens: SHBrowseForFolderW. Its dialog has no field to type
// a folder into under Wine, so the tests that need one put a stand-in here.
using FolderBrowserFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOW info);
extern FolderBrowserFunction folderBrowserBinding;
