#include "engine/patch_archive_updater.h"

#include <windows.h>

#include "contract/outside_libraries.h"
#include "engine/log_lines.h"
#include "extlib/extlib.h"
#include "toolkit/files.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

bool updatePatchArchive(const NameList& sourceNames, const Text& stagingPrefix,
                        const std::wstring& patchArchivePath, const NameList& targetNames,
                        ActivityLog& log) {
    // The log shows the path in the program's own code page; the library gets it whole.
    const Text shownPath = textFromWide(patchArchivePath);
    log.append(log_lines::updateStart(shownPath));
    extlib::SFileDestroy();
    log.append(log_lines::updateOpen(shownPath));
    // Never create the patch archive: it is the game's own.
    if (!pathExists(patchArchivePath)) {
        log.append(log_lines::kFailed);
        return false;
    }
    // A file that is no archive, or one the running game holds, cannot be opened for
    // update; storing into a dead handle would only log failures that say nothing. A null
    // handle and the invalid handle value both mean that nothing was opened.
    HANDLE update = extlib::MpqOpenArchiveForUpdate(patchArchivePath, contract::kOpenForUpdate, 0);
    if (update == nullptr || update == INVALID_HANDLE_VALUE) {
        log.append(log_lines::kFailed);
        return false;
    }
    log.append(log_lines::kSucceeded);

    for (int32_t i = 1; i <= sourceNames.count(); ++i) {
        const Text& sourceName = sourceNames.entry(i);
        const Text& targetName = targetNames.entry(i);
        log.append(log_lines::updateFile(sourceName, shownPath, targetName));
        // An empty prefix leaves the name as a path relative to the working folder.
        const Text localPath = joinTexts(stagingPrefix, sourceName);
        const BOOL stored = extlib::MpqAddFileToArchiveEx(
            update, wideFromText(localPath), targetName.c_str(), contract::kAddFlags,
            contract::kCompressionDeflate, contract::kDeflateLevel);
        // One file that will not store does not hold up the others.
        log.append(stored ? log_lines::kSucceeded : log_lines::kFailed);
    }
    extlib::MpqCloseUpdatedArchive(update, 0);

    // Reopened so the deletion and compaction work on what was just written.
    update = extlib::MpqOpenArchiveForUpdate(patchArchivePath, contract::kOpenForUpdate, 0);
    extlib::MpqDeleteFile(update, "(attributes)", 0);
    // Its result is not looked at: an archive that had no "(attributes)" is just as good.
    log.append(log_lines::updateDelete());
    log.append(log_lines::kSucceeded);

    log.append(log_lines::updateCompact(shownPath));
    if (!extlib::MpqCompactArchive(update)) {
        log.append(log_lines::kFailed);
        // Closing gives the library back the archive it holds open.
        if (update != nullptr) extlib::MpqCloseUpdatedArchive(update, 0);
        return false;
    }
    log.append(log_lines::kSucceeded);
    extlib::MpqCloseUpdatedArchive(update, 0);
    log.append(log_lines::updateEnd(shownPath));
    return true;
}
