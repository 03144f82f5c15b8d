#pragma once
// How a file path reaches the ANSI calls of SFmpq.dll. Inside the program a path is UTF-16;
// the library's twelve calls take bytes of the system's code page. A path that code page
// spells exactly goes as those bytes. Otherwise our SFmpq.dll's wide entry takes it where
// there is one (extlib.h), and failing that the path's short 8.3 form, when the volume keeps
// one and the code page spells it. With none of these the call fails without the library.

#include <windows.h>

#include <optional>
#include <string>

namespace extlib {

// The short 8.3 form of an existing path, as the system gives it; empty when it gives none.
// Where a volume keeps no short names the system hands back the long names unchanged.
std::wstring systemShortPath(const std::wstring& path);

using ShortPathSource = std::wstring (*)(const std::wstring& path);

// The bytes of `path` in `codePage` when that code page spells every character exactly (no
// replacement, no best-fit look-alike); nothing otherwise.
std::optional<std::string> spelledPath(const std::wstring& path, UINT codePage = CP_ACP);

// The bytes an ANSI call should get for `path`: its own spelling, else its short form, else
// for a file not there yet the short form of its folder joined with the name, whichever the
// code page spells; nothing when none does.
std::optional<std::string> ansiPathFor(const std::wstring& path, UINT codePage = CP_ACP,
                                       ShortPathSource shortPath = systemShortPath);

}  // namespace extlib
