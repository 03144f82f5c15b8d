#pragma once

#include "toolkit/language.h"
#include "toolkit/text.h"

// The activity log's step lines: a `>` prefix, the step and its subject in quotes, and
// dashes up to a fixed column counted in bytes (none once the texts are too long). The
// result suffix is appended separately when the step's outcome is known. Every line is
// made in the language asked for, the current one unless told; each language puts the
// result at the same column.
namespace log_lines {

// The result suffixes in Simplified Chinese, the program's own.
extern const char* const kSucceeded;
extern const char* const kFailed;

Text succeeded(Language language = currentLanguage());
Text failed(Language language = currentLanguage());

Text dashes(int32_t count);

Text extractStart(const Text& archivePath, Language language = currentLanguage());
Text extractOpen(const Text& archivePath, Language language = currentLanguage());
Text extractMember(const Text& name, Language language = currentLanguage());
Text extractEnd(const Text& archivePath, Language language = currentLanguage());

Text updateStart(const Text& patchArchivePath, Language language = currentLanguage());
Text updateOpen(const Text& patchArchivePath, Language language = currentLanguage());
Text updateFile(const Text& sourceName, const Text& patchArchivePath, const Text& targetName,
                Language language = currentLanguage());
Text updateDelete(Language language = currentLanguage());
Text updateCompact(const Text& patchArchivePath, Language language = currentLanguage());
Text updateEnd(const Text& patchArchivePath, Language language = currentLanguage());

// One of the lines above for every language, as the log keeps it: line(subjects..., language).
template <class Line, class... Subjects>
LocalText local(Line line, const Subjects&... subjects) {
    return [=](Language language) { return line(subjects..., language); };
}

}  // namespace log_lines
