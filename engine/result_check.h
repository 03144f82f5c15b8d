#pragma once
// What a run looks at once the update has ended: whether the patch archive is still the
// file it was, and whether it now holds exactly what was staged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/byte_buffer.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// A cheap likeness of a file: its size and a checksum of its first and last 64 KiB,
// where an archive keeps its header and its tables. Any commit of an archive update
// rewrites the header or the tables. The time of the last write is left out: a library
// that appends during an update and cuts the bytes off again when it fails leaves the
// same file with a new time.
struct FileFingerprint {
    uint64_t size = 0;
    uint32_t endsChecksum = 0;

    bool operator==(const FileFingerprint& other) const {
        return size == other.size && endsChecksum == other.endsChecksum;
    }
    bool operator!=(const FileFingerprint& other) const { return !(*this == other); }
};

// None when the file cannot be read.
std::optional<FileFingerprint> fingerprintOf(const std::wstring& path);

// Reads each target member of the patch archive back through the archive library and
// compares it with what was staged for it (`members`, entry i - 1 for target name i).
// True when all match; otherwise `mismatch` names the first target that does not (or is
// empty when the archive itself would not open).
bool readBackMatches(const std::wstring& patchArchivePath, const NameList& targetNames,
                     const std::vector<ByteBuffer>& members, Text* mismatch);
