// Sectors compressed by an independent MPQ implementation must decompress byte-exact with
// ours, and ours must be readable by it.
#include <StormLib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mpq/compression/compression.h"
#include "mpq/compression/huffman.h"
#include "mpq/compression/tests/sample_data.h"

namespace mpq {
namespace {

using Bytes = std::vector<uint8_t>;

struct Row {
    const char* name;
    unsigned mask;  // 0: a bare DCL stream made with SCompImplode
    int cmpType;
    int level;
    std::function<Bytes()> data;
};

Bytes referenceCompress(const Row& row, Bytes input) {
    Bytes out(input.size() * 2 + 1024);
    int size = static_cast<int>(out.size());
    int ok = row.mask == 0
                 ? SCompImplode(out.data(), &size, input.data(), static_cast<int>(input.size()))
                 : SCompCompress(out.data(), &size, input.data(), static_cast<int>(input.size()),
                                 row.mask, row.cmpType, row.level);
    if (!ok) return {};
    out.resize(size);
    return out;
}

// What the reference itself makes of its bytes; lossy methods are compared with this.
Bytes referenceDecompress(Bytes packed, size_t expected) {
    Bytes out(expected);
    int size = static_cast<int>(out.size());
    if (!SCompDecompress(out.data(), &size, packed.data(), static_cast<int>(packed.size())))
        return {};
    out.resize(size);
    return out;
}

// Text with GBK names in it: bytes above 0x7F are new to the text table.
Bytes withGbk(Bytes text) {
    const std::string name = "地形\\贴图\\灰谷.blp";
    for (size_t at = 100; at + name.size() < text.size(); at += 700) {
        std::copy(name.begin(), name.end(), text.begin() + at);
    }
    return text;
}

// Bytes below `span`, with ADPCM's sign bit on half of them if asked, its control codes
// 0x80 and 0x81 now and then, and a byte no small-value table weighs.
Bytes sampleBytes(size_t size, unsigned span, bool sign, uint32_t seed) {
    Bytes out(size);
    for (uint8_t& b : out) {
        const uint32_t r = test_support::nextRandom(seed);
        unsigned v = r % span;
        if (sign && (r >> 12) % 2) v |= 0x40;
        if (r % 97 == 0) v = 0x80 + (r >> 9) % 2;
        if (r % 89 == 0) v = 0xC1;
        b = static_cast<uint8_t>(v);
    }
    return out;
}

const std::vector<Row>& rows() {
    using namespace test_support;
    static const std::vector<Row> table = {
        {"deflate", 0x02, 0, 9, [] { return binary(4096, 1); }},
        {"deflate_large_sector", 0x02, 0, 6, [] { return binary(1 << 20, 2); }},
        {"pkware_binary_dict1024", 0x08, 0, 0, [] { return binary(0x500, 3); }},
        {"pkware_binary_dict2048", 0x08, 0, 0, [] { return binary(0xA00, 4); }},
        {"pkware_binary_dict4096", 0x08, 0, 0, [] { return binary(65536, 5); }},
        {"pkware_text", 0x08, 0, 0, [] { return text(4096, 6); }},
        {"pkware_large_sector", 0x08, 0, 0, [] { return binary(1 << 20, 7); }},
        {"implode_bare_stream", 0, 0, 0, [] { return text(4096, 8); }},
        {"bzip2", 0x10, 0, 9, [] { return text(65536, 9); }},
        {"adpcm_mono", 0x40, 0, 4, [] { return wave(2048, 1, 10); }},
        {"adpcm_stereo", 0x80, 0, 4, [] { return wave(1024, 2, 11); }},
        {"adpcm_mono_low_quality", 0x40, 0, 2, [] { return wave(2048, 1, 12); }},
        {"adpcm_stereo_odd_sector", 0x80, 0, 4,
         [] {
             Bytes w = wave(1000, 2, 17);
             w.resize(w.size() - 1);
             return w;
         }},
        // Huffman alone from each starting table, on data of the kind the table expects.
        {"huffman_table0_text", 0x01, 0, 0, [] { return text(4096, 13); }},
        {"huffman_table0_binary", 0x01, 0, 0, [] { return binary(4096, 18); }},
        {"huffman_table1_binary", 0x01, 1, 0, [] { return binary(4096, 19); }},
        {"huffman_table2_text_with_gbk", 0x01, 2, 0, [] { return withGbk(text(4096, 20)); }},
        {"huffman_table3_text", 0x01, 3, 0, [] { return text(4096, 21); }},
        {"huffman_table4_small_values", 0x01, 4, 0,
         [] { return sampleBytes(4096, 16, false, 22); }},
        {"huffman_table5_small_values", 0x01, 5, 0,
         [] { return sampleBytes(4096, 64, false, 23); }},
        {"huffman_table6_adpcm_bytes", 0x01, 6, 0, [] { return sampleBytes(4096, 8, true, 24); }},
        {"huffman_table7_adpcm_bytes", 0x01, 7, 0, [] { return sampleBytes(4096, 16, true, 25); }},
        {"huffman_table8_adpcm_bytes", 0x01, 8, 0, [] { return sampleBytes(4096, 32, true, 26); }},
        {"huffman_large_sector", 0x01, 0, 0, [] { return text(1 << 20, 27); }},
        {"huffman_adpcm_mono", 0x41, 0, 4, [] { return wave(2048, 1, 14); }},
        {"huffman_adpcm_stereo", 0x81, 0, 4, [] { return wave(1024, 2, 15); }},
        {"deflate_huffman_adpcm", 0x43, 0, 4, [] { return wave(2048, 1, 16); }},
    };
    return table;
}

class FromReference : public ::testing::TestWithParam<Row> {};

TEST_P(FromReference, DecompressesToTheReferenceResultOrFailsWhenTheMethodIsMissing) {
    const Row& row = GetParam();
    const Bytes input = row.data();
    const Bytes packed = referenceCompress(row, input);
    ASSERT_FALSE(packed.empty());
    ASSERT_LT(packed.size(), input.size()) << "the reference stored it raw";
    const bool lossy = (row.mask & 0xC0) != 0;
    Bytes expected = lossy ? referenceDecompress(packed, input.size()) : input;
    // The reference leaves the odd byte it dropped unwritten; we give it as zero.
    if (lossy && input.size() % 2 == 1) expected.push_back(0);
    ASSERT_EQ(expected.size(), input.size());

    Bytes out(input.size());
    size_t size = out.size();
    const bool ok = row.mask == 0
                        ? explodeSector(packed.data(), packed.size(), out.data(), size)
                        : decompressSector(packed.data(), packed.size(), out.data(), size);
    ASSERT_TRUE(ok);
    ASSERT_EQ(size, expected.size());
    EXPECT_TRUE(out == expected);
}

INSTANTIATE_TEST_SUITE_P(Methods, FromReference, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToReference, OurHuffmanStreamsAreTheReferencesOwnForEveryTable) {
    for (unsigned table = 0; table < detail::kHuffmanTables; ++table) {
        const Bytes input = table < 4 ? withGbk(test_support::text(8192, 30 + table))
                                      : sampleBytes(8192, 16, table >= 6, 30 + table);
        Bytes stream;
        ASSERT_TRUE(detail::compressHuffman(input.data(), input.size(), table, stream));
        Bytes ours{kCompressHuffman};
        ours.insert(ours.end(), stream.begin(), stream.end());
        Row row{"", kCompressHuffman, static_cast<int>(table), 0, nullptr};
        EXPECT_TRUE(referenceCompress(row, input) == ours) << "table " << table;
        EXPECT_TRUE(referenceDecompress(ours, input.size()) == input) << "table " << table;
    }
}

TEST(ToReference, OurDeflateSectorsDecompressWithTheReference) {
    for (int level : {1, 6, 9}) {
        const Bytes input = test_support::binary(4096 * 3, 20 + level);
        Bytes packed;
        ASSERT_TRUE(compressSectorDeflate(input.data(), input.size(), level, packed));
        EXPECT_TRUE(referenceDecompress(packed, input.size()) == input) << "level " << level;
    }
}

}  // namespace
}  // namespace mpq
