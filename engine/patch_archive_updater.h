#pragma once

#include <string>

#include "engine/activity_log.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// Where an update stopped.
struct UpdateOutcome {
    enum class Step {
        kNone,        // every step succeeded
        kOpen,        // the patch archive is missing or cannot be opened for update
        kStore,       // a file would not store (the others were still tried, then committed)
        kCommit,      // the close that commits the stored files failed
        kReopen,      // the archive could not be opened again for the deletion
        kDelete,      // "(attributes)" is there and would not go
        kCompact,     // the compaction failed
        kFinalClose,  // the close after the compaction failed
    };
    Step failedAt = Step::kNone;
    Text failedName;  // the first target name that would not store
    // The stores reached the archive: a close committed them.
    bool committed = false;

    bool succeeded() const { return failedAt == Step::kNone; }
};

// Stores `stagingPrefix` + source name i into the patch archive as target name i for
// every entry, going on past files that fail, and commits them. Then, when every file
// stored and the commit succeeded, deletes "(attributes)" and compacts the archive.
// Logs each step (the path as code page 936 text), every suffix as its step really
// ended. True when all of it succeeded; `outcome`, when given, says where it stopped.
bool updatePatchArchive(const NameList& sourceNames, const Text& stagingPrefix,
                        const std::wstring& patchArchivePath, const NameList& targetNames,
                        ActivityLog& log, UpdateOutcome* outcome = nullptr);
