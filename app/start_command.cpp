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
const char* const kUnchanged = "War3Patch.mpq 没有被改动，游戏可以照常运行。";
const char* const kThemeInPlace =
    "新地形已经全部写入 War3Patch.mpq，只是没有重压缩，游戏可以正常运行。";
const char* const kPartlyChanged = "War3Patch.mpq 只改动了一部分。请点“还原”恢复备份，然后再试。";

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
            return joinTexts("游戏文件夹里没有 War3Patch.mpq：\r\n", folder,
                             "\r\n\r\n请点“浏览”重新选择魔兽争霸III所在的文件夹。");
        case ReplaceAccess::kNotAFile:
            return "War3Patch.mpq 不是一个文件，游戏文件夹有问题。\r\n\r\n"
                   "请点“浏览”重新选择魔兽争霸III所在的文件夹。";
        case ReplaceAccess::kHeldOpen:
            return "War3Patch.mpq 正被其他程序占用，游戏可能正在运行。\r\n\r\n"
                   "请先关闭游戏，再点“开始修改”。War3Patch.mpq 没有被改动。";
        case ReplaceAccess::kDenied:
            return joinTexts(
                "本程序不能修改游戏文件夹里的 War3Patch.mpq（文件只读，或者没有权限）：\r\n",
                folder,
                "\r\n\r\n请以管理员身份运行本程序，或者去掉文件的只读属性。"
                "War3Patch.mpq 没有被改动。");
        case ReplaceAccess::kAllowed:
            break;
    }
    if (!isWholeArchive(patchArchive)) {
        return "War3Patch.mpq 不是完整的 MPQ 文件，可能已经损坏。\r\n\r\n"
               "请点“还原”恢复备份，或者重新安装游戏补丁后再试。War3Patch.mpq 没有被改动。";
    }
    // That the folder takes new files (the compaction writes its copy beside the archive)
    // the rights check before the run has found already.
    return Text();
}

Text extractionProblem(const Extraction& extraction) {
    switch (extraction.failure) {
        case Extraction::Failure::kArchive:
            return "打不开地形文件 kelmo.mpq：它不在本程序所在的文件夹里，或者已经损坏。\r\n\r\n"
                   "请把完整的 kelmo.mpq 放在本程序旁边，再点“开始修改”。War3Patch.mpq "
                   "没有被改动。";
        case Extraction::Failure::kMember:
            return joinTexts("地形文件 kelmo.mpq 里的 ", extraction.failedName,
                             " 缺失、为空或读不完整。\r\n\r\n"
                             "请换一个完整的 kelmo.mpq 再试。War3Patch.mpq 没有被改动。");
        case Extraction::Failure::kWrite:
            return joinTexts(
                "无法把 ", extraction.failedName,
                " 解压到本程序文件夹下的 temp 文件夹：磁盘可能已满，或者这个文件夹不能写入。"
                "\r\n\r\n请在本程序所在的磁盘上腾出空间后再试。War3Patch.mpq 没有被改动。");
        case Extraction::Failure::kNone:
            break;
    }
    return Text();
}

Text updateStepText(const UpdateOutcome& outcome) {
    switch (outcome.failedAt) {
        case UpdateOutcome::Step::kOpen:
            return "无法打开它进行修改。";
        case UpdateOutcome::Step::kStore:
            return joinTexts(outcome.failedName, " 没能写入。");
        case UpdateOutcome::Step::kCommit:
            return "保存写入的文件时失败。";
        case UpdateOutcome::Step::kReopen:
            return "重新打开它时失败。";
        case UpdateOutcome::Step::kDelete:
            return "删除其中的 (attributes) 时失败。";
        case UpdateOutcome::Step::kCompact:
            return "重压缩时失败。";
        case UpdateOutcome::Step::kFinalClose:
            return "重压缩后关闭它时失败。";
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
        return "没能先备份 War3Patch.mpq，为了安全，这次没有修改它。\r\n\r\n"
               "请确认游戏文件夹可以写入、磁盘空间足够，再点“开始修改”。War3Patch.mpq 没有被改动。";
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
            return joinTexts("游戏文件夹所在的磁盘空间不足，还需要 ",
                             std::to_string(wholeMegabytesUp(needed - *freeBytes)),
                             " MB。\r\n\r\n请腾出空间后再点“开始修改”。War3Patch.mpq 没有被改动。");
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
            return joinTexts("检查结果时发现 War3Patch.mpq 里的 ",
                             mismatch.empty() ? Text("文件") : mismatch,
                             " 与 kelmo.mpq 里的不一致。\r\n\r\n", kPartlyChanged);
        case UpdateOutcome::Step::kOpen:
        case UpdateOutcome::Step::kStore:
        case UpdateOutcome::Step::kCommit: {
            // Nothing or only part of the theme was committed: the file tells which.
            const std::optional<FileFingerprint> after = fingerprintOf(patchArchive);
            const bool unchanged = before && after && *before == *after;
            return joinTexts("写入 War3Patch.mpq 时出错：", updateStepText(outcome), "\r\n\r\n",
                             unchanged ? kUnchanged : kPartlyChanged);
        }
        default: {
            // The whole theme was committed before the step that failed.
            const bool whole =
                readBackMatches(patchArchive, list.targetNames, extraction.members, &mismatch);
            return joinTexts("写入 War3Patch.mpq 时出错：", updateStepText(outcome), "\r\n\r\n",
                             whole ? kThemeInPlace : kPartlyChanged);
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
    window.append("地形修改开始...\r\n");
    pauseProcessingEvents(500);
    // Closed during the pause: the program is ending, and no file has been touched yet.
    if (!window.isOpen()) return;

    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    Staging staging("temp\\");
    const Text problem = runSteps(window, list, gameFolder, staging);
    if (problem.empty()) {
        window.append("地形修改完成!\r\n");
        showMessage("地修修改完成！", MB_ICONINFORMATION);
    } else {
        window.append("地形修改失败!\r\n");
        showMessage(problem, MB_ICONERROR, "错误");
    }
    // Only what this run put there: a player's own files in "temp" stay.
    staging.removeWhatWasMade();
}
