// bzip2 streams made by the reference library, read by our decoder byte-exact; damaged ones
// fail; and how fast ours reads next to the reference.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mpq/compression/compression.h"
#include "mpq/compression/methods.h"
#include "mpq/compression/tests/sample_data.h"

namespace mpq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes referenceCompress(const Bytes& input, int level) {
    unsigned size = unsigned(input.size() + input.size() / 100 + 600);
    Bytes out(size);
    // The reference takes a mutable pointer but only reads through it, and wants one even
    // for no bytes.
    static char none;
    char* in =
        input.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, in,
                                            unsigned(input.size()), level, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    out.resize(rc == BZ_OK ? size : 0);
    return out;
}

// Decodes into `capacity` bytes followed by guard bytes that must stay untouched.
struct Result {
    bool ok;
    Bytes data;
};
Result decode(const Bytes& stream, size_t capacity) {
    Bytes out(capacity + 16, 0xEE);
    size_t size = capacity;
    const bool ok = detail::decompressBzip2(stream.data(), stream.size(), out.data(), size);
    EXPECT_TRUE(std::all_of(out.begin() + capacity, out.end(), [](uint8_t b) { return b == 0xEE; }))
        << "wrote past the buffer";
    out.resize(ok ? size : 0);
    return {ok, out};
}

Bytes random(size_t size, uint32_t seed) {
    Bytes out(size);
    for (uint8_t& b : out) b = uint8_t(test_support::nextRandom(seed));
    return out;
}

// Long runs of one byte, so the first run-length pass writes counts of every size and
// RUNA/RUNB numbers grow long.
Bytes runs(size_t size, uint32_t seed) {
    Bytes out;
    while (out.size() < size) {
        const uint32_t r = test_support::nextRandom(seed);
        out.insert(out.end(), 1 + r % 600, uint8_t(r >> 12));
    }
    out.resize(size);
    return out;
}

// The encoder cuts a block at 100000 x level - 19 bytes of its first run-length pass.
constexpr size_t kLevel1Block = 100000 - 19;

struct Case {
    const char* name;
    int level;
    std::function<Bytes()> data;
};

TEST(Bzip2RoundTrip, ReferenceStreamsReadExactlyAndNeedTheirWholeSize) {
    const Case cases[] = {
        {"empty", 1, [] { return Bytes(); }},
        {"empty", 9, [] { return Bytes(); }},
        {"one byte", 1, [] { return Bytes{0x42}; }},
        {"one byte", 9, [] { return Bytes{0x00}; }},
        {"a full block", 1, [] { return random(kLevel1Block, 1); }},
        {"a block and one byte", 1, [] { return random(kLevel1Block + 1, 2); }},
        {"a 900k block and one byte", 9, [] { return random(9 * 100000 - 19 + 1, 3); }},
        {"text in several blocks", 1, [] { return test_support::text(450000, 4); }},
        {"text in several blocks", 9, [] { return test_support::text(2000000, 5); }},
        {"binary", 9, [] { return test_support::binary(300000, 6); }},
        {"random", 9, [] { return random(200000, 7); }},
        {"one byte repeated", 1, [] { return Bytes(3000000, 'a'); }},
        {"one byte repeated", 9, [] { return Bytes(3000000, 0); }},
        {"runs", 1, [] { return runs(500000, 8); }},
        {"every byte value", 9,
         [] {
             Bytes b(256 * 40);
             for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 256);
             return b;
         }},
        {"a sector of text", 9, [] { return test_support::text(4096, 9); }},
        {"four equal bytes at the end", 9, [] { return Bytes{1, 2, 3, 3, 3, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(c.level));
        const Bytes input = c.data();
        const Bytes stream = referenceCompress(input, c.level);
        ASSERT_FALSE(stream.empty());
        Result r = decode(stream, input.size());
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.data == input);
        r = decode(stream, input.size() + 1000);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.data.size(), input.size());
        if (!input.empty()) {
            EXPECT_FALSE(decode(stream, input.size() - 1).ok);
        }
    }
}

TEST(Bzip2RoundTrip, ConcatenatedReferenceStreamsReadAsOne) {
    const Bytes a = test_support::text(150000, 10);
    const Bytes b = runs(20000, 11);
    Bytes stream = referenceCompress(a, 1);
    const Bytes second = referenceCompress(b, 9);
    stream.insert(stream.end(), second.begin(), second.end());
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    Result r = decode(stream, both.size());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data == both);
    EXPECT_FALSE(decode(stream, both.size() - 1).ok);
}

TEST(Bzip2Damage, FlippedBytesAndCutsOfAManyBlockStreamFailOrReadExactly) {
    const Bytes input = test_support::binary(250000, 12);
    const Bytes stream = referenceCompress(input, 1);
    uint32_t seed = 13;
    size_t failed = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes bad = stream;
        const size_t at = test_support::nextRandom(seed) % bad.size();
        bad[at] ^= uint8_t(1 + test_support::nextRandom(seed) % 255);
        Result r = decode(bad, input.size());
        if (r.ok) {
            EXPECT_TRUE(r.data == input) << "byte " << at;
        } else {
            ++failed;
        }
    }
    EXPECT_GT(failed, 250u);
    for (size_t keep = 0; keep < stream.size(); keep += 1 + stream.size() / 200) {
        const Bytes cut(stream.begin(), stream.begin() + keep);
        EXPECT_FALSE(decode(cut, input.size()).ok) << keep;
    }
}

// Prints figures; never a timed assertion. Meaningful in a build without sanitizers.
TEST(Bzip2Throughput, PrintsOursNextToTheReference) {
    using Clock = std::chrono::steady_clock;
    struct Load {
        const char* name;
        Bytes input;
        size_t piece;  // compressed separately, as sectors are
        int level;
    } loads[] = {
        {"text, 900k blocks", test_support::text(4 << 20, 20), 4 << 20, 9},
        {"binary, 900k blocks", test_support::binary(4 << 20, 21), 4 << 20, 9},
        {"text, 4 KiB sectors", test_support::text(4 << 20, 22), 4096, 9},
        {"binary, 64 KiB sectors", test_support::binary(4 << 20, 23), 65536, 9},
    };
    for (const Load& load : loads) {
        std::vector<Bytes> streams;
        for (size_t at = 0; at < load.input.size(); at += load.piece) {
            const size_t n = std::min(load.piece, load.input.size() - at);
            streams.push_back(referenceCompress(
                Bytes(load.input.begin() + at, load.input.begin() + at + n), load.level));
        }
        Bytes out(load.piece);
        auto time = [&](auto&& decodeOne) {
            double best = 1e9;
            for (int rep = 0; rep < 3; ++rep) {
                const auto start = Clock::now();
                size_t total = 0;
                for (size_t i = 0; i < streams.size(); ++i) {
                    const size_t n = decodeOne(streams[i]);
                    EXPECT_TRUE(std::equal(out.begin(), out.begin() + n,
                                           load.input.begin() + i * load.piece));
                    total += n;
                }
                EXPECT_EQ(total, load.input.size());
                best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            }
            return best;
        };
        const double ours = time([&](const Bytes& s) {
            size_t size = out.size();
            EXPECT_TRUE(detail::decompressBzip2(s.data(), s.size(), out.data(), size));
            return size;
        });
        const double reference = time([&](const Bytes& s) {
            unsigned size = unsigned(out.size());
            char* in = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
            EXPECT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size, in,
                                                 unsigned(s.size()), 0, 0),
                      BZ_OK);
            return size_t(size);
        });
        const double mb = double(load.input.size()) / (1 << 20);
        std::printf("bzip2 %-24s ours %7.1f MB/s, reference %7.1f MB/s, ours takes %.2fx\n",
                    load.name, mb / ours, mb / reference, ours / reference);
    }
}

}  // namespace
}  // namespace mpq
