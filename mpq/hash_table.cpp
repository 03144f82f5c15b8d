#include "mpq/hash_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "mpq/crypto.h"
#include "mpq/limits.h"

namespace mpq {

uint32_t hashStartSlot(const std::string& name, uint32_t count) {
    // Tables are powers of two; the mask keeps any other count in range as the game does.
    return count == 0 ? 0 : hashString(name, kHashTableOffset) & (count - 1);
}

void nameHashes(const std::string& name, uint32_t* nameA, uint32_t* nameB) {
    *nameA = hashString(name, kHashNameA);
    *nameB = hashString(name, kHashNameB);
}

HashTable::HashTable(uint32_t count, std::vector<HashEntry> entries)
    : count_(count), entries_(std::move(entries)) {
    if (entries_.size() > count_) entries_.resize(count_);
    buildIndex();
}

void HashTable::buildIndex() {
    const uint32_t stored = uint32_t(entries_.size());
    index_.clear();
    for (uint32_t slot = 0; slot < stored; ++slot) {
        const HashEntry& e = entries_[slot];
        if (e.inUse()) {
            index_.push_back({uint64_t(e.nameA) << 32 | e.nameB, slot});
        }
    }
    std::sort(index_.begin(), index_.end(), byNamesThenSlot);
    // Slots past the stored ones are never free, so a probe that reaches them goes on at 0.
    nextFree_.assign(stored, count_);
    uint32_t next = count_;
    for (uint32_t slot = stored; slot-- > 0;) {
        if (entries_[slot].isFree()) next = slot;
        nextFree_[slot] = next;
    }
    firstFree_ = stored ? nextFree_[0] : count_;
}

void HashTable::probe(const std::string& name, std::vector<uint32_t>* slots) const {
    slots->clear();
    if (count_ == 0) return;
    uint32_t nameA;
    uint32_t nameB;
    nameHashes(name, &nameA, &nameB);
    const uint64_t key = uint64_t(nameA) << 32 | nameB;
    auto it = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const IndexEntry& e, uint64_t k) { return e.names < k; });
    if (it == index_.end() || it->names != key) return;

    // The probe from `start` ends at the first free slot on its way (wrapping at the end);
    // with none it passes every slot once.
    const uint32_t start = hashStartSlot(name, count_);
    uint32_t end = start < entries_.size() ? nextFree_[start] : count_;
    if (end == count_ && firstFree_ < start) end = firstFree_;
    const uint32_t reach = end == count_ ? count_ : distance(start, end);
    for (; it != index_.end() && it->names == key; ++it) {
        if (distance(start, it->slot) < reach) slots->push_back(it->slot);
    }
    std::sort(slots->begin(), slots->end(),
              [&](uint32_t a, uint32_t b) { return distance(start, a) < distance(start, b); });
}

int64_t HashTable::findExact(const std::string& name, uint16_t locale) const {
    std::vector<uint32_t> slots;
    probe(name, &slots);
    for (uint32_t slot : slots)
        if (entries_[slot].locale == locale) return slot;
    return -1;
}

int64_t HashTable::findAnyLocale(const std::string& name) const {
    std::vector<uint32_t> slots;
    probe(name, &slots);
    return slots.empty() ? -1 : int64_t(slots.front());
}

int64_t HashTable::insertSlot(const std::string& name) const {
    if (count_ == 0) return -1;
    uint32_t slot = hashStartSlot(name, count_);
    for (uint32_t steps = 0; steps < count_; ++steps, slot = next(slot))
        if (!entry(slot).inUse()) return slot;
    return -1;
}

uint32_t HashTable::references(uint32_t block) const {
    uint32_t n = 0;
    for (const HashEntry& e : entries_)
        if (e.inUse() && e.blockIndex == block) ++n;
    return n;
}

void HashTable::storeWhole() {
    // Deleted slots are neither indexed nor free: the index and the free chain stay right.
    entries_.resize(count_, HashEntry::deleted());
    nextFree_.resize(count_, count_);
}

void HashTable::indexRemove(const HashEntry& e, uint32_t slot) {
    const IndexEntry key{uint64_t(e.nameA) << 32 | e.nameB, slot};
    auto it = std::lower_bound(index_.begin(), index_.end(), key, byNamesThenSlot);
    if (it != index_.end() && it->names == key.names && it->slot == slot) index_.erase(it);
}

void HashTable::indexInsert(const HashEntry& e, uint32_t slot) {
    const IndexEntry key{uint64_t(e.nameA) << 32 | e.nameB, slot};
    index_.insert(std::lower_bound(index_.begin(), index_.end(), key, byNamesThenSlot), key);
}

void HashTable::freeChanged(uint32_t slot) {
    // Slots up to `slot` that saw their first free slot at or past it see a different one now.
    const uint32_t target =
        entries_[slot].isFree() ? slot : (slot + 1 < count_ ? nextFree_[slot + 1] : count_);
    for (uint32_t p = slot + 1; p-- > 0;) {
        if (p < slot && entries_[p].isFree()) break;
        nextFree_[p] = target;
    }
    firstFree_ = count_ ? nextFree_[0] : count_;
}

void HashTable::set(uint32_t slot, const HashEntry& e) {
    storeWhole();
    HashEntry& old = entries_[slot];
    const bool sameKey = old.inUse() && e.inUse() && old.nameA == e.nameA && old.nameB == e.nameB;
    if (!sameKey) {
        if (old.inUse()) indexRemove(old, slot);
        if (e.inUse()) indexInsert(e, slot);
    }
    const bool freeBefore = old.isFree();
    old = e;
    if (freeBefore != e.isFree()) freeChanged(slot);
}

void HashTable::erase(uint32_t slot) {
    set(slot, HashEntry::deleted());
    for (uint32_t steps = 0; steps < count_; ++steps) {
        if (!entries_[slot].isDeleted() || !entries_[next(slot)].isFree()) return;
        set(slot, HashEntry());
        slot = slot == 0 ? count_ - 1 : slot - 1;
    }
}

bool HashTable::grow(const std::vector<std::string>& names, std::string* error) {
    std::unordered_map<uint64_t, const std::string*> byHash;
    for (const std::string& name : names) {
        uint32_t a, b;
        nameHashes(name, &a, &b);
        byHash[uint64_t(a) << 32 | b] = &name;
    }
    uint32_t count = 1;
    while (count <= count_) count <<= 1;
    if (count < 16) count = 16;
    if (count > limits::kMaxHashTableEntries) {
        if (error) *error = "the hash table is full";
        return false;
    }
    std::vector<HashEntry> grown(count);
    for (uint32_t i = 0; i < count_; ++i) {
        const HashEntry e = entry(i);
        if (!e.inUse()) continue;
        auto it = byHash.find(uint64_t(e.nameA) << 32 | e.nameB);
        if (it == byHash.end()) {
            if (error)
                *error = "the hash table is full and cannot grow: a member's name is unknown";
            return false;
        }
        uint32_t slot = hashStartSlot(*it->second, count);
        while (grown[slot].inUse()) slot = slot + 1 == count ? 0 : slot + 1;
        grown[slot] = e;
    }
    *this = HashTable(count, std::move(grown));
    return true;
}

HashEntry HashTable::entry(uint32_t slot) const {
    if (slot < entries_.size()) return entries_[slot];
    HashEntry cut;
    cut.blockIndex = kHashEntryDeleted;
    return cut;
}

std::vector<HashEntry> HashTable::decode(std::vector<uint8_t> bytes) {
    const size_t count = bytes.size() / kHashEntrySize;
    bytes.resize(count * kHashEntrySize);
    decryptBytes(bytes.data(), bytes.size(), kHashTableKey);
    std::vector<HashEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * kHashEntrySize;
        HashEntry& e = entries[i];
        std::memcpy(&e.nameA, p, 4);
        std::memcpy(&e.nameB, p + 4, 4);
        std::memcpy(&e.locale, p + 8, 2);
        std::memcpy(&e.platform, p + 10, 2);
        std::memcpy(&e.blockIndex, p + 12, 4);
    }
    return entries;
}

std::vector<uint8_t> HashTable::encode(const std::vector<HashEntry>& entries) {
    std::vector<uint8_t> bytes(entries.size() * kHashEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* p = bytes.data() + i * kHashEntrySize;
        const HashEntry& e = entries[i];
        std::memcpy(p, &e.nameA, 4);
        std::memcpy(p + 4, &e.nameB, 4);
        std::memcpy(p + 8, &e.locale, 2);
        std::memcpy(p + 10, &e.platform, 2);
        std::memcpy(p + 12, &e.blockIndex, 4);
    }
    encryptBytes(bytes.data(), bytes.size(), kHashTableKey);
    return bytes;
}

}  // namespace mpq
