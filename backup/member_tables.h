#pragma once
// The members an archive's hash and block tables list, from the tables' bytes as they lie
// in the file (encrypted). No file access and no Win32, so it is also fuzzed natively.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

// A member as the hash table knows it: the two check hashes of its name and its locale
// (the tables hold no names).
struct MemberKey {
    uint32_t nameA = 0;
    uint32_t nameB = 0;
    uint16_t locale = 0;
    bool operator==(const MemberKey& other) const {
        return nameA == other.nameA && nameB == other.nameB && locale == other.locale;
    }
    bool operator<(const MemberKey& other) const {
        return std::tie(nameA, nameB, locale) < std::tie(other.nameA, other.nameB, other.locale);
    }
};

// Each existing member with its size unpacked.
using MemberSizes = std::map<MemberKey, uint64_t>;

// Decrypts both tables (four words an entry; a last partial entry is ignored) and lists
// every hash slot that names an existing block. Slots naming no block, a deleted one, one
// beyond the block table or a block without its exists flag list nothing.
MemberSizes membersFromTables(std::vector<uint32_t> hashTable, std::vector<uint32_t> blockTable);
