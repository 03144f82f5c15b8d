/*
 * Stops a command when the game folder box is empty, saying so and moving the focus to "浏览".
 */
#include "app/game_folder.h"

#include "toolkit/language.h"
#include "toolkit/message_box.h"

bool gameFolderChosen(WindowControls& window, const std::wstring& gameFolder) {
    if (!gameFolder.empty()) return true;
    showMessage(
        say("请选择WarIII所在目录!", "請選擇WarIII所在資料夾!", "Choose the WarIII folder first!"),
        MB_ICONINFORMATION);
    window.focusBrowseButton();
    return false;
}
