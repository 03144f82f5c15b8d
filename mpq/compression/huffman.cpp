// Huffman-coded sectors, as wave members use them on top of ADPCM.
//
// The code is adaptive. A stream's first byte names one of nine starting weight tables; the
// tree is built from the bytes that have a weight there, plus two control symbols of weight
// 1: the end of the stream, and "a byte that is not in the tree follows as 8 plain bits".
// Such a new byte splits the lightest leaf into that leaf and a leaf for the new byte. With
// table 0 every byte coded also gains weight, so the code follows the data; with the others
// only the new bytes do.
//
// The tree keeps the sibling property: nodes are ranked by weight, heaviest first, and the
// two children of a node sit next to each other, the heavier one (bit 1) first. When a weight
// grows past its neighbours' the node trades places with the first node of its old weight,
// which keeps the ranking sorted. Coder and decoder must break every tie alike: a node placed
// among equal weights goes after them. Bits are taken from the lowest bit of each byte up.
#include "mpq/compression/huffman.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mpq/compression/methods.h"

namespace mpq::detail {
namespace {

constexpr unsigned kEndOfStream = 0x100;
constexpr unsigned kNewByte = 0x101;
constexpr unsigned kSymbols = 0x102;
constexpr unsigned kMaxNodes = 2 * kSymbols - 1;
constexpr uint16_t kNone = 0xFFFF;

// Weights stay far from overflow: each byte coded adds at most 2 to the root's weight.
constexpr size_t kMaxOutput = size_t(1) << 30;

// The starting weights, a constant of the format. Each table is a list of runs: the first
// byte of the run, the run's length minus one, then one weight per byte. Bytes outside the
// runs have no weight and enter the tree only when a stream brings them as new bytes.
constexpr uint8_t kRuns0[] = {0x00, 0, 0x0A, 0xFF, 0, 0x02};
constexpr uint8_t kRuns1[] = {
    0x00, 0xFF,  // every byte
    0x54, 0x16, 0x16, 0x0D, 0x0C, 0x08, 0x06, 0x05, 0x06, 0x05, 0x06, 0x03, 0x04, 0x04, 0x03, 0x05,
    0x0E, 0x0B, 0x14, 0x13, 0x13, 0x09, 0x0B, 0x06, 0x05, 0x04, 0x03, 0x02, 0x03, 0x02, 0x02, 0x02,
    0x0D, 0x07, 0x09, 0x06, 0x06, 0x04, 0x03, 0x02, 0x04, 0x03, 0x03, 0x03, 0x03, 0x03, 0x02, 0x02,
    0x09, 0x06, 0x04, 0x04, 0x04, 0x04, 0x03, 0x02, 0x03, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02, 0x04,
    0x08, 0x03, 0x04, 0x07, 0x09, 0x05, 0x03, 0x03, 0x03, 0x03, 0x02, 0x02, 0x02, 0x03, 0x02, 0x02,
    0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x01, 0x01, 0x02, 0x01, 0x02, 0x02,
    0x06, 0x0A, 0x08, 0x08, 0x06, 0x07, 0x04, 0x03, 0x04, 0x04, 0x02, 0x02, 0x04, 0x02, 0x03, 0x03,
    0x04, 0x03, 0x07, 0x07, 0x09, 0x06, 0x04, 0x03, 0x03, 0x02, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02,
    0x0A, 0x02, 0x02, 0x03, 0x02, 0x02, 0x01, 0x01, 0x02, 0x02, 0x02, 0x06, 0x03, 0x05, 0x02, 0x03,
    0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x01, 0x01,
    0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04, 0x04, 0x04, 0x07, 0x09, 0x08, 0x0C, 0x02,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x03,
    0x04, 0x01, 0x02, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01,
    0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x01, 0x01, 0x02, 0x02, 0x02, 0x06, 0x4B,
};
constexpr uint8_t kRuns2[] = {
    0x09, 1,    0x03, 0x27,  // tab, line feed
    0x0D, 0,    0x23,        // carriage return
    0x20, 0x5E,              // printable characters
    0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x01, 0x01, 0x06, 0x0E, 0x10, 0x04,
    0x06, 0x08, 0x05, 0x04, 0x04, 0x03, 0x03, 0x02, 0x02, 0x03, 0x03, 0x01, 0x01, 0x02, 0x01, 0x01,
    0x01, 0x04, 0x02, 0x04, 0x02, 0x02, 0x02, 0x01, 0x01, 0x04, 0x01, 0x01, 0x02, 0x03, 0x03, 0x02,
    0x03, 0x01, 0x03, 0x06, 0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x02, 0x01, 0x01,
    0x01, 0x29, 0x07, 0x16, 0x12, 0x40, 0x0A, 0x0A, 0x11, 0x25, 0x01, 0x03, 0x17, 0x10, 0x26, 0x2A,
    0x10, 0x01, 0x23, 0x23, 0x2F, 0x10, 0x06, 0x07, 0x02, 0x09, 0x01, 0x01, 0x01, 0x01, 0x01,
};
constexpr uint8_t kRuns3[] = {
    0x00, 0xFF,  // every byte
    0xFF, 0x0B, 0x07, 0x05, 0x0B, 0x02, 0x02, 0x02, 0x06, 0x02, 0x02, 0x01, 0x04, 0x02, 0x01, 0x03,
    0x09, 0x01, 0x01, 0x01, 0x03, 0x04, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01,
    0x05, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x02, 0x01, 0x01, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01,
    0x0A, 0x04, 0x02, 0x01, 0x06, 0x03, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x01,
    0x05, 0x02, 0x03, 0x04, 0x03, 0x03, 0x03, 0x02, 0x01, 0x01, 0x01, 0x02, 0x01, 0x02, 0x03, 0x03,
    0x01, 0x03, 0x01, 0x01, 0x02, 0x05, 0x01, 0x01, 0x04, 0x03, 0x05, 0x01, 0x03, 0x01, 0x03, 0x03,
    0x02, 0x01, 0x04, 0x03, 0x0A, 0x06, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x02, 0x02, 0x01, 0x0A, 0x02, 0x05, 0x01, 0x01, 0x02, 0x07, 0x02, 0x17, 0x01, 0x05, 0x01, 0x01,
    0x0E, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x06, 0x02, 0x01, 0x04, 0x05, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x07, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01,
    0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x11,
};
constexpr uint8_t kRuns4[] = {
    0x00, 0x0F,  // small values
    0xFF, 0xFB, 0x98, 0x9A, 0x84, 0x85, 0x63, 0x64, 0x3E, 0x3E, 0x22, 0x22, 0x13, 0x13, 0x18, 0x17,
};
constexpr uint8_t kRuns5[] = {
    0x00, 0x3F,  // small values
    0xFF, 0xF1, 0x9D, 0x9E, 0x9A, 0x9B, 0x9A, 0x97, 0x93, 0x93, 0x8C, 0x8E, 0x86, 0x88, 0x80, 0x82,
    0x7C, 0x7C, 0x72, 0x73, 0x69, 0x6B, 0x5F, 0x60, 0x55, 0x56, 0x4A, 0x4B, 0x40, 0x41, 0x37, 0x37,
    0x2F, 0x2F, 0x27, 0x27, 0x21, 0x21, 0x1B, 0x1C, 0x17, 0x17, 0x13, 0x13, 0x10, 0x10, 0x0D, 0x0D,
    0x0B, 0x0B, 0x09, 0x09, 0x08, 0x08, 0x07, 0x07, 0x06, 0x05, 0x05, 0x04, 0x04, 0x04, 0x19, 0x18,
};
// Tables 6 to 8 suit ADPCM sample bytes: small steps with and without the sign bit 0x40,
// and the two control codes 0x80, 0x81.
constexpr uint8_t kRuns6[] = {
    0x00, 0x07, 0xC3, 0xCB, 0xF5, 0x41, 0xFF, 0x7B, 0xF7, 0x21,  //
    0x40, 0x07, 0xBF, 0xCC, 0xF2, 0x40, 0xFD, 0x7C, 0xF7, 0x22,  //
    0x80, 0x01, 0x7A, 0x46,
};
constexpr uint8_t kRuns7[] = {
    0x00, 0x0F, 0xC3, 0xD9, 0xEF, 0x3D, 0xF9, 0x7C, 0xE9,
    0x1E, 0xFD, 0xAB, 0xF1, 0x2C, 0xFC, 0x5B, 0xFE, 0x17,  //
    0x40, 0x0F, 0xBD, 0xD9, 0xEC, 0x3D, 0xF5, 0x7D, 0xE8,
    0x1D, 0xFB, 0xAE, 0xF0, 0x2C, 0xFB, 0x5C, 0xFF, 0x18,  //
    0x80, 0x01, 0x70, 0x6C,
};
constexpr uint8_t kRuns8[] = {
    0x00, 0x1F,  //
    0xBA, 0xC5, 0xDA, 0x33, 0xE3, 0x6D, 0xD8, 0x18, 0xE5, 0x94, 0xDA, 0x23,
    0xDF, 0x4A, 0xD1, 0x10, 0xEE, 0xAF, 0xE4, 0x2C, 0xEA, 0x5A, 0xDE, 0x15,
    0xF4, 0x87, 0xE9, 0x21, 0xF6, 0x43, 0xFC, 0x12, 0x40, 0x1F,  //
    0xB0, 0xC7, 0xD8, 0x33, 0xE3, 0x6B, 0xD6, 0x18, 0xE7, 0x95, 0xD8, 0x23,
    0xDB, 0x49, 0xD0, 0x11, 0xE9, 0xB2, 0xE2, 0x2B, 0xE8, 0x5C, 0xDD, 0x15,
    0xF1, 0x87, 0xE7, 0x20, 0xF7, 0x44, 0xFF, 0x13, 0x80, 0x01, 0x5F, 0x9E,
};

using Weights = std::array<uint8_t, 256>;

template <size_t N>
Weights expand(const uint8_t (&runs)[N]) {
    Weights w{};
    for (size_t i = 0; i + 2 <= N;) {
        const size_t first = runs[i], count = size_t(runs[i + 1]) + 1;
        i += 2;
        for (size_t k = 0; k < count && i < N; ++k) w[first + k] = runs[i++];
    }
    return w;
}

const std::array<Weights, kHuffmanTables>& weightTables() {
    static const std::array<Weights, kHuffmanTables> tables = {
        expand(kRuns0), expand(kRuns1), expand(kRuns2), expand(kRuns3), expand(kRuns4),
        expand(kRuns5), expand(kRuns6), expand(kRuns7), expand(kRuns8)};
    return tables;
}

struct Node {
    uint32_t weight;
    uint16_t parent;    // kNone for the root
    uint16_t child[2];  // lighter (bit 0), heavier (bit 1); child[0] == kNone for a leaf
    uint16_t symbol;    // leaves only
    uint16_t rank;      // position in Tree::byRank_
};

class Tree {
  public:
    bool build(unsigned table);

    uint16_t root() const { return byRank_[0]; }
    const Node& operator[](uint16_t n) const { return nodes_[n]; }
    uint16_t leafOf(unsigned symbol) const { return leafOf_[symbol]; }
    bool adaptive() const { return adaptive_; }

    // One more occurrence of the leaf: its weight and its ancestors' grow by one.
    void gain(uint16_t leaf);
    // Gives a byte that has no leaf yet a leaf of weight 1. False when it has one already:
    // no coder sends a byte twice, and refusing keeps the tree within its node count.
    bool addByte(uint8_t byte);

  private:
    uint16_t newNode(uint32_t weight, uint16_t symbol, uint16_t parent);
    void exchange(uint16_t a, uint16_t b);

    Node nodes_[kMaxNodes];
    uint16_t byRank_[kMaxNodes];
    uint16_t leafOf_[kSymbols];
    unsigned count_ = 0;
    bool adaptive_ = false;
};

uint16_t Tree::newNode(uint32_t weight, uint16_t symbol, uint16_t parent) {
    const uint16_t n = static_cast<uint16_t>(count_++);
    nodes_[n] = Node{weight, parent, {kNone, kNone}, symbol, 0};
    return n;
}

bool Tree::build(unsigned table) {
    if (table >= kHuffmanTables) return false;
    const Weights& weights = weightTables()[table];
    adaptive_ = table == 0;
    count_ = 0;
    std::fill(std::begin(leafOf_), std::end(leafOf_), kNone);

    // Ranks fill as nodes are made; each goes after every node at least as heavy, except
    // that a node as heavy as the first one goes before it: the format's coders do this.
    unsigned ranked = 0;
    auto place = [&](uint16_t n, unsigned searchFrom) {
        const uint32_t w = nodes_[n].weight;
        unsigned pos = searchFrom;
        while (pos > 0 && nodes_[byRank_[pos - 1]].weight < w) --pos;
        if (pos == 1 && nodes_[byRank_[0]].weight == w) pos = 0;
        std::memmove(byRank_ + pos + 1, byRank_ + pos, (ranked - pos) * sizeof(byRank_[0]));
        byRank_[pos] = n;
        ++ranked;
    };
    for (unsigned s = 0; s < 256; ++s) {
        if (weights[s] == 0) continue;
        leafOf_[s] = newNode(weights[s], static_cast<uint16_t>(s), kNone);
        place(leafOf_[s], ranked);
    }
    for (unsigned s : {kEndOfStream, kNewByte}) {
        leafOf_[s] = newNode(1, static_cast<uint16_t>(s), kNone);
        place(leafOf_[s], ranked);
    }
    // Pair the two lightest nodes not yet paired, walking from the light end. Their parent
    // is heavier than both and lands before them, so the walk meets it later.
    for (unsigned light = ranked - 1; light > 0; --light) {
        const uint16_t lo = byRank_[light], hi = byRank_[light - 1];
        const uint16_t p = newNode(nodes_[lo].weight + nodes_[hi].weight, kNone, kNone);
        nodes_[p].child[0] = lo;
        nodes_[p].child[1] = hi;
        nodes_[lo].parent = nodes_[hi].parent = p;
        place(p, light - 1);
    }
    for (unsigned r = 0; r < count_; ++r) nodes_[byRank_[r]].rank = static_cast<uint16_t>(r);
    return true;
}

void Tree::exchange(uint16_t a, uint16_t b) {
    Node& na = nodes_[a];
    Node& nb = nodes_[b];
    const uint16_t pa = na.parent, pb = nb.parent;
    if (pa == pb) {
        std::swap(nodes_[pa].child[0], nodes_[pa].child[1]);
    } else {
        uint16_t* slotA = nodes_[pa].child[0] == a ? &nodes_[pa].child[0] : &nodes_[pa].child[1];
        uint16_t* slotB = nodes_[pb].child[0] == b ? &nodes_[pb].child[0] : &nodes_[pb].child[1];
        *slotA = b;
        *slotB = a;
        na.parent = pb;
        nb.parent = pa;
    }
    std::swap(byRank_[na.rank], byRank_[nb.rank]);
    std::swap(na.rank, nb.rank);
}

void Tree::gain(uint16_t leaf) {
    // Only the root has no parent, and no other node is ever as light as a node it holds, so
    // the exchanges below never involve the root.
    for (uint16_t n = leaf; n != kNone; n = nodes_[n].parent) {
        const uint32_t w = ++nodes_[n].weight;
        const unsigned rank = nodes_[n].rank;
        unsigned lead = rank;
        while (lead > 0 && nodes_[byRank_[lead - 1]].weight < w) --lead;
        if (lead != rank) exchange(n, byRank_[lead]);
    }
}

bool Tree::addByte(uint8_t byte) {
    if (leafOf_[byte] != kNone || count_ + 2 > kMaxNodes) return false;
    // The lightest node is a leaf: an inner node outweighs its children.
    const uint16_t split = byRank_[count_ - 1];
    if (nodes_[split].child[0] != kNone) return false;
    const uint16_t kept = newNode(nodes_[split].weight, nodes_[split].symbol, split);
    const uint16_t added = newNode(0, byte, split);
    nodes_[kept].rank = static_cast<uint16_t>(count_ - 2);
    nodes_[added].rank = static_cast<uint16_t>(count_ - 1);
    byRank_[count_ - 2] = kept;
    byRank_[count_ - 1] = added;
    nodes_[split].child[0] = added;
    nodes_[split].child[1] = kept;
    leafOf_[nodes_[kept].symbol] = kept;
    leafOf_[byte] = added;
    gain(added);
    return true;
}

class BitReader {
  public:
    BitReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    bool bit(unsigned& b) {
        if (count_ == 0 && !refill()) return false;
        b = static_cast<unsigned>(buffer_ & 1);
        buffer_ >>= 1;
        --count_;
        return true;
    }
    bool byte(unsigned& v) {
        if (count_ < 8 && !refill()) return false;
        if (count_ < 8) return false;
        v = static_cast<unsigned>(buffer_ & 0xFF);
        buffer_ >>= 8;
        count_ -= 8;
        return true;
    }

  private:
    bool refill() {
        if (p_ == end_) return false;
        while (count_ <= 56 && p_ != end_) {
            buffer_ |= uint64_t(*p_++) << count_;
            count_ += 8;
        }
        return true;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(unsigned value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) putBit((value >> i) & 1);
    }
    void putBit(unsigned b) {
        acc_ |= b << count_;
        if (++count_ == 8) flush();
    }
    void flush() {
        if (count_ == 0) return;
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        count_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    unsigned acc_ = 0;
    unsigned count_ = 0;
};

// The code of a leaf is the path from the root down to it.
void putCode(BitWriter& w, const Tree& tree, uint16_t leaf) {
    uint8_t path[kMaxNodes];
    unsigned depth = 0;
    for (uint16_t n = leaf; tree[n].parent != kNone; n = tree[n].parent) {
        path[depth++] = tree[tree[n].parent].child[1] == n ? 1 : 0;
    }
    while (depth > 0) w.putBit(path[--depth]);
}

}  // namespace

bool decompressHuffman(const uint8_t* in, size_t inSize, uint8_t* out, size_t& outSize) {
    const size_t capacity = outSize;
    if (inSize < 1 || capacity > kMaxOutput) return false;
    Tree tree;
    if (!tree.build(in[0])) return false;
    BitReader bits(in + 1, in + inSize);
    size_t pos = 0;
    for (;;) {
        uint16_t n = tree.root();
        unsigned b = 0;
        while (tree[n].child[0] != kNone && bits.bit(b)) n = tree[n].child[b];
        // A stream may stop short of its end code once it has given every byte expected:
        // the reference reads such streams, so the game's data may hold them.
        if (tree[n].child[0] != kNone) {
            if (pos < capacity) return false;
            break;
        }
        unsigned symbol = tree[n].symbol;
        if (symbol == kEndOfStream) break;
        // More bytes than expected mean the sector is not what its member says.
        if (pos == capacity) return false;
        if (symbol == kNewByte) {
            if (!bits.byte(symbol) || !tree.addByte(static_cast<uint8_t>(symbol))) return false;
            if (!tree.adaptive()) tree.gain(tree.leafOf(symbol));
        }
        out[pos++] = static_cast<uint8_t>(symbol);
        if (tree.adaptive()) tree.gain(tree.leafOf(symbol));
    }
    outSize = pos;
    return true;
}

bool compressHuffman(const uint8_t* in, size_t inSize, unsigned table, std::vector<uint8_t>& out) {
    out.clear();
    Tree tree;
    if (inSize > kMaxOutput || !tree.build(table)) return false;
    BitWriter w(out);
    w.put(table, 8);
    for (size_t i = 0; i < inSize; ++i) {
        const uint8_t byte = in[i];
        if (tree.leafOf(byte) == kNone) {
            putCode(w, tree, tree.leafOf(kNewByte));
            w.put(byte, 8);
            tree.addByte(byte);
            if (!tree.adaptive()) tree.gain(tree.leafOf(byte));
        } else {
            putCode(w, tree, tree.leafOf(byte));
        }
        if (tree.adaptive()) tree.gain(tree.leafOf(byte));
    }
    putCode(w, tree, tree.leafOf(kEndOfStream));
    w.flush();
    return true;
}

}  // namespace mpq::detail
