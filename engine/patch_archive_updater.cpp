#include "engine/patch_archive_updater.h"

#include <windows.h>

#include "contract/outside_libraries.h"
#include "engine/log_lines.h"
#include "extlib/extlib.h"
#include "toolkit/files.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

namespace {

bool isOpened(HANDLE update) { return update != nullptr && update != INVALID_HANDLE_VALUE; }

}  // namespace

bool updatePatchArchive(const NameList& sourceNames, const Text& stagingPrefix,
                        const std::wstring& patchArchivePath, const NameList& targetNames,
                        ActivityLog& log, UpdateOutcome* outcome) {
    UpdateOutcome local;
    UpdateOutcome& result = outcome != nullptr ? *outcome : local;
    result = UpdateOutcome();
    const auto stopAt = [&](UpdateOutcome::Step step) {
        result.failedAt = step;
        return false;
    };

    // The log shows the path in the program's own code page; the library gets it whole.
    const Text shownPath = textFromWide(patchArchivePath);
    log.appendLocal(log_lines::local(log_lines::updateStart, shownPath));
    extlib::SFileDestroy();
    log.appendLocal(log_lines::local(log_lines::updateOpen, shownPath));
    // Never create the patch archive: it is the game's own.
    if (!pathExists(patchArchivePath)) {
        log.appendLocal(log_lines::local(log_lines::failed));
        return stopAt(UpdateOutcome::Step::kOpen);
    }
    // A file that is no archive, or one the running game holds, cannot be opened for
    // update; storing into a dead handle would only log failures that say nothing. A null
    // handle and the invalid handle value both mean that nothing was opened.
    HANDLE update = extlib::MpqOpenArchiveForUpdate(patchArchivePath, contract::kOpenForUpdate, 0);
    if (!isOpened(update)) {
        log.appendLocal(log_lines::local(log_lines::failed));
        return stopAt(UpdateOutcome::Step::kOpen);
    }
    log.appendLocal(log_lines::local(log_lines::succeeded));

    bool allStored = true;
    for (int32_t i = 1; i <= sourceNames.count(); ++i) {
        const Text& sourceName = sourceNames.entry(i);
        const Text& targetName = targetNames.entry(i);
        log.appendLocal(log_lines::local(log_lines::updateFile, sourceName, shownPath, targetName));
        // An empty prefix leaves the name as a path relative to the working folder.
        const Text localPath = joinTexts(stagingPrefix, sourceName);
        const BOOL stored = extlib::MpqAddFileToArchiveEx(
            update, wideFromText(localPath), targetName.c_str(), contract::kAddFlags,
            contract::kCompressionDeflate, contract::kDeflateLevel);
        // One file that will not store does not hold up the others.
        log.appendLocal(log_lines::local(stored ? log_lines::succeeded : log_lines::failed));
        if (!stored && allStored) {
            allStored = false;
            result.failedName = targetName;
        }
    }
    // The close also gives the library back the archive, so it runs after a failed store
    // too; what did store is then in the archive, and the run says so.
    result.committed = extlib::MpqCloseUpdatedArchive(update, 0) != 0;
    if (!allStored) return stopAt(UpdateOutcome::Step::kStore);
    if (!result.committed) return stopAt(UpdateOutcome::Step::kCommit);

    // Reopened so the deletion and compaction work on what was just written.
    update = extlib::MpqOpenArchiveForUpdate(patchArchivePath, contract::kOpenForUpdate, 0);
    if (!isOpened(update)) {
        log.appendLocal(log_lines::local(log_lines::updateDelete));
        log.appendLocal(log_lines::local(log_lines::failed));
        return stopAt(UpdateOutcome::Step::kReopen);
    }
    // An archive without "(attributes)" has nothing to delete, which is as good.
    const bool deleted = extlib::MpqDeleteFile(update, "(attributes)", 0) != 0 ||
                         GetLastError() == ERROR_FILE_NOT_FOUND;
    log.appendLocal(log_lines::local(log_lines::updateDelete));
    if (!deleted) {
        log.appendLocal(log_lines::local(log_lines::failed));
        extlib::MpqCloseUpdatedArchive(update, 0);
        return stopAt(UpdateOutcome::Step::kDelete);
    }
    log.appendLocal(log_lines::local(log_lines::succeeded));

    log.appendLocal(log_lines::local(log_lines::updateCompact, shownPath));
    if (!extlib::MpqCompactArchive(update)) {
        log.appendLocal(log_lines::local(log_lines::failed));
        // Closing gives the library back the archive it holds open.
        extlib::MpqCloseUpdatedArchive(update, 0);
        return stopAt(UpdateOutcome::Step::kCompact);
    }
    log.appendLocal(log_lines::local(log_lines::succeeded));
    if (!extlib::MpqCloseUpdatedArchive(update, 0)) return stopAt(UpdateOutcome::Step::kFinalClose);
    log.appendLocal(log_lines::local(log_lines::updateEnd, shownPath));
    return true;
}
