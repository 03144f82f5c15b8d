#pragma once

#include "toolkit/text.h"

// The game folder remembered between runs: key Path of section Path in the private
// profile file "KelmoCon.inf" beside the executable, whatever the working folder.

// The stored folder; the empty text when the file, section or key is missing. A value
// longer than the 10240-byte buffer comes back cut to 10239 bytes.
Text loadGameFolder();

// Stores the folder, creating file and section as needed; an empty folder is written
// as an empty value. Other contents of the file stay. Written as "KelmoCon.inf.partial"
// and moved over the file, so a crash leaves the old or the new file, never a cut one.
// A failure is not reported.
void saveGameFolder(const Text& folder);
