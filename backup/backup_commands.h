#pragma once

#include "app/window_controls.h"

// The click on "浏览": the chosen folder goes into the game folder box; when it holds
// War3Patch.mpq and has no backup yet, War3Patch.mpq is copied to War3Patch.mpq.kelmo.
// A failed backup copy leaves nothing behind, so the next choice makes a fresh one.
void onBrowseClicked(WindowControls& window);

// The click on "还原": copies War3Patch.mpq.kelmo of the game folder back over (or to)
// War3Patch.mpq. The backup itself stays.
void onRestoreClicked(WindowControls& window);
