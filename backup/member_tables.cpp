#include "backup/member_tables.h"

#include "backup/archive_crypto.h"

namespace {

const uint32_t kNoBlock = 0xFFFFFFFF;       // a hash slot never used
const uint32_t kDeletedBlock = 0xFFFFFFFE;  // a hash slot whose member was deleted
const uint32_t kMemberExists = 0x80000000;  // block flag of a member that is there

}  // namespace

MemberSizes membersFromTables(std::vector<uint32_t> hashTable, std::vector<uint32_t> blockTable) {
    const size_t hashEntries = hashTable.size() / 4;
    const size_t blockEntries = blockTable.size() / 4;
    decryptWords(hashTable.data(), hashEntries * 4, hashName("(hash table)", NameHash::kFileKey));
    decryptWords(blockTable.data(), blockEntries * 4,
                 hashName("(block table)", NameHash::kFileKey));

    MemberSizes members;
    for (size_t slot = 0; slot < hashEntries; ++slot) {
        const uint32_t* entry = &hashTable[slot * 4];
        const uint32_t block = entry[3];
        if (block == kNoBlock || block == kDeletedBlock || block >= blockEntries) continue;
        const uint32_t* blockEntry = &blockTable[static_cast<size_t>(block) * 4];
        if ((blockEntry[3] & kMemberExists) == 0) continue;
        MemberKey key;
        key.nameA = entry[0];
        key.nameB = entry[1];
        key.locale = static_cast<uint16_t>(entry[2] & 0xFFFF);
        // Two slots with one key are damage; the first in the table counts.
        members.emplace(key, blockEntry[2]);
    }
    return members;
}
