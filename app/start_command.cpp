#include "app/start_command.h"

#include <windows.h>

#include "app/command_guard.h"
#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/source_extractor.h"
#include "toolkit/files.h"
#include "toolkit/message_box.h"

namespace {

// Dispatches queued messages until the queue is empty or a quit message is next.
void processPendingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
        if (message.message == WM_QUIT) {
            // Posted between the two peeks: it belongs to the main loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

void pauseProcessingEvents(int milliseconds) {
    if (milliseconds <= 0) return;
    const DWORD start = GetTickCount();
    for (;;) {
        processPendingMessages();
        processPendingMessages();
        if (GetTickCount() - start > static_cast<DWORD>(milliseconds)) return;
        processPendingMessages();
        processPendingMessages();
    }
}

void onStartClicked(WindowControls& window) {
    CommandScope command;
    if (!command.entered()) return;

    ReplacementList list;
    if (window.gameFolder().empty()) {
        showMessage("请选择WarIII所在目录!", MB_ICONINFORMATION);
        window.focusBrowseButton();
        return;
    }
    window.append("地形修改开始...\r\n");
    pauseProcessingEvents(500);
    // Closed during the pause: the program is ending, and no file has been touched yet.
    if (!window.isOpen()) return;

    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    extractSources(L"kelmo.mpq", list.sourceNames, "temp\\", window);
    const std::wstring patchArchive = window.gameFolder() + L"\\War3Patch.mpq";
    updatePatchArchive(list.sourceNames, "temp\\", patchArchive, list.targetNames, window);
    window.append("地形修改完成!\r\n");
    showMessage("地修修改完成！", MB_ICONINFORMATION);
    deleteFolderTree("temp");
}
