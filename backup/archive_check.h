#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A file that an MPQ reader could open as a whole archive: an archive header at a
// 512-byte boundary (directly or through a user-data header), whose archive size and
// hash and block tables all lie inside the file. A copy cut short fails this, since
// the tables sit at the archive's end. Reads only the header, so it needs no archive
// library.
bool isWholeArchive(const std::wstring& path);

// Where the tables of a whole archive lie: byte offsets in the file, and entry counts.
struct ArchiveLayout {
    uint64_t hashTable = 0;
    uint64_t blockTable = 0;
    uint32_t hashEntries = 0;
    uint32_t blockEntries = 0;
};

// The layout of the archive isWholeArchive finds in the file; none when it finds none.
std::optional<ArchiveLayout> wholeArchiveLayout(const std::wstring& path);
