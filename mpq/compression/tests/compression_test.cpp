#include "mpq/compression/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mpq/compression/huffman.h"
#include "mpq/compression/tests/bzip2_streams.h"
#include "mpq/compression/tests/huffman_sectors.h"
#include "mpq/compression/tests/reference_sectors.h"
#include "mpq/compression/tests/sample_data.h"

namespace mpq {
namespace {

using Bytes = std::vector<uint8_t>;

template <size_t N>
Bytes bytes(const uint8_t (&a)[N]) {
    return Bytes(a, a + N);
}

// Runs decompressSector with a buffer of `capacity` bytes and a guard byte behind it.
struct Result {
    bool ok;
    Bytes data;
};
Result decompress(const Bytes& sector, size_t capacity) {
    Bytes out(capacity + 1, 0xEE);  // one guard byte past the capacity
    size_t size = capacity;
    bool ok = decompressSector(sector.data(), sector.size(), out.data(), size);
    EXPECT_EQ(out[capacity], 0xEE) << "wrote past the buffer";
    EXPECT_LE(size, capacity);
    out.resize(ok ? size : 0);
    return {ok, out};
}
Result explode(const Bytes& stream, size_t capacity) {
    Bytes out(capacity + 1, 0xEE);
    size_t size = capacity;
    bool ok = explodeSector(stream.data(), stream.size(), out.data(), size);
    EXPECT_EQ(out[capacity], 0xEE) << "wrote past the buffer";
    out.resize(ok ? size : 0);
    return {ok, out};
}

Bytes withMethod(uint8_t mask, const Bytes& payload) {
    Bytes s(payload.size() + 1);
    s[0] = mask;
    std::copy(payload.begin(), payload.end(), s.begin() + 1);
    return s;
}

Bytes zlibOf(const Bytes& data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// --- deflate

TEST(Deflate, CompressedSectorsRoundTripAtEachLevel) {
    for (int level : {-1, 1, 5, 9}) {
        const Bytes input = test_support::binary(4096, 100 + level);
        Bytes sector;
        ASSERT_TRUE(compressSectorDeflate(input.data(), input.size(), level, sector));
        ASSERT_LT(sector.size(), input.size());
        EXPECT_EQ(sector[0], kCompressDeflate);
        Result r = decompress(sector, input.size());
        ASSERT_TRUE(r.ok) << "level " << level;
        EXPECT_TRUE(r.data == input) << "level " << level;
    }
}

TEST(Deflate, CompressionThatDoesNotShrinkIsRefusedForARawStore) {
    uint32_t seed = 7;
    Bytes noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(test_support::nextRandom(seed));
    const Bytes one{0x41};
    struct Case {
        const char* name;
        Bytes input;
        int level;
    } cases[] = {{"noise", noise, 9},
                 {"one byte", one, 9},
                 {"empty", {}, 9},
                 {"level 10", test_support::text(4096, 1), 10},
                 {"level -2", test_support::text(4096, 1), -2}};
    for (const Case& c : cases) {
        Bytes out{1, 2, 3};
        EXPECT_FALSE(compressSectorDeflate(c.input.data(), c.input.size(), c.level, out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(Deflate, DamagedOrTruncatedStreamsFail) {
    const Bytes input = test_support::text(8192, 3);
    Bytes sector;
    ASSERT_TRUE(compressSectorDeflate(input.data(), input.size(), 9, sector));
    for (size_t pos : {size_t(1), size_t(2), sector.size() / 2, sector.size() - 1}) {
        Bytes bad = sector;
        bad[pos] ^= 0x10;
        EXPECT_FALSE(decompress(bad, input.size()).ok) << "flipped byte " << pos;
    }
    for (size_t cut : {size_t(1), size_t(3), sector.size() / 2, sector.size() - 1}) {
        Bytes bad(sector.begin(), sector.begin() + cut);
        EXPECT_FALSE(decompress(bad, input.size()).ok) << "cut at " << cut;
    }
}

TEST(Deflate, DataLargerThanTheExpectedSizeFailsAndSmallerReportsItsSize) {
    const Bytes input = test_support::text(4096, 4);
    const Bytes sector = withMethod(kCompressDeflate, zlibOf(input));
    EXPECT_FALSE(decompress(sector, input.size() - 1).ok);
    Result r = decompress(sector, input.size() + 100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), input.size());
}

// --- PKWARE DCL

// The example stream of the format's public description.
const Bytes kAiStream{0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
const std::string kAiText = "AIAIAIAIAIAIA";

TEST(Explode, PublishedExampleAndReferenceStreamDecodeExactly) {
    Result ai = explode(kAiStream, kAiText.size());
    ASSERT_TRUE(ai.ok);
    EXPECT_EQ(std::string(ai.data.begin(), ai.data.end()), kAiText);

    const Bytes text = test_support::text(300, 32);
    Result r = explode(bytes(test_support::kImplodedText), text.size());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data == text);
    // The same stream behind the sector method byte.
    Result s = decompress(withMethod(kCompressImplode, bytes(test_support::kImplodedText)), 300);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.data == text);
}

TEST(Explode, BadHeadersFail) {
    const Bytes cases[] = {{}, {0x00}, {0x02, 0x04, 0x82}, {0x00, 0x03, 0x82}, {0x00, 0x07, 0x82}};
    for (const Bytes& c : cases) EXPECT_FALSE(explode(c, 64).ok) << c.size();
}

TEST(Explode, TruncatedStreamsFailOrYieldOnlyCorrectBytes) {
    const Bytes stream = bytes(test_support::kImplodedText);
    const Bytes text = test_support::text(300, 32);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        Result r = explode(Bytes(stream.begin(), stream.begin() + cut), text.size());
        if (!r.ok) continue;
        // Only the end code may be missing; nothing else can pass as success.
        EXPECT_TRUE(Bytes(text.begin(), text.begin() + r.data.size()) == r.data) << cut;
        EXPECT_EQ(r.data.size(), text.size()) << cut;
    }
}

TEST(Explode, DataLargerThanTheExpectedSizeFailsAndSmallerReportsItsSize) {
    EXPECT_FALSE(explode(kAiStream, kAiText.size() - 1).ok);
    EXPECT_FALSE(explode(kAiStream, 1).ok);
    Result r = explode(kAiStream, 100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), kAiText.size());
}

// --- ADPCM

TEST(Adpcm, MonoAndStereoReferenceSectorsDecodeExactly) {
    struct Case {
        const char* name;
        Bytes sector, expected;
    } cases[] = {
        {"mono", bytes(test_support::kAdpcmMonoSector), bytes(test_support::kAdpcmMonoExpected)},
        {"stereo", bytes(test_support::kAdpcmStereoSector),
         bytes(test_support::kAdpcmStereoExpected)},
    };
    for (const Case& c : cases) {
        Result r = decompress(c.sector, c.expected.size());
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_TRUE(r.data == c.expected) << c.name;
        // Samples that would not fit are damage; room to spare reports the real size.
        EXPECT_FALSE(decompress(c.sector, c.expected.size() - 2).ok) << c.name;
        Result roomy = decompress(c.sector, c.expected.size() + 2);
        ASSERT_TRUE(roomy.ok) << c.name;
        EXPECT_EQ(roomy.data.size(), c.expected.size()) << c.name;
        // A sector of odd size loses its last byte to the 16-bit samples; it reads as zero.
        Result odd = decompress(c.sector, c.expected.size() + 1);
        ASSERT_TRUE(odd.ok) << c.name;
        ASSERT_EQ(odd.data.size(), c.expected.size() + 1) << c.name;
        EXPECT_EQ(odd.data.back(), 0) << c.name;
    }
}

TEST(Adpcm, ShortHeadersFailAndAnyShiftByteIsSafe) {
    EXPECT_FALSE(decompress({kCompressAdpcmMono, 0x00, 0x04, 0x10}, 64).ok);
    EXPECT_FALSE(decompress({kCompressAdpcmStereo, 0x00, 0x04, 0x10, 0x00, 0x20}, 64).ok);
    Bytes sector = bytes(test_support::kAdpcmMonoSector);
    for (uint8_t shift : {0x00, 0x1F, 0x20, 0xFF}) {
        sector[2] = shift;
        Result r = decompress(sector, 96);
        ASSERT_TRUE(r.ok) << int(shift);
        EXPECT_EQ(r.data.size(), 96u) << int(shift);
    }
}

// --- Huffman

// Bytes close to what each starting table expects, then every byte value once, so that each
// table also meets bytes it gives no weight and its tree grows to full size.
Bytes forTable(unsigned table, size_t size, uint32_t seed) {
    Bytes out;
    if (table <= 3) {
        out = test_support::text(size, seed);
    } else {
        const unsigned span[] = {16, 64, 8, 16, 32};  // tables 4 to 8
        for (size_t i = 0; i < size; ++i) {
            const uint32_t r = test_support::nextRandom(seed);
            unsigned v = r % span[table - 4];
            if (table >= 6 && (r >> 12) % 2) v |= 0x40;  // ADPCM's sign bit
            if (r % 97 == 0) v = 0x80 + (r >> 9) % 2;    // ADPCM's control codes
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    for (unsigned v = 0; v < 256; ++v) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes huffmanSector(const Bytes& input, unsigned table) {
    Bytes stream;
    EXPECT_TRUE(detail::compressHuffman(input.data(), input.size(), table, stream));
    return withMethod(kCompressHuffman, stream);
}

TEST(Huffman, ReferenceSectorsDecodeExactly) {
    struct Case {
        const char* name;
        Bytes sector, expected;
    } cases[] = {
        {"adaptive table, text", bytes(test_support::kHuffmanTextSector),
         test_support::text(300, 33)},
        {"table 1, text", bytes(test_support::kHuffmanTable1Sector), test_support::text(120, 35)},
        {"fixed table under ADPCM", bytes(test_support::kHuffmanAdpcmSector),
         bytes(test_support::kHuffmanAdpcmExpected)},
    };
    for (const Case& c : cases) {
        Result r = decompress(c.sector, c.expected.size());
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_TRUE(r.data == c.expected) << c.name;
    }
}

TEST(Huffman, EveryTableRoundTripsWithBytesItDoesNotWeigh) {
    for (unsigned table = 0; table < detail::kHuffmanTables; ++table) {
        const Bytes inputs[] = {{}, {0x41}, forTable(table, 5000, 40 + table)};
        for (const Bytes& input : inputs) {
            Result r = decompress(huffmanSector(input, table), input.size());
            ASSERT_TRUE(r.ok) << "table " << table << ", " << input.size() << " bytes";
            EXPECT_TRUE(r.data == input) << "table " << table << ", " << input.size() << " bytes";
        }
    }
    Bytes unused;
    EXPECT_FALSE(detail::compressHuffman(nullptr, 0, detail::kHuffmanTables, unused));
}

TEST(Huffman, DamagedStreamsFail) {
    const Bytes input = test_support::text(2000, 41);
    const Bytes good = huffmanSector(input, 0);
    ASSERT_TRUE(decompress(good, input.size()).ok);
    // The first byte after the method names the table; there are nine.
    for (uint8_t table : {0x09, 0x10, 0x80, 0xFF}) {
        Bytes bad = good;
        bad[1] = table;
        EXPECT_FALSE(decompress(bad, input.size()).ok) << "table " << int(table);
    }
    // A cut stream fails, except that the end code may be missing once every expected byte
    // is there (the reference reads those): then the data must be whole.
    for (size_t cut = 1; cut < good.size(); ++cut) {
        const Bytes shorter(good.begin(), good.begin() + cut);
        EXPECT_FALSE(decompress(shorter, input.size() + 1).ok) << "cut at " << cut;
        Result r = decompress(shorter, input.size());
        if (r.ok) {
            EXPECT_TRUE(r.data == input) << "cut at " << cut;
        }
    }
    // Table 0 codes "new byte" as 000, and byte 0 is in its tree from the start. Whatever
    // follows, a stream that brings byte 0 as new again is damaged.
    for (unsigned rest = 0; rest < 32 * 256; ++rest) {
        const Bytes sector{kCompressHuffman, 0x00, 0x00, static_cast<uint8_t>((rest & 31) << 3),
                           static_cast<uint8_t>(rest >> 5)};
        ASSERT_FALSE(decompress(sector, 64).ok) << rest;
    }
}

TEST(Huffman, StreamsWithoutTheirEndCodeReadWhenEveryExpectedByteIsThere) {
    size_t read = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const Bytes input = test_support::text(500 + k, 50 + k);
        const Bytes sector = huffmanSector(input, 0);
        // Some of these streams hold nothing but end code in their last byte.
        Result r = decompress(Bytes(sector.begin(), sector.end() - 1), input.size());
        if (!r.ok) continue;
        ++read;
        EXPECT_TRUE(r.data == input) << k;
    }
    EXPECT_GT(read, 0u);
}

TEST(Huffman, DataLargerThanTheExpectedSizeFailsAndSmallerReportsItsSize) {
    const Bytes input = test_support::text(1000, 42);
    const Bytes sector = huffmanSector(input, 0);
    EXPECT_FALSE(decompress(sector, input.size() - 1).ok);
    EXPECT_FALSE(decompress(sector, 0).ok);
    Result r = decompress(sector, input.size() + 100);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data == input);
}

// --- bzip2

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Bzip2, BlocksAndStreamsOneAfterAnotherReadExactly) {
    const Bytes blocks = bytes(test_support::kThreeBlocks);
    const Bytes runs = bytes(test_support::kRunsAndCounts);
    const Bytes both = concat({test_support::threeBlocksData(), test_support::runsAndCountsData()});
    Result r = decompress(withMethod(0x10, concat({blocks, runs})), both.size());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data == both);
    EXPECT_FALSE(decompress(withMethod(0x10, concat({blocks, runs})), both.size() - 1).ok);

    r = decompress(withMethod(0x10, runs), 5000);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data == test_support::runsAndCountsData());
}

TEST(Bzip2, WhatFollowsAStreamIsReadAsAStreamOnlyWhenItStartsLikeOne) {
    const Bytes runs = bytes(test_support::kRunsAndCounts);
    const Bytes expected = test_support::runsAndCountsData();
    const Bytes emptyStream{'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};
    struct Case {
        const char* what;
        Bytes tail;
        bool ok;
    } cases[] = {
        {"an empty stream", emptyStream, true},
        {"bytes of no stream", {'x', 'y', 'z', 0}, true},
        {"a stream header alone", {'B', 'Z', 'h', '9'}, false},
        {"a stream with a bad block size", {'B', 'Z', 'h', '0', 0x17, 0x72}, false},
        {"an empty stream with a wrong CRC",
         {'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 1},
         false},
    };
    for (const Case& c : cases) {
        Result r = decompress(withMethod(0x10, concat({runs, c.tail})), expected.size());
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (r.ok) {
            EXPECT_TRUE(r.data == expected) << c.what;
        }
    }
    EXPECT_TRUE(decompress(withMethod(0x10, emptyStream), 0).ok);
    EXPECT_FALSE(decompress(withMethod(0x10, {}), 0).ok);
}

TEST(Bzip2, EveryTruncationFails) {
    for (const Bytes& stream :
         {bytes(test_support::kRunsAndCounts), bytes(test_support::kThreeBlocks)}) {
        for (size_t keep = 0; keep < stream.size(); ++keep) {
            const Bytes cut(stream.begin(), stream.begin() + keep);
            EXPECT_FALSE(decompress(withMethod(0x10, cut), 300000).ok) << keep;
        }
    }
}

TEST(Bzip2, AFlippedBitFailsOrLeavesTheDataExact) {
    const Bytes stream = bytes(test_support::kRunsAndCounts);
    const Bytes expected = test_support::runsAndCountsData();
    // From byte 34 on: the code of the only table the selectors pick, the coded symbols, the
    // CRCs. Before it, a flip may only touch what nothing reads: the block size '9' that may
    // become '8', the lengths of the table no selector picks. The last byte ends in padding.
    const size_t usedFrom = 34;
    for (size_t at = 0; at < stream.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = stream;
            bad[at] ^= uint8_t(1 << bit);
            Result r = decompress(withMethod(0x10, bad), expected.size());
            if (!r.ok) continue;
            EXPECT_TRUE(r.data == expected) << at << " bit " << bit;
            EXPECT_TRUE(at < usedFrom || at == stream.size() - 1) << at << " bit " << bit;
        }
    }
}

// --- method byte

TEST(MethodByte, MethodsThisFormatVersionDoesNotHaveFail) {
    const Bytes payload = zlibOf(test_support::text(512, 5));
    // No method, an undefined bit, LZMA, sparse (alone and with deflate), both ADPCM layouts.
    for (uint8_t mask : {0x00, 0x04, 0x06, 0x12, 0x20, 0x22, 0xC0, 0xC2}) {
        EXPECT_FALSE(decompress(withMethod(mask, payload), 512).ok) << std::hex << int(mask);
    }
    EXPECT_FALSE(decompress({}, 512).ok);
}

TEST(MethodByte, Bzip2SectorIsReadAndItsCapacityAndCrcAreChecked) {
    const std::string text = "hello hello hello hello MPQ";
    const Bytes sector{0x10, 0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59,
                       0xb1, 0xb7, 0x76, 0xc8, 0x00, 0x00, 0x07, 0x17, 0x00, 0x40, 0x00,
                       0x00, 0x02, 0x60, 0x00, 0x02, 0x44, 0xa0, 0x00, 0x20, 0xaa, 0x87,
                       0xa0, 0x84, 0x30, 0x23, 0x4e, 0xfa, 0x61, 0x39, 0x78, 0x68, 0xf8,
                       0xbb, 0x92, 0x29, 0xc2, 0x84, 0x85, 0x8d, 0xbb, 0xb6, 0x40};
    Result r = decompress(sector, text.size());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), text);
    EXPECT_FALSE(decompress(sector, text.size() - 1).ok);
    Bytes bad = sector;
    bad[30] ^= 0x01;
    EXPECT_FALSE(decompress(bad, text.size()).ok);
}

TEST(MethodByte, CombinedMethodsAreUndoneInTheFormatsOrder) {
    // A writer applies ADPCM first and deflate last; the reader undoes deflate first.
    struct Case {
        uint8_t mask;
        Bytes adpcm, expected;
    } cases[] = {
        {0x42, bytes(test_support::kAdpcmMonoSector), bytes(test_support::kAdpcmMonoExpected)},
        {0x82, bytes(test_support::kAdpcmStereoSector), bytes(test_support::kAdpcmStereoExpected)},
    };
    for (const Case& c : cases) {
        const Bytes adpcmPayload(c.adpcm.begin() + 1, c.adpcm.end());
        const Bytes sector = withMethod(c.mask, zlibOf(adpcmPayload));
        Result r = decompress(sector, c.expected.size());
        ASSERT_TRUE(r.ok) << std::hex << int(c.mask);
        EXPECT_TRUE(r.data == c.expected) << std::hex << int(c.mask);
        Bytes bad = sector;
        bad[bad.size() - 2] ^= 0x40;  // inside the zlib checksum
        EXPECT_FALSE(decompress(bad, c.expected.size()).ok);
    }
}

}  // namespace
}  // namespace mpq
