#pragma once

#include "toolkit/text.h"

// The activity log's step lines: a `>` prefix, the step and its subject in quotes, and
// dashes up to a fixed column counted in bytes (none once the texts are too long). The
// result suffix is appended separately when the step's outcome is known.
namespace log_lines {

extern const char* const kSucceeded;
extern const char* const kFailed;

Text dashes(int32_t count);

Text extractStart(const Text& archivePath);
Text extractOpen(const Text& archivePath);
Text extractMember(const Text& name);
Text extractEnd(const Text& archivePath);

Text updateStart(const Text& patchArchivePath);
Text updateOpen(const Text& patchArchivePath);
Text updateFile(const Text& sourceName, const Text& patchArchivePath, const Text& targetName);
Text updateDelete();
Text updateCompact(const Text& patchArchivePath);
Text updateEnd(const Text& patchArchivePath);

}  // namespace log_lines
