// The hash table: one 16-byte slot per possible member, found by hashing the member's name
// and probing forward from the start slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mpq {

constexpr uint32_t kHashEntryFree = 0xFFFFFFFF;     // never used: ends a probe
constexpr uint32_t kHashEntryDeleted = 0xFFFFFFFE;  // deleted: a probe passes over it
constexpr uint16_t kLocaleNeutral = 0;
constexpr size_t kHashEntrySize = 16;

// Key of the hash table's encryption: hashString("(hash table)", kHashFileKey).
constexpr uint32_t kHashTableKey = 0xC3AF3770;

struct HashEntry {
    uint32_t nameA = 0xFFFFFFFF;
    uint32_t nameB = 0xFFFFFFFF;
    uint16_t locale = 0xFFFF;
    uint16_t platform = 0xFFFF;
    uint32_t blockIndex = kHashEntryFree;

    bool isFree() const { return blockIndex == kHashEntryFree; }
    bool isDeleted() const { return blockIndex == kHashEntryDeleted; }
    bool inUse() const { return !isFree() && !isDeleted(); }

    static HashEntry deleted() {
        HashEntry e;
        e.blockIndex = kHashEntryDeleted;
        return e;
    }
};

// Slot where the probe for `name` starts in a table of `count` slots.
uint32_t hashStartSlot(const std::string& name, uint32_t count);
// The two hashes a slot stores to tell names apart.
void nameHashes(const std::string& name, uint32_t* nameA, uint32_t* nameB);

class HashTable {
  public:
    HashTable() = default;
    // `count` slots, of which the first `entries.size()` are stored; slots past them (a table
    // cut by the end of the file) behave as deleted ones, so probes run on through them.
    HashTable(uint32_t count, std::vector<HashEntry> entries);

    uint32_t count() const { return count_; }
    const std::vector<HashEntry>& entries() const { return entries_; }
    HashEntry entry(uint32_t slot) const;

    // Slot of `name` in `locale`: the exact locale first, then the neutral one, then any, each
    // the first one the probe meets; `usable(blockIndex)` rejects entries whose block cannot
    // be a member (they are passed over, as if the name were not there). -1 when not found.
    template <typename Usable>
    int64_t find(const std::string& name, uint16_t locale, Usable usable) const;
    int64_t find(const std::string& name, uint16_t locale = kLocaleNeutral) const {
        return find(name, locale, [](uint32_t) { return true; });
    }

    // Slots holding `name` that its probe reaches (none past a free slot), in probe order.
    // Answered from an index, so a hostile table (no free slot, a million slots) costs a
    // lookup no more than a real one does.
    void probe(const std::string& name, std::vector<uint32_t>* slots) const;

    // The updater's rules. Its lookups probe as the reader's do but name the one entry an edit
    // acts on: the first in exactly `locale` (a replace or a delete never falls back to
    // another locale), or the first in any locale. -1 when there is none.
    int64_t findExact(const std::string& name, uint16_t locale) const;
    int64_t findAnyLocale(const std::string& name) const;
    // First slot a new entry for `name` may take: the first free or deleted one of its probe.
    // A lookup must pass deleted slots, but an insertion may reuse one: the caller has looked
    // the name up in its locale first, so the new entry hides none further on. -1 when every
    // slot is in use.
    int64_t insertSlot(const std::string& name) const;
    // Used slots that point at `block`.
    uint32_t references(uint32_t block) const;

    // Stores the slots a table cut by the end of the file lacks as the deleted entries they
    // read as, so that it can be edited and written back whole. Editing does this first.
    void storeWhole();
    void set(uint32_t slot, const HashEntry& e);
    // Marks `slot` deleted and tidies after it: a deleted slot followed by a free one ends no
    // probe that could go on, so it becomes free too, and so does the run of deleted slots
    // before it.
    void erase(uint32_t slot);
    // Moves every used entry into a table of the next power of two slots (at least 16), each
    // placed by its name, which the table does not keep: `names` must know every one. False
    // (the table as it was) when a name is unknown or the table would pass the limit.
    bool grow(const std::vector<std::string>& names, std::string* error);

    // Parsing and building of the table's encrypted bytes.
    static std::vector<HashEntry> decode(std::vector<uint8_t> bytes);
    static std::vector<uint8_t> encode(const std::vector<HashEntry>& entries);

  private:
    void buildIndex();
    // Keeps the index and the free-slot chain in step with a slot whose entry changed.
    void indexRemove(const HashEntry& e, uint32_t slot);
    void indexInsert(const HashEntry& e, uint32_t slot);
    void freeChanged(uint32_t slot);
    uint32_t next(uint32_t slot) const { return slot + 1 == count_ ? 0 : slot + 1; }
    // Steps the probe takes from `start` to `slot`.
    uint32_t distance(uint32_t start, uint32_t slot) const {
        return slot >= start ? slot - start : count_ - start + slot;
    }

    struct IndexEntry {
        uint64_t names;  // nameA << 32 | nameB
        uint32_t slot;
    };
    static bool byNamesThenSlot(const IndexEntry& a, const IndexEntry& b) {
        return a.names != b.names ? a.names < b.names : a.slot < b.slot;
    }
    uint32_t count_ = 0;
    std::vector<HashEntry> entries_;
    std::vector<IndexEntry> index_;   // used slots, sorted by names then slot
    std::vector<uint32_t> nextFree_;  // first free slot at or after each stored slot, or count_
    uint32_t firstFree_ = 0;          // first free slot from slot 0, or count_ when none
};

template <typename Usable>
int64_t HashTable::find(const std::string& name, uint16_t locale, Usable usable) const {
    int64_t neutral = -1;
    int64_t any = -1;
    std::vector<uint32_t> slots;
    probe(name, &slots);
    for (uint32_t slot : slots) {
        const HashEntry& e = entries_[slot];
        if (!usable(e.blockIndex)) continue;
        if (e.locale == locale) return slot;
        if (e.locale == kLocaleNeutral && neutral < 0) neutral = slot;
        if (any < 0) any = slot;
    }
    return neutral >= 0 ? neutral : any;
}

}  // namespace mpq
