#pragma once

#include "app/window_controls.h"

// The commands behind the three buttons. The window calls each on the GUI thread for
// every click and passes itself, the only way a command reaches the controls.
void onStartClicked(WindowControls& window);    // 按钮1 "开始修改": the modification run
void onRestoreClicked(WindowControls& window);  // 按钮2 "还原": restore from the backup
void onBrowseClicked(WindowControls& window);   // 按钮3 "浏览": choose the game folder
