#pragma once

#include <string>

#include "toolkit/text.h"

// File-system paths as Windows itself names them, in UTF-16, so a folder whose name the
// system's ANSI code page cannot spell works like any other. Where a path must cross
// into bytes of the system's code page (an ANSI library call, the settings file's
// Path= value), these say whether it can, and how.

// The folder holding the running executable, without a trailing backslash.
std::wstring runFolderWide();

// True when the system's ANSI code page spells `path` exactly: no character replaced or
// approximated, and the bytes convert back to the same path. `bytes` gets them.
bool systemCodePageSpells(const std::wstring& path, Text& bytes);

// `path` in the system's code page as its ANSI calls would convert it: characters it
// cannot spell become its default character. Only for paths it spells, or for a
// best-effort value that is never used as a path.
Text systemTextFromWide(const std::wstring& path);

// Bytes of the system's code page as UTF-16, as the ANSI calls read them.
std::wstring wideFromSystemText(const Text& bytes);

// The short 8.3 form of an existing path, or empty when the system gives none.
std::wstring shortPathOf(const std::wstring& path);

// What an ANSI call should be given for `path`: its own bytes when the code page spells
// it, else its short form when the code page spells that, else the empty text.
Text ansiPathFor(const std::wstring& path);

// True when a find-first-file search on the path finds anything.
bool pathExists(const std::wstring& path);
