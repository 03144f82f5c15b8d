// Moving a stored member to a new place without decompressing it. A member whose key depends
// on its position (the fix-key flag) is decrypted with its old key and encrypted with the new
// one: its sector offset table and every sector; the sector checksums are stored plain.
#pragma once

#include <cstdint>
#include <string>

#include "mpq/block_table.h"
#include "mpq/update/buffered_io.h"

namespace mpq {

struct MoveRequest {
    BlockEntry block;          // as it is now
    uint64_t oldFilePos = 0;   // absolute position of its bytes in the input
    uint32_t newBlockPos = 0;  // its offset relative to the archive once moved
    uint32_t sectorSize = 4096;
    std::string name;  // empty when unknown: the key then comes from the sector offset table
};

// Appends the member to `out`. False with a reason when its bytes cannot be read, its
// structure is damaged, or its key cannot be found; what was appended is then garbage.
bool moveMember(ReadWindow& in, AppendWriter& out, const MoveRequest& request, std::string* error);

// Whether moving the member needs its key (encrypted with the position-adjusted key).
inline bool moveNeedsKey(const BlockEntry& b) { return b.isEncrypted() && b.hasFixKey(); }

}  // namespace mpq
