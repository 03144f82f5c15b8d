#pragma once

#include <windows.h>
// The shell header needs the types declared above.
#include <shlobj.h>

#include "toolkit/text.h"

// The shell's folder browser with `instruction` above the tree, the whole namespace to
// browse and a field to type a folder name. Owned by the thread's active window; the
// thread's other windows are disabled meanwhile and given back their state, foreground
// and activation afterwards. The chosen folder's path as the shell gives it, or the
// empty text for cancel or a folder without a file-system path.
Text browseForFolder(const Text& instruction);

// The browser browseForFolder opens: SHBrowseForFolderA. Its dialog cannot be driven
// under Wine, so the tests put a stand-in here.
using FolderBrowserFunction = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA info);
extern FolderBrowserFunction folderBrowserBinding;
