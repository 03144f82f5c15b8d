#pragma once

#include "engine/activity_log.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// Stores `stagingPrefix` + source name i into the patch archive as target name i for
// every entry, going on past files that fail, then deletes "(attributes)" and compacts
// the archive, logging each step. True when the compaction succeeded.
bool updatePatchArchive(const NameList& sourceNames, const Text& stagingPrefix,
                        const Text& patchArchivePath, const NameList& targetNames,
                        ActivityLog& log);
