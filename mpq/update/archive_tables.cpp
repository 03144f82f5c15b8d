#include "mpq/update/archive_tables.h"

#include "mpq/limits.h"

namespace mpq {

bool ArchiveTables::liveBlock(uint32_t index) const {
    return index < blocks.size() && blocks[index].exists() &&
           !(blocks[index].flags & blockflags::kDeleteMarker);
}

bool ArchiveTables::placeFor(const std::string& name, const std::vector<std::string>& names,
                             int64_t* slot, uint32_t* block, std::string* error) {
    *slot = hash.findExact(name, kLocaleNeutral);
    if (*slot >= 0) {
        uint32_t old = hash.entry(uint32_t(*slot)).blockIndex;
        // A block that other entries share (seen in protected archives) is left to them.
        if (old < blocks.size() && hash.references(old) == 1) {
            *block = old;
            return true;
        }
    } else {
        *slot = hash.insertSlot(name);
        if (*slot < 0) {
            if (!hash.grow(names, error)) return false;
            *slot = hash.insertSlot(name);
            if (*slot < 0) {
                if (error) *error = "the hash table is full";
                return false;
            }
        }
    }
    std::vector<bool> referenced(blocks.size(), false);
    for (const HashEntry& e : hash.entries())
        if (e.inUse() && e.blockIndex < blocks.size()) referenced[e.blockIndex] = true;
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        if (!referenced[i] && !blocks[i].exists()) {
            *block = i;
            return true;
        }
    }
    if (blocks.size() >= limits::kMaxBlockTableEntries) {
        if (error) *error = "the archive holds too many members";
        return false;
    }
    *block = uint32_t(blocks.size());
    blocks.push_back(BlockEntry());
    if (attributes) attributes->resize(blocks.size());
    return true;
}

void ArchiveTables::setEntry(uint32_t slot, const std::string& name, uint32_t block) {
    HashEntry e;
    nameHashes(name, &e.nameA, &e.nameB);
    e.locale = kLocaleNeutral;
    e.platform = 0;
    e.blockIndex = block;
    hash.set(slot, e);
}

bool writeTables(PlatformFile& out, uint64_t pos, const Header& base, const ArchiveTables& t,
                 Header* header, std::string* error) {
    Header h = base;
    const uint64_t slots = t.hash.count();
    const uint64_t rel = pos - h.archiveOffset;
    const uint64_t end = rel + (slots + t.blocks.size()) * 16;
    if (end > 0xFFFFFFFFu) {
        if (error) *error = "the archive cannot grow past 4 GiB";
        return false;
    }
    std::vector<uint8_t> bytes = HashTable::encode(t.hash.entries());
    std::vector<uint8_t> blocks = BlockTable::encode(t.blocks);
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    if (!out.writeAt(pos, bytes.data(), bytes.size(), error)) return false;
    h.hashTablePos = uint32_t(rel);
    h.hashTableCount = uint32_t(slots);
    h.blockTablePos = uint32_t(rel + slots * 16);
    h.blockTableCount = uint32_t(t.blocks.size());
    h.archiveSize = uint32_t(end);
    h.hiBlockTablePos = 0;
    h.hashTablePosHi = 0;
    h.blockTablePosHi = 0;
    *header = h;
    return true;
}

}  // namespace mpq
