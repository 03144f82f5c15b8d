// Every bound the decompressors apply to outside data, in one place.
#pragma once

#include <cstddef>

namespace mpq::compression_limits {

// Largest intermediate result of a sector compressed with more than one method. The caller's
// buffer bounds the final result; this bounds the scratch memory we allocate ourselves
// (sectors reach 16 MiB with the largest sector shift players' archives use).
constexpr size_t kMaxStagedSize = size_t(64) << 20;

// zlib takes 32-bit counts.
constexpr size_t kMaxStreamSize = 0xFFFFFFFFu;

// bzip2: selectors kept per block. A 900k block needs at most 900000 / 50 + 2 of them; a
// stream may declare up to 32767, and the rest are read and dropped.
constexpr size_t kBzip2MaxSelectors = 18002;

// PKWARE DCL: dictionary sizes a stream may declare (bits of the distance's low part).
constexpr unsigned kMinDictBits = 4;  // 1024 bytes
constexpr unsigned kMaxDictBits = 6;  // 4096 bytes

// ADPCM keeps its step index inside the 89-entry IMA step table.
constexpr int kAdpcmMaxStepIndex = 88;

}  // namespace mpq::compression_limits
