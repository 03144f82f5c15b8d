#pragma once
// The game folder as the three commands see it: the files they read and write there, the
// partial files a backup and a restore are made in (the players' README names both), the
// theme archive beside the program, and the box a command shows when no folder is chosen.
// Each command reads the game folder box once, as it starts, and builds every path from
// that value.

#include <string>

#include "app/window_controls.h"

inline std::wstring patchArchiveIn(const std::wstring& gameFolder) {
    return gameFolder + L"\\War3Patch.mpq";
}

inline std::wstring backupArchiveIn(const std::wstring& gameFolder) {
    return gameFolder + L"\\War3Patch.mpq.kelmo";
}

inline std::wstring backupPartialIn(const std::wstring& gameFolder) {
    return gameFolder + L"\\War3Patch.mpq.kelmo.partial";
}

inline std::wstring restorePartialIn(const std::wstring& gameFolder) {
    return gameFolder + L"\\War3Patch.mpq.restore.partial";
}

// The theme archive, a name relative to the run folder (the working folder of a run).
const wchar_t kThemeArchive[] = L"kelmo.mpq";

// True when `gameFolder`, the box's value, names a folder. When it is empty, a box says
// "请选择WarIII所在目录!" and "浏览" gets the focus, and the command goes no further.
bool gameFolderChosen(WindowControls& window, const std::wstring& gameFolder);
