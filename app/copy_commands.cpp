#include "app/copy_commands.h"

#include <vector>

#include "app/command_guard.h"
#include "app/game_folder.h"
#include "app/game_folder_rights.h"
#include "backup/archive_check.h"
#include "backup/copy_failure.h"
#include "backup/folder_browser.h"
#include "backup/game_version.h"
#include "backup/progress_copy.h"
#include "engine/replacement_list.h"
#include "toolkit/language.h"
#include "toolkit/message_box.h"
#include "toolkit/wide_paths.h"

namespace {

CopyJob backupJob(const std::wstring& gameFolder) {
    CopyJob backup;
    backup.caption = say("备份War3Patch.mpq", "備份War3Patch.mpq", "Backing up...");
    backup.sourcePath = patchArchiveIn(gameFolder);
    backup.destinationPath = backupArchiveIn(gameFolder);
    backup.successText =
        say("备份War3Patch.mpq成功!", "備份War3Patch.mpq成功!", "War3Patch.mpq backed up!");
    backup.failureText =
        say("备份War3Patch.mpq失败!", "備份War3Patch.mpq失敗!", "Backing up War3Patch.mpq failed!");
    backup.title = say("备份文件", "備份檔案", "Backup");
    // Until it is whole it has this name, so a copy cut short is never taken for the
    // backup; the move does not replace one that appeared meanwhile.
    backup.partialPath = backupPartialIn(gameFolder);
    backup.keepExisting = true;
    return backup;
}

// The names a run writes into War3Patch.mpq: a restore does not count them as signs of
// another game version.
std::vector<Text> themeTargets() {
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    std::vector<Text> targets;
    for (int32_t i = 1; i <= list.targetNames.count(); ++i) {
        targets.push_back(list.targetNames.entry(i));
    }
    return targets;
}

}  // namespace

bool makeBackup(WindowControls& window, const std::wstring& gameFolder) {
    return runCopyJob(window, backupJob(gameFolder));
}

void onBrowseClicked(WindowControls& window) {
    CommandScope command;
    if (!command.entered()) return;

    window.setGameFolder(browseForFolder(say("WarIII路径", "WarIII路徑", "WarIII folder")));
    const std::wstring gameFolder = window.gameFolder();
    // A cancelled browser names no folder: nothing is looked for, not even at the root of
    // the current drive, which is what the empty folder's paths would mean.
    if (gameFolder.empty() || !pathExists(patchArchiveIn(gameFolder))) {
        showMessage(say("WarIII路径有误!请重试!", "WarIII路徑有誤!請重試!",
                        "Wrong WarIII folder! Try again!"),
                    MB_ICONERROR);
        return;
    }
    // Made once per game folder: a whole backup is never refreshed.
    const bool backupThere = pathExists(backupArchiveIn(gameFolder));
    if (backupThere && isWholeArchive(backupArchiveIn(gameFolder))) return;
    if (!ensureGameFolderWritable(window, gameFolder)) return;

    if (!backupThere) {
        makeBackup(window, gameFolder);
        return;
    }
    // A backup cut short (by an older version or another tool) would restore a broken
    // archive: it is made again, beside it first, and moved over it only once whole.
    CopyJob remake = backupJob(gameFolder);
    remake.keepExisting = false;
    remake.successText = say(
        "备份War3Patch.mpq成功!\r\n"
        "原来的备份War3Patch.mpq.kelmo不是完整的压缩包，已用现在的War3Patch.mpq重新备份。",
        "備份War3Patch.mpq成功!\r\n"
        "原來的備份War3Patch.mpq.kelmo不是完整的壓縮檔，已用現在的War3Patch.mpq重新備份。",
        "War3Patch.mpq backed up!\r\n"
        "The old backup War3Patch.mpq.kelmo was not a whole archive: it was made again from the "
        "current War3Patch.mpq.");
    runCopyJob(window, remake);
}

void onRestoreClicked(WindowControls& window) {
    CommandScope command;
    if (!command.entered()) return;

    const std::wstring gameFolder = window.gameFolder();
    if (!gameFolderChosen(window, gameFolder)) return;
    if (!pathExists(backupArchiveIn(gameFolder))) {
        showMessage(say("没有备份War3Patch.mpq文件，或者此文件已被删除。",
                        "沒有備份War3Patch.mpq檔案，或者此檔案已被刪除。",
                        "There is no backup of War3Patch.mpq, or it was deleted."),
                    MB_ICONERROR, say("错误", "錯誤", "Error"));
        return;
    }
    if (!ensureGameFolderWritable(window, gameFolder)) return;
    CopyJob restore;
    restore.caption = say("恢复War3Patch.mpq", "還原War3Patch.mpq", "Restoring...");
    restore.sourcePath = backupArchiveIn(gameFolder);
    restore.destinationPath = patchArchiveIn(gameFolder);
    restore.successText =
        say("恢复War3Patch.mpq成功!", "還原War3Patch.mpq成功!", "War3Patch.mpq restored!");
    restore.failureText =
        say("恢复War3Patch.mpq失败!", "還原War3Patch.mpq失敗!", "Restoring War3Patch.mpq failed!");
    restore.title = say("恢复文件", "還原檔案", "Restore");
    restore.partialPath = restorePartialIn(gameFolder);
    // A backup cut short (by an older version or another tool) would only replace the
    // game's archive with a broken one.
    if (!isWholeArchive(restore.sourcePath)) {
        CopyDiagnosis notWhole;
        notWhole.problem = CopyProblem::kSourceNotWhole;
        notWhole.file = restore.sourcePath;
        showMessage(failureWithReason(restore.failureText, notWhole), 0, restore.title);
        return;
    }
    // A backup taken before the game was patched would take the game back to its old
    // version; a War3Patch.mpq that is missing or damaged is what a restore repairs.
    if (compareGameVersions(restore.sourcePath, restore.destinationPath, themeTargets()) ==
            VersionMatch::kOther &&
        !askYesNo(
            say("备份War3Patch.mpq.kelmo和现在的War3Patch.mpq不是同一个游戏版本：\r\n"
                "除了地形文件以外，有的文件多了、少了或者大小不同。游戏多半在备份之后更新过补丁。\r"
                "\n"
                "还原会把游戏换回备份时的旧版本，游戏可能因此无法正常运行。\r\n"
                "\r\n"
                "仍然要还原吗？\r\n"
                "选“否”：两个文件都保持原样。要为新版本做备份，请删除War3Patch.mpq.kelmo，"
                "再点“浏览”重新选择游戏文件夹。",
                "備份War3Patch.mpq.kelmo和現在的War3Patch.mpq不是同一個遊戲版本：\r\n"
                "除了地形檔案以外，有的檔案多了、少了或者大小不同。遊戲多半在備份之後更新過修補程式"
                "。\r\n"
                "還原會把遊戲換回備份時的舊版本，遊戲可能因此無法正常執行。\r\n"
                "\r\n"
                "仍然要還原嗎？\r\n"
                "選「否」：兩個檔案都保持原樣。要為新版本做備份，請刪除War3Patch.mpq.kelmo，"
                "再點「瀏覽」重新選擇遊戲資料夾。",
                "The backup War3Patch.mpq.kelmo and the current War3Patch.mpq are not the same "
                "game version:\r\n"
                "besides the terrain files, some files were added, removed or changed size. The "
                "game was most likely patched after the backup.\r\n"
                "A restore takes the game back to the old version of the backup, and the game "
                "may then not run properly.\r\n"
                "\r\n"
                "Restore anyway?\r\n"
                "No: both files stay as they are. To back up the new version, delete "
                "War3Patch.mpq.kelmo, then click \"Select\" to choose the game folder again."),
            MB_ICONWARNING, restore.title, true)) {
        return;
    }
    runCopyJob(window, restore);
}
