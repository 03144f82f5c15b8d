// Archives made by the independent reference library (StormLib), for the interop tests of
// the reader and the updater. Native only.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mpq {
namespace test_support {

enum class Content { Text, Binary, WaveMono, WaveStereo };

struct StormMember {
    std::string name;
    size_t size;  // for waves: bytes of samples (a 44-byte header comes first)
    Content content;
    uint32_t flags;        // MPQ_FILE_* of the reference library
    uint32_t compression;  // MPQ_COMPRESSION_*; for waves the quality (MPQ_WAVE_QUALITY_*)
    uint32_t seed;
    bool lossy() const { return content == Content::WaveMono || content == Content::WaveStereo; }
};

struct StormArchiveSpec {
    std::string what;
    uint32_t createFlags;  // MPQ_CREATE_*
    uint32_t maxFiles;     // decides the hash table size
    std::vector<StormMember> members;
    uint32_t sectorSize = 0;     // 0: the usual 4096
    uint32_t formatVersion = 0;  // MPQ_FORMAT_VERSION_1 .. _4 (0 .. 3)
};

// Test output names the archive instead of dumping its bytes.
inline void PrintTo(const StormArchiveSpec& spec, std::ostream* os) { *os << spec.what; }

// One archive for each member kind and archive shape the reader must handle.
const std::vector<StormArchiveSpec>& stormArchiveSpecs();

// The bytes a member is made from (deterministic from its fields).
std::vector<uint8_t> memberContent(const StormMember& member);

// Makes the archive at `path` (replacing any file there); false with a reason.
bool buildStormArchive(const std::string& path, const StormArchiveSpec& spec, std::string* error);

// Reads a member back through the reference library.
bool stormReadMember(const std::string& archivePath, const std::string& name,
                     std::vector<uint8_t>* out);

}  // namespace test_support
}  // namespace mpq
