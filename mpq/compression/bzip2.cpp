// bzip2 streams, decompression only.
//
// A stream is "BZh", a digit d (blocks of at most d x 100000 bytes), blocks, and an end mark
// with a CRC over the blocks' CRCs. Bits are read from the highest bit of each byte down.
// A block undoes, in this order:
//   - Huffman codes: up to six tables, the one in use switching every 50 symbols;
//   - runs of the front symbol, written as bijective base-2 numbers (RUNA = 1, RUNB = 2);
//   - move-to-front over the bytes the block uses;
//   - the Burrows-Wheeler transform, from the row the original data sits in;
//   - a first run-length pass: four equal bytes are followed by a count of more of them.
// Then the block's CRC is checked against the bytes it produced.
//
// Sectors hold one stream; streams written one after another are read in turn. Bytes after a
// stream that do not start another one are ignored, as earlier builds of this reader did, so
// sectors they read keep reading.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "mpq/compression/limits.h"
#include "mpq/compression/methods.h"

namespace mpq::detail {
namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;  // BCD pi
constexpr uint64_t kEndMagic = 0x177245385090;    // BCD sqrt(pi)
constexpr size_t kBlockUnit = 100000;
constexpr unsigned kMinGroups = 2;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kGroupSize = 50;
constexpr unsigned kMaxAlphabet = 258;  // RUNA, RUNB, 255 move-to-front positions, end of block
constexpr unsigned kMaxCodeBits = 20;
constexpr unsigned kRunA = 0;
constexpr unsigned kRunB = 1;

// CRC-32, polynomial 0x04C11DB7, most significant bit first (not zlib's reflected one).
struct CrcTable {
    std::array<uint32_t, 256> v{};
    constexpr CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            v[i] = c;
        }
    }
};
constexpr CrcTable kCrc;

inline uint32_t crcByte(uint32_t crc, uint8_t b) { return (crc << 8) ^ kCrc.v[(crc >> 24) ^ b]; }

// Most significant bit first. Past the input's end it yields zero bits, so the hot loops need
// no end test; overrun() tells whether any of them were consumed. Every loop that reads is
// bounded by a count or a limit, so a stream that runs off the end still stops soon.
class BitReader {
  public:
    BitReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    // The next `n` (1..32) bits without consuming them.
    uint32_t peek(unsigned n) {
        if (count_ < 32) refill();
        return static_cast<uint32_t>(buf_ >> (64 - n));
    }
    void skip(unsigned n) {
        buf_ <<= n;
        count_ -= n;
    }
    uint32_t get(unsigned n) {
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    bool bit() { return get(1) != 0; }
    void alignToByte() { skip(count_ % 8); }
    bool overrun() const { return padding_ > count_; }
    bool atEnd() const { return p_ == end_ && padding_ >= count_; }

  private:
    void refill() {
        while (count_ <= 56) {
            uint64_t b = 0;
            if (p_ < end_) {
                b = *p_++;
            } else {
                padding_ += 8;
            }
            buf_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buf_ = 0;
    unsigned count_ = 0;    // bits in buf_, from its top
    uint64_t padding_ = 0;  // zero bits appended after the input's end
};

// A canonical Huffman code: codes of one length are consecutive, in symbol order, shorter
// lengths first. Codes up to kFastBits long decode with one table look-up; longer ones by
// comparing against each length's first code.
class HuffmanTable {
  public:
    static constexpr unsigned kFastBits = 10;

    // False for lengths that claim more codes than exist. An incomplete code is accepted;
    // reading one of its missing codes fails.
    bool build(const uint8_t* lengths, unsigned symbols) {
        unsigned count[kMaxCodeBits + 1] = {};
        for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
        int64_t left = 1;
        uint32_t code = 0;
        unsigned offset = 0;
        unsigned next[kMaxCodeBits + 1] = {};
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            left = left * 2 - count[len];
            if (left < 0) return false;
            first_[len] = code;
            count_[len] = count[len];
            offset_[len] = offset;
            next[len] = offset;
            offset += count[len];
            code = (code + count[len]) << 1;
        }
        for (unsigned s = 0; s < symbols; ++s) sorted_[next[lengths[s]]++] = uint16_t(s);

        fast_.fill(0);
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned i = 0; i < count_[len]; ++i) {
                const uint16_t entry = uint16_t(sorted_[offset_[len] + i] | len << 9);
                const uint32_t start = (first_[len] + i) << (kFastBits - len);
                const uint32_t span = 1u << (kFastBits - len);
                for (uint32_t k = 0; k < span; ++k) fast_[start + k] = entry;
            }
        }
        return true;
    }

    // The next symbol, or kMaxAlphabet for a code the table does not have.
    unsigned decode(BitReader& in) const {
        const uint32_t bits = in.peek(kMaxCodeBits);
        const uint16_t entry = fast_[bits >> (kMaxCodeBits - kFastBits)];
        if (entry != 0) {
            in.skip(entry >> 9);
            return entry & 0x1FF;
        }
        for (unsigned len = kFastBits + 1; len <= kMaxCodeBits; ++len) {
            const uint32_t index = (bits >> (kMaxCodeBits - len)) - first_[len];
            if (index < count_[len]) {
                in.skip(len);
                return sorted_[offset_[len] + index];
            }
        }
        return kMaxAlphabet;
    }

  private:
    std::array<uint16_t, 1u << kFastBits> fast_{};  // symbol | length << 9; 0 = longer code
    uint32_t first_[kMaxCodeBits + 1] = {};
    uint32_t count_[kMaxCodeBits + 1] = {};
    uint32_t offset_[kMaxCodeBits + 1] = {};
    uint16_t sorted_[kMaxAlphabet] = {};
};

class Decoder {
  public:
    Decoder(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity)
        : in_(in, in + inSize), out_(out), capacity_(capacity) {}

    bool run() {
        if (!stream()) return false;
        while (nextStreamFollows()) {
            if (!stream()) return false;
        }
        return true;
    }
    size_t produced() const { return produced_; }

  private:
    bool nextStreamFollows() {
        if (in_.atEnd()) return false;
        BitReader probe = in_;
        return probe.get(24) == 0x425A68 && !probe.overrun();  // "BZh"
    }

    bool stream() {
        if (in_.get(24) != 0x425A68) return false;
        const uint32_t digit = in_.get(8);
        if (digit < '1' || digit > '9') return false;
        blockMax_ = (digit - '0') * kBlockUnit;
        uint32_t combined = 0;
        for (;;) {
            const uint64_t high = in_.get(24);  // two statements: operands of | are unsequenced
            const uint64_t magic = high << 24 | in_.get(24);
            const uint32_t crc = in_.get(32);
            if (in_.overrun()) return false;
            if (magic == kEndMagic) {
                in_.alignToByte();
                return crc == combined;
            }
            if (magic != kBlockMagic || !block(crc)) return false;
            combined = (combined << 1 | combined >> 31) ^ crc;
        }
    }

    bool block(uint32_t expectedCrc) {
        // Blocks from encoders of the last century may be "randomised" against slow sorting;
        // none are written today, and reading them needs a table we do not carry.
        if (in_.bit()) return false;
        const uint32_t origin = in_.get(24);

        // The bytes this block uses, as sixteen ranges of sixteen.
        uint8_t used[256];
        unsigned usedCount = 0;
        const uint32_t ranges = in_.get(16);
        for (unsigned r = 0; r < 16; ++r) {
            if (!(ranges & (0x8000u >> r))) continue;
            const uint32_t bits = in_.get(16);
            for (unsigned b = 0; b < 16; ++b) {
                if (bits & (0x8000u >> b)) used[usedCount++] = uint8_t(r * 16 + b);
            }
        }
        if (usedCount == 0) return false;
        const unsigned alphabet = usedCount + 2;

        const unsigned groups = in_.get(3);
        if (groups < kMinGroups || groups > kMaxGroups) return false;
        const uint32_t selectorCount = in_.get(15);
        if (selectorCount == 0) return false;
        // Move-to-front coded in unary. Selectors past what any block can use are read and
        // dropped, as a stream may declare more than it needs.
        uint8_t order[kMaxGroups];
        for (unsigned g = 0; g < groups; ++g) order[g] = uint8_t(g);
        const size_t kept = std::min<size_t>(selectorCount, compression_limits::kBzip2MaxSelectors);
        for (uint32_t i = 0; i < selectorCount; ++i) {
            unsigned j = 0;
            while (in_.bit()) {
                if (++j >= groups) return false;
            }
            if (i >= kept) continue;
            const uint8_t g = order[j];
            for (; j > 0; --j) order[j] = order[j - 1];
            order[0] = g;
            selectors_[i] = g;
        }

        // Code lengths: a 5-bit start, then per symbol a delta of +1 (bits 10) or -1 (11)
        // steps, ended by a 0 bit. Every length on the way must stay within 1..20.
        for (unsigned g = 0; g < groups; ++g) {
            uint8_t lengths[kMaxAlphabet];
            unsigned len = in_.get(5);
            for (unsigned s = 0; s < alphabet; ++s) {
                for (;;) {
                    if (len < 1 || len > kMaxCodeBits) return false;
                    if (!in_.bit()) break;
                    if (in_.bit()) {
                        --len;
                    } else {
                        ++len;
                    }
                }
                lengths[s] = uint8_t(len);
            }
            if (!tables_[g].build(lengths, alphabet)) return false;
        }
        if (in_.overrun()) return false;

        // A block can never produce fewer bytes than 4/5 of its length (a count follows at
        // most every fourth byte), so one longer than that would not fit in what is left.
        const size_t left = capacity_ - produced_;
        const size_t limit =
            left >= blockMax_ ? blockMax_ : std::min(blockMax_, left + left / 4 + 8);
        if (tt_.size() < limit) tt_.resize(limit);
        size_t n = 0;
        if (!symbols(used, usedCount, alphabet, kept, limit, n)) return false;
        if (origin >= n) return false;
        return inverseTransform(origin, n, expectedCrc);
    }

    // Undoes the Huffman codes, the runs and move-to-front into tt_[0, n), one byte each.
    bool symbols(const uint8_t* used, unsigned usedCount, unsigned alphabet, size_t selectors,
                 size_t limit, size_t& n) {
        uint8_t front[256];
        std::memcpy(front, used, usedCount);
        std::fill(std::begin(counts_), std::end(counts_), 0);
        uint32_t* tt = tt_.data();
        const unsigned endOfBlock = alphabet - 1;
        size_t selector = 0;
        unsigned groupLeft = 0;
        const HuffmanTable* table = nullptr;
        size_t run = 0;
        unsigned runBit = 0;
        size_t count = 0;
        for (;;) {
            if (groupLeft == 0) {
                if (selector == selectors || in_.overrun()) return false;
                table = &tables_[selectors_[selector++]];
                groupLeft = kGroupSize;
            }
            --groupLeft;
            const unsigned sym = table->decode(in_);
            if (sym >= alphabet) return false;
            if (sym <= kRunB) {
                run += size_t(sym == kRunA ? 1 : 2) << runBit;
                ++runBit;
                if (run > limit - count) return false;
                continue;
            }
            if (run > 0) {
                const uint8_t b = front[0];
                counts_[b] += uint32_t(run);
                std::fill(tt + count, tt + count + run, b);
                count += run;
                run = 0;
                runBit = 0;
            }
            if (sym == endOfBlock) break;
            if (count == limit) return false;
            const unsigned pos = sym - 1;
            const uint8_t b = front[pos];
            std::memmove(front + 1, front, pos);
            front[0] = b;
            ++counts_[b];
            tt[count++] = b;
        }
        n = count;
        return !in_.overrun();
    }

    // Each byte of the last column points to its row's successor: sort the positions by byte
    // (counting sort, stable), keep the byte in the low 8 bits and the position above it.
    // Walking from the origin row then gives the data, which the run-length pass expands.
    bool inverseTransform(uint32_t origin, size_t n, uint32_t expectedCrc) {
        uint32_t* tt = tt_.data();
        uint32_t start[256];
        uint32_t sum = 0;
        for (unsigned b = 0; b < 256; ++b) {
            start[b] = sum;
            sum += counts_[b];
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(tt[i]);
            tt[start[b]++] |= uint32_t(i) << 8;
        }

        uint8_t* out = out_ + produced_;
        uint8_t* const end = out_ + capacity_;
        uint32_t crc = 0xFFFFFFFFu;
        uint32_t pos = tt[origin] >> 8;
        int last = -1;
        unsigned same = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t e = tt[pos];
            pos = e >> 8;
            const uint8_t b = uint8_t(e);
            if (same == 4) {
                // A count of further copies of the byte just repeated four times.
                if (size_t(end - out) < b) return false;
                for (unsigned k = 0; k < b; ++k) crc = crcByte(crc, uint8_t(last));
                std::memset(out, last, b);
                out += b;
                same = 0;
                continue;
            }
            if (b == last) {
                ++same;
            } else {
                last = b;
                same = 1;
            }
            if (out == end) return false;
            *out++ = b;
            crc = crcByte(crc, b);
        }
        if (~crc != expectedCrc) return false;
        produced_ = size_t(out - out_);
        return true;
    }

    BitReader in_;
    uint8_t* out_;
    size_t capacity_;
    size_t produced_ = 0;
    size_t blockMax_ = 0;
    HuffmanTable tables_[kMaxGroups];
    uint8_t selectors_[compression_limits::kBzip2MaxSelectors];
    uint32_t counts_[256];
    // The block, then the transform's links; kept per thread, so a reader allocates it once
    // (3.6 MB at most, for a 900k block).
    static thread_local std::vector<uint32_t> tt_;
};

thread_local std::vector<uint32_t> Decoder::tt_;

}  // namespace

bool decompressBzip2(const uint8_t* in, size_t inSize, uint8_t* out, size_t& outSize) {
    Decoder decoder(in, inSize, out, outSize);
    if (!decoder.run()) return false;
    outSize = decoder.produced();
    return true;
}

}  // namespace mpq::detail
