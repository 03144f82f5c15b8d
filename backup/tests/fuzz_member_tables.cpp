// Fuzz target: any bytes as the two tables of an archive, split where the first two bytes
// say, listed as a restore lists them before comparing two archives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "backup/member_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t words = (size - 2) / 4;
    std::vector<uint32_t> all(words);
    if (words > 0) std::memcpy(all.data(), data + 2, words * 4);
    const size_t split =
        (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (words + 1);
    std::vector<uint32_t> hashes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(split));
    std::vector<uint32_t> blocks(all.begin() + static_cast<std::ptrdiff_t>(split), all.end());
    const size_t slots = hashes.size() / 4;
    const MemberSizes members = membersFromTables(std::move(hashes), std::move(blocks));
    // Every member comes from a hash slot of its own.
    if (members.size() > slots) std::abort();
    return 0;
}
