#include "app/start_command.h"

#include <windows.h>

#include "app/command_guard.h"
#include "app/copy_commands.h"
#include "app/game_folder.h"
#include "app/game_folder_rights.h"
#include "backup/archive_check.h"
#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/result_check.h"
#include "engine/source_extractor.h"
#include "toolkit/file_access.h"
#include "toolkit/files.h"
#include "toolkit/language.h"
#include "toolkit/message_box.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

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

// The end of every failure box: what became of the patch archive.
const char* unchanged() {
    return say("War3Patch.mpq 没有被改动，游戏可以照常运行。",
               "War3Patch.mpq 沒有被改動，遊戲可以照常執行。",
               "War3Patch.mpq is unchanged: the game runs as before.");
}
const char* themeInPlace() {
    return say("新地形已经全部写入 War3Patch.mpq，只是没有重压缩，游戏可以正常运行。",
               "新地形已經全部寫入 War3Patch.mpq，只是沒有重壓縮，遊戲可以正常執行。",
               "The whole new terrain is in War3Patch.mpq, only not compacted: the game runs "
               "normally.");
}
const char* partlyChanged() {
    return say("War3Patch.mpq 只改动了一部分。请点“还原”恢复备份，然后再试。",
               "War3Patch.mpq 只改動了一部分。請點「還原」恢復備份，然後再試。",
               "War3Patch.mpq is only partly changed. Click \"Restore\" to put the backup back, "
               "then try again.");
}
// The end of the boxes whose failure was found before anything was written.
const char* untouched() {
    return say("War3Patch.mpq 没有被改动。", "War3Patch.mpq 沒有被改動。",
               " War3Patch.mpq is unchanged.");
}

// A log line of the run itself, in every language.
LocalText runLine(const char* simplified, const char* traditional, const char* english) {
    return [=](Language language) {
        return Text(inLanguage(language, simplified, traditional, english));
    };
}

// Room the update needs beside the patch archive: the stored files, appended to it, and
// the compacted copy, written beside it before it takes the archive's place.
uint64_t bytesNeededForUpdate(uint64_t archiveBytes, uint64_t stagedBytes) {
    constexpr uint64_t kSlack = 1024 * 1024;  // tables, sector offsets, the file system's own
    return archiveBytes + 2 * stagedBytes + kSlack;
}

// Why the patch archive cannot be updated as it stands, or the empty text.
Text patchArchiveProblem(const std::wstring& gameFolder, const std::wstring& patchArchive) {
    const Text folder = textFromWide(gameFolder);
    switch (replaceAccessOf(patchArchive)) {
        case ReplaceAccess::kMissing:
            return joinTexts(
                say("游戏文件夹里没有 War3Patch.mpq：\r\n", "遊戲資料夾裡沒有 War3Patch.mpq：\r\n",
                    "There is no War3Patch.mpq in the game folder:\r\n"),
                folder,
                say("\r\n\r\n请点“浏览”重新选择魔兽争霸III所在的文件夹。",
                    "\r\n\r\n請點「瀏覽」重新選擇魔獸爭霸III所在的資料夾。",
                    "\r\n\r\nClick \"Select\" to choose the Warcraft III folder "
                    "again."));
        case ReplaceAccess::kNotAFile:
            return say(
                "War3Patch.mpq 不是一个文件，游戏文件夹有问题。\r\n\r\n"
                "请点“浏览”重新选择魔兽争霸III所在的文件夹。",
                "War3Patch.mpq 不是一個檔案，遊戲資料夾有問題。\r\n\r\n"
                "請點「瀏覽」重新選擇魔獸爭霸III所在的資料夾。",
                "War3Patch.mpq is not a file: something is wrong with the game "
                "folder.\r\n\r\n"
                "Click \"Select\" to choose the Warcraft III folder again.");
        case ReplaceAccess::kHeldOpen:
            return joinTexts(say("War3Patch.mpq 正被其他程序占用，游戏可能正在运行。\r\n\r\n"
                                 "请先关闭游戏，再点“开始修改”。",
                                 "War3Patch.mpq 正被其他程式占用，遊戲可能正在執行。\r\n\r\n"
                                 "請先關閉遊戲，再點「開始修改」。",
                                 "Another program holds War3Patch.mpq: the game may be "
                                 "running.\r\n\r\n"
                                 "Close the game first, then click \"Start\"."),
                             untouched());
        case ReplaceAccess::kDenied:
            return joinTexts(
                say("本程序不能修改游戏文件夹里的 War3Patch.mpq（文件只读，或者没有权限）：\r\n",
                    "本程式不能修改遊戲資料夾裡的 War3Patch.mpq（檔案唯讀，或者沒有權限）：\r\n",
                    "The program cannot change War3Patch.mpq in the game folder (the file is "
                    "read-only, or there are no rights):\r\n"),
                folder,
                say("\r\n\r\n请以管理员身份运行本程序，或者去掉文件的只读属性。",
                    "\r\n\r\n請以系統管理員身分執行本程式，或者去掉檔案的唯讀屬性。",
                    "\r\n\r\nRun the program as administrator, or clear the file's read-only "
                    "mark."),
                untouched());
        case ReplaceAccess::kAllowed:
            break;
    }
    if (!isWholeArchive(patchArchive)) {
        return joinTexts(say("War3Patch.mpq 不是完整的 MPQ 文件，可能已经损坏。\r\n\r\n"
                             "请点“还原”恢复备份，或者重新安装游戏补丁后再试。",
                             "War3Patch.mpq 不是完整的 MPQ 檔案，可能已經損壞。\r\n\r\n"
                             "請點「還原」恢復備份，或者重新安裝遊戲修補程式後再試。",
                             "War3Patch.mpq is not a whole MPQ file: it may be damaged.\r\n\r\n"
                             "Click \"Restore\" to put the backup back, or reinstall the game "
                             "patch, then try again."),
                         untouched());
    }
    // That the folder takes new files (the compaction writes its copy beside the archive)
    // the rights check before the run has found already.
    return Text();
}

Text extractionProblem(const Extraction& extraction) {
    switch (extraction.failure) {
        case Extraction::Failure::kArchive:
            return joinTexts(
                say("打不开地形文件 kelmo.mpq：它不在本程序所在的文件夹里，或者已经损坏。\r\n\r\n"
                    "请把完整的 kelmo.mpq 放在本程序旁边，再点“开始修改”。",
                    "打不開地形檔案 kelmo.mpq：它不在本程式所在的資料夾裡，或者已經損壞。\r\n\r\n"
                    "請把完整的 kelmo.mpq 放在本程式旁邊，再點「開始修改」。",
                    "Cannot open the terrain file kelmo.mpq: it is not in the program's folder, "
                    "or it is damaged.\r\n\r\n"
                    "Put a whole kelmo.mpq beside the program, then click \"Start\"."),
                untouched());
        case Extraction::Failure::kMember:
            return joinTexts(say("地形文件 kelmo.mpq 里的 ", "地形檔案 kelmo.mpq 裡的 ",
                                 "In the terrain file kelmo.mpq, "),
                             extraction.failedName,
                             say(" 缺失、为空或读不完整。\r\n\r\n"
                                 "请换一个完整的 kelmo.mpq 再试。",
                                 " 缺少、是空的或讀不完整。\r\n\r\n"
                                 "請換一個完整的 kelmo.mpq 再試。",
                                 " is missing, empty or cannot be read whole.\r\n\r\n"
                                 "Use a complete kelmo.mpq and try again."),
                             untouched());
        case Extraction::Failure::kWrite:
            return joinTexts(
                say("无法把 ", "無法把 ", "Cannot extract "), extraction.failedName,
                say(" 解压到本程序文件夹下的 temp 文件夹：磁盘可能已满，或者这个文件夹不能写入。"
                    "\r\n\r\n请在本程序所在的磁盘上腾出空间后再试。",
                    " 解壓到本程式資料夾下的 temp 資料夾：磁碟可能已滿，或者這個資料夾不能寫入。"
                    "\r\n\r\n請在本程式所在的磁碟上騰出空間後再試。",
                    " into the temp folder in the program's folder: the disk may be full, or the "
                    "folder cannot be written.\r\n\r\nFree some space on the program's disk "
                    "and try again."),
                untouched());
        case Extraction::Failure::kNone:
            break;
    }
    return Text();
}

const char* writeFailed() {
    return say("写入 War3Patch.mpq 时出错：", "寫入 War3Patch.mpq 時出錯：",
               "Writing War3Patch.mpq failed: ");
}

Text updateStepText(const UpdateOutcome& outcome) {
    switch (outcome.failedAt) {
        case UpdateOutcome::Step::kOpen:
            return say("无法打开它进行修改。", "無法開啟它進行修改。",
                       "it could not be opened for changes.");
        case UpdateOutcome::Step::kStore:
            return joinTexts(outcome.failedName,
                             say(" 没能写入。", " 沒能寫入。", " could not be written."));
        case UpdateOutcome::Step::kCommit:
            return say("保存写入的文件时失败。", "儲存寫入的檔案時失敗。",
                       "saving the written files failed.");
        case UpdateOutcome::Step::kReopen:
            return say("重新打开它时失败。", "重新開啟它時失敗。", "opening it again failed.");
        case UpdateOutcome::Step::kDelete:
            return say("删除其中的 (attributes) 时失败。", "刪除其中的 (attributes) 時失敗。",
                       "deleting its (attributes) failed.");
        case UpdateOutcome::Step::kCompact:
            return say("重压缩时失败。", "重壓縮時失敗。", "the compaction failed.");
        case UpdateOutcome::Step::kFinalClose:
            return say("重压缩后关闭它时失败。", "重壓縮後關閉它時失敗。",
                       "closing it after the compaction failed.");
        case UpdateOutcome::Step::kNone:
            break;
    }
    return Text();
}

// The run after its opening pause, up to its last log line. The empty text when it
// succeeded; otherwise what the failure box says.
Text runSteps(WindowControls& window, const ReplacementList& list, const std::wstring& gameFolder,
              Staging& staging) {
    const std::wstring companion = kThemeArchive;
    const std::wstring patchArchive = patchArchiveIn(gameFolder);

    // The archive library is bound whole here: one that lacks a function ends the
    // program before anything below has changed a file.
    beginExtraction(companion, window);
    Text problem = patchArchiveProblem(gameFolder, patchArchive);
    if (!problem.empty()) return problem;
    // Whatever happens next, the player can go back: the backup comes first.
    if (!pathExists(backupArchiveIn(gameFolder)) && !makeBackup(window, gameFolder)) {
        return joinTexts(say("没能先备份 War3Patch.mpq，为了安全，这次没有修改它。\r\n\r\n"
                             "请确认游戏文件夹可以写入、磁盘空间足够，再点“开始修改”。",
                             "沒能先備份 War3Patch.mpq，為了安全，這次沒有修改它。\r\n\r\n"
                             "請確認遊戲資料夾可以寫入、磁碟空間足夠，再點「開始修改」。",
                             "War3Patch.mpq could not be backed up first, so to be safe it was "
                             "not changed this time.\r\n\r\n"
                             "Make sure the game folder can be written and the disk has room, "
                             "then click \"Start\"."),
                         untouched());
    }

    const Extraction extraction = extractMembers(companion, list.sourceNames, staging, window);
    if (!extraction.succeeded()) return extractionProblem(extraction);

    uint64_t stagedBytes = 0;
    for (const ByteBuffer& member : extraction.members) stagedBytes += member.length();
    const std::optional<uint64_t> archiveBytes = fileSizeOf(patchArchive);
    const std::optional<uint64_t> freeBytes = freeBytesFor(gameFolder);
    if (archiveBytes && freeBytes) {
        const uint64_t needed = bytesNeededForUpdate(*archiveBytes, stagedBytes);
        if (*freeBytes < needed) {
            return joinTexts(say("游戏文件夹所在的磁盘空间不足，还需要 ",
                                 "遊戲資料夾所在的磁碟空間不足，還需要 ",
                                 "Not enough space on the game folder's disk: "),
                             std::to_string(wholeMegabytesUp(needed - *freeBytes)),
                             say(" MB。\r\n\r\n请腾出空间后再点“开始修改”。",
                                 " MB。\r\n\r\n請騰出空間後再點「開始修改」。",
                                 " MB more is needed.\r\n\r\nFree some space, then click "
                                 "\"Start\"."),
                             untouched());
        }
    }

    const std::optional<FileFingerprint> before = fingerprintOf(patchArchive);
    UpdateOutcome outcome;
    updatePatchArchive(list.sourceNames, staging.prefix(), patchArchive, list.targetNames, window,
                       &outcome);
    Text mismatch;
    switch (outcome.failedAt) {
        case UpdateOutcome::Step::kNone:
            // Success is what the archive now holds, read back, not what the library said.
            if (readBackMatches(patchArchive, list.targetNames, extraction.members, &mismatch))
                return Text();
            return joinTexts(
                say("检查结果时发现 War3Patch.mpq 里的 ", "檢查結果時發現 War3Patch.mpq 裡的 ",
                    "The check of the result found that "),
                mismatch.empty() ? Text(say("文件", "檔案", "a file")) : mismatch,
                say(" 与 kelmo.mpq 里的不一致。\r\n\r\n", " 與 kelmo.mpq 裡的不一致。\r\n\r\n",
                    " in War3Patch.mpq differs from the one in kelmo.mpq.\r\n\r\n"),
                partlyChanged());
        case UpdateOutcome::Step::kOpen:
        case UpdateOutcome::Step::kStore:
        case UpdateOutcome::Step::kCommit: {
            // Nothing or only part of the theme was committed: the file tells which.
            const std::optional<FileFingerprint> after = fingerprintOf(patchArchive);
            const bool same = before && after && *before == *after;
            return joinTexts(writeFailed(), updateStepText(outcome), "\r\n\r\n",
                             same ? unchanged() : partlyChanged());
        }
        default: {
            // The whole theme was committed before the step that failed.
            const bool whole =
                readBackMatches(patchArchive, list.targetNames, extraction.members, &mismatch);
            return joinTexts(writeFailed(), updateStepText(outcome), "\r\n\r\n",
                             whole ? themeInPlace() : partlyChanged());
        }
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
    // No other command runs meanwhile and the box takes no typing, so it cannot change
    // during the run.
    const std::wstring gameFolder = window.gameFolder();
    if (!gameFolderChosen(window, gameFolder)) return;
    // A protected game folder: the offer to start again as administrator, and nothing else.
    if (!ensureGameFolderWritable(window, gameFolder)) return;
    window.appendLocal(
        runLine("地形修改开始...\r\n", "地形修改開始...\r\n", "Terrain change started...\r\n"));
    pauseProcessingEvents(500);
    // Closed during the pause: the program is ending, and no file has been touched yet.
    if (!window.isOpen()) return;

    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    Staging staging("temp\\");
    const Text problem = runSteps(window, list, gameFolder, staging);
    if (problem.empty()) {
        window.appendLocal(
            runLine("地形修改完成!\r\n", "地形修改完成!\r\n", "Terrain change done!\r\n"));
        showMessage(say("地修修改完成！", "地形修改完成！", "Terrain change done!"),
                    MB_ICONINFORMATION);
    } else {
        window.appendLocal(
            runLine("地形修改失败!\r\n", "地形修改失敗!\r\n", "Terrain change failed!\r\n"));
        showMessage(problem, MB_ICONERROR, say("错误", "錯誤", "Error"));
    }
    // Only what this run put there: a player's own files in "temp" stay.
    staging.removeWhatWasMade();
}
