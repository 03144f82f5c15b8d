#include "app/copy_commands.h"

#include "app/command_guard.h"
#include "backup/archive_check.h"
#include "backup/folder_browser.h"
#include "backup/progress_copy.h"
#include "toolkit/files.h"
#include "toolkit/message_box.h"
#include "toolkit/wide_paths.h"

namespace {

// Paths are built from the box's text at the moment, joined as they are.
std::wstring patchArchivePath(const WindowControls& window) {
    return window.gameFolder() + L"\\War3Patch.mpq";
}

std::wstring backupArchivePath(const WindowControls& window) {
    return window.gameFolder() + L"\\War3Patch.mpq.kelmo";
}

}  // namespace

bool makeBackup(WindowControls& window, const std::wstring& gameFolder) {
    CopyJob backup;
    backup.caption = "备份War3Patch.mpq";
    backup.sourcePath = gameFolder + L"\\War3Patch.mpq";
    backup.destinationPath = gameFolder + L"\\War3Patch.mpq.kelmo";
    backup.successText = "备份War3Patch.mpq成功!";
    backup.failureText = "备份War3Patch.mpq失败!";
    backup.title = "备份文件";
    // Until it is whole it has this name, so a copy cut short is never taken for the
    // backup; the move does not replace one that appeared meanwhile.
    backup.partialPath = gameFolder + L"\\War3Patch.mpq.kelmo.partial";
    backup.keepExisting = true;
    return runCopyJob(window, backup);
}

void onBrowseClicked(WindowControls& window) {
    CommandScope command;
    if (!command.entered()) return;

    window.setGameFolder(browseForFolder("WarIII路径"));
    if (!pathExists(patchArchivePath(window))) {
        showMessage("WarIII路径有误!请重试!", MB_ICONERROR);
        return;
    }
    // Made once per game folder: an existing backup is never refreshed.
    if (pathExists(backupArchivePath(window))) return;

    makeBackup(window, window.gameFolder());
}

void onRestoreClicked(WindowControls& window) {
    CommandScope command;
    if (!command.entered()) return;

    if (window.gameFolder().empty()) {
        showMessage("请选择WarIII所在目录!", MB_ICONINFORMATION);
        window.focusBrowseButton();
        return;
    }
    if (!pathExists(backupArchivePath(window))) {
        showMessage("没有备份War3Patch.mpq文件，或者此文件已被删除。", MB_ICONERROR, "错误");
        return;
    }
    CopyJob restore;
    restore.caption = "恢复War3Patch.mpq";
    restore.sourcePath = backupArchivePath(window);
    restore.destinationPath = patchArchivePath(window);
    restore.successText = "恢复War3Patch.mpq成功!";
    restore.failureText = "恢复War3Patch.mpq失败!";
    restore.title = "恢复文件";
    restore.partialPath = window.gameFolder() + L"\\War3Patch.mpq.restore.partial";
    // A backup cut short (by an older version or another tool) would only replace the
    // game's archive with a broken one.
    if (!isWholeArchive(restore.sourcePath)) {
        showMessage(restore.failureText, 0, restore.title);
        return;
    }
    runCopyJob(window, restore);
}
