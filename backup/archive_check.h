#pragma once

#include <string>

// A file that an MPQ reader could open as a whole archive: an archive header at a
// 512-byte boundary (directly or through a user-data header), whose archive size and
// hash and block tables all lie inside the file. A copy cut short fails this, since
// the tables sit at the archive's end. Reads only the header, so it needs no archive
// library.
bool isWholeArchive(const std::wstring& path);
