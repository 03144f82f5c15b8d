#pragma once
// Files that a restore takes for a whole archive, and cut or damaged ones it refuses.

#include <cstdint>
#include <cstring>
#include <string>

namespace test_support {

// Writes an archive header at `at` of `bytes`: 32 bytes, the archive reaching to the end
// of `bytes`, a one-entry hash table and a one-entry block table filling its last 32
// bytes. The other bytes stay as they are.
inline void putArchiveHeader(std::string& bytes, size_t at = 0) {
    const uint32_t archiveSize = static_cast<uint32_t>(bytes.size() - at);
    const uint32_t fields[8] = {
        0x1A51504D, 32, archiveSize, 3u << 16, archiveSize - 32, archiveSize - 16, 1, 1};
    std::memcpy(&bytes[at], fields, sizeof fields);
}

// `bytes` with an archive header at its start; at least 64 bytes are needed.
inline std::string withArchiveHeader(std::string bytes) {
    putArchiveHeader(bytes);
    return bytes;
}

}  // namespace test_support
