#pragma once

#include "app/window_controls.h"

// The click on "浏览": the chosen folder goes into the game folder box; when it holds
// War3Patch.mpq and has no backup yet, War3Patch.mpq is copied to War3Patch.mpq.kelmo.
// The copy is made as War3Patch.mpq.kelmo.partial and renamed once whole and on disk, so
// a failed or cut backup leaves no backup and the next choice makes a fresh one. A backup
// there that is not a whole archive is made again the same way, and the box says so. A
// cancelled browser tests no path; a folder the program may not write gets the offer to
// start again as administrator before anything is copied.
void onBrowseClicked(WindowControls& window);

// The backup job of "浏览": copies War3Patch.mpq of `gameFolder` to War3Patch.mpq.kelmo
// with the caption over the bar and the result box. True when the backup is in place.
// The run makes the backup with it too when the game folder has none yet.
bool makeBackup(WindowControls& window, const std::wstring& gameFolder);

// The click on "还原": copies War3Patch.mpq.kelmo of the game folder back over (or to)
// War3Patch.mpq, through War3Patch.mpq.restore.partial and one move, so War3Patch.mpq
// is the old or the restored file at every instant. A backup that is not a whole
// archive, or a War3Patch.mpq held open by the game, fails it untouched, and the box
// says why. A backup whose members (the theme's aside) differ from War3Patch.mpq's is
// from another game version: the player is asked first, No the default. A folder the
// program may not write gets the offer to start again as administrator. The backup
// itself stays.
void onRestoreClicked(WindowControls& window);
