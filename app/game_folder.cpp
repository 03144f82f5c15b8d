#include "app/game_folder.h"

#include "toolkit/message_box.h"

bool gameFolderChosen(WindowControls& window, const std::wstring& gameFolder) {
    if (!gameFolder.empty()) return true;
    showMessage("请选择WarIII所在目录!", MB_ICONINFORMATION);
    window.focusBrowseButton();
    return false;
}
