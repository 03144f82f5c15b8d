#pragma once

#include <string>

#include "engine/activity_log.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// Stores `stagingPrefix` + source name i into the patch archive as target name i for
// every entry, going on past files that fail, then deletes "(attributes)" and compacts
// the archive, logging each step (the path as code page 936 text). True when the
// compaction succeeded.
bool updatePatchArchive(const NameList& sourceNames, const Text& stagingPrefix,
                        const std::wstring& patchArchivePath, const NameList& targetNames,
                        ActivityLog& log);
