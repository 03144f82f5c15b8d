// Sector (de)compression of MPQ archives.
//
// A compressed sector starts with one byte that is a bitmask of the methods applied to it.
// Decompression undoes them in the fixed order the format uses: bzip2 / implode / deflate
// first, then Huffman, then ADPCM (stereo or mono). Every function here treats its input as
// hostile: it never reads past `in + inSize`, never writes past `out + outSize`, and reports
// damage by returning false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpq {

// Method bits of the leading byte of a compressed sector.
enum CompressionMethod : uint8_t {
    kCompressHuffman = 0x01,
    kCompressDeflate = 0x02,
    kCompressImplode = 0x08,
    kCompressBzip2 = 0x10,
    kCompressSparse = 0x20,  // not supported: a read of it fails
    kCompressAdpcmMono = 0x40,
    kCompressAdpcmStereo = 0x80,
    kCompressLzma = 0x12,  // a value of its own, not a combination; not supported
};

// A sector stored with the method byte first. `outSize` in: the expected size (capacity of
// `out`); out: the bytes produced, never more than the capacity. The caller compares it with
// the size it expects. False on any error, on data that would not fit, or on a method this
// library does not read.
bool decompressSector(const uint8_t* in, size_t inSize, uint8_t* out, size_t& outSize);

// Data of members with the old imploded flag: a PKWARE DCL stream without a method byte.
// Same contract as decompressSector.
bool explodeSector(const uint8_t* in, size_t inSize, uint8_t* out, size_t& outSize);

// Writes the method byte 0x02 and a zlib stream of `in` at `level` (0..9) into `out`, which is
// cleared first. False when the result would not be smaller than the input: the caller then
// stores the sector raw, as the format expects.
bool compressSectorDeflate(const uint8_t* in, size_t inSize, int level, std::vector<uint8_t>& out);

}  // namespace mpq
