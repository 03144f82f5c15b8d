#pragma once

#include <optional>
#include <string>

#include "toolkit/text.h"
#include "toolkit/wide_text.h"

// File-system paths as Windows itself names them, in UTF-16, so a folder whose name the
// system's ANSI code page cannot spell works like any other. Where a path must cross
// into bytes of the system's code page (an ANSI library call, the settings file's
// Path= value), these say whether it can, and how.

// The folder holding the running executable, without a trailing backslash.
std::wstring runFolderWide();

// The bytes of `path` in `codePage` (the system's ANSI code page by default) when that
// code page spells every character exactly: nothing replaced, no best-fit look-alike, and
// the bytes convert back to the very path. Nothing otherwise.
std::optional<std::string> spelledPath(const std::wstring& path, unsigned codePage = 0);

// True when the system's ANSI code page spells `path` exactly; `bytes` gets them.
bool systemCodePageSpells(const std::wstring& path, Text& bytes);

// The short 8.3 form of an existing path, or empty when the system gives none. Where a
// volume keeps no short names the system hands back the long names unchanged.
std::wstring shortPathOf(const std::wstring& path);

using ShortPathSource = std::wstring (*)(const std::wstring& path);

// The bytes an ANSI call should get for `path`: its own spelling, else its short form, else
// for a file not there yet the short form of its folder joined with the name, whichever
// `codePage` spells; nothing when none does.
std::optional<std::string> ansiPathFor(const std::wstring& path, unsigned codePage,
                                       ShortPathSource shortPath = shortPathOf);

// The same in the system's code page, the empty text when no form is spelled.
Text ansiPathFor(const std::wstring& path);

// True when a find-first-file search on the path (or pattern) finds anything. The one
// test for a path in the program; files.h's form for byte paths converts and asks this.
bool pathExists(const std::wstring& path);
