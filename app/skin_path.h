#pragma once

#include <string>

#include "toolkit/text.h"

// The path of "skin.dat" in `runFolder` as the skin library takes it, in the system's
// code page: the full path when the code page spells it; else its short form (of the
// file, or of the folder when the file is missing); else the name alone, which means the
// run folder since that is the working folder from the program's start on.
Text skinPathIn(const std::wstring& runFolder);
