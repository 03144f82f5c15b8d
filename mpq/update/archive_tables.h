// The tables an update edits: hash table, block table and, when the archive keeps one, the
// (attributes) table in step with the block table. A step edits a copy and keeps it only
// when the step succeeds, so a failure leaves the session's tables as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mpq/block_table.h"
#include "mpq/hash_table.h"
#include "mpq/header.h"
#include "mpq/update/attributes.h"
#include "mpq/update/platform_file.h"

namespace mpq {

struct ArchiveTables {
    HashTable hash;
    std::vector<BlockEntry> blocks;
    std::optional<AttributesTable> attributes;

    // Whether block `index` holds a member (exists and is not a deletion marker).
    bool liveBlock(uint32_t index) const;
    // Slot and block index a member `name` (neutral locale) is stored under: its own slot and
    // block when it is there (a block other entries share is left to them), else a free slot
    // and an unused or new block. A full hash table grows, placing entries by `names` (every
    // member name known). False when no slot can be made.
    bool placeFor(const std::string& name, const std::vector<std::string>& names, int64_t* slot,
                  uint32_t* block, std::string* error);
    // Points `slot` at `block` under `name` (neutral locale).
    void setEntry(uint32_t slot, const std::string& name, uint32_t block);
};

// Appends the tables of `t` at `pos` and returns in `*header` the header `base` turns into
// when it points at them.
bool writeTables(PlatformFile& out, uint64_t pos, const Header& base, const ArchiveTables& t,
                 Header* header, std::string* error);

}  // namespace mpq
