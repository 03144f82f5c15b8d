// mpqtool info and list -l: how an archive is laid out and how each member is stored.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "mpq/crypto.h"
#include "mpq/file_reader.h"
#include "mpq/listfile.h"
#include "tools/mpqtool/commands.h"
#include "tools/mpqtool/inspect.h"

namespace tools {
namespace {

// Opens the archive at `path`. On failure it prints the path and the library's reason to stderr
// and returns null. Callers then only need to test the pointer and return 1.
std::unique_ptr<mpq::Archive> openOrSay(const std::string& path) {
    std::string error;
    std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(path, &error);
    if (!archive) std::fprintf(stderr, "mpqtool: %s: %s\n", path.c_str(), error.c_str());
    return archive;
}

// The range check comes before indexing because a hash entry's block index can point past the
// block table. An entry in range is live only when it exists and is not a delete marker.
bool liveBlock(const mpq::Archive& a, uint32_t index) {
    if (index >= a.blockTable().size()) return false;
    const mpq::BlockEntry& b = a.blockTable()[index];
    return b.exists() && !(b.flags & mpq::blockflags::kDeleteMarker);
}

// 0x12 is matched whole before the bit loop, because its bits alone would read as bzip2+deflate.
// Other bytes list their set bits in table order, joined by "+". For example, 0x41 gives
// "huffman+adpcm-mono", and 0 gives "none".
std::string methodNames(uint8_t method) {
    if (method == 0x12) return "lzma";
    struct Bit {
        uint8_t bit;
        const char* name;
    };
    // In the order the decompressors undo them.
    static const Bit bits[] = {{0x10, "bzip2"},   {0x08, "pkware"},       {0x02, "deflate"},
                               {0x01, "huffman"}, {0x80, "adpcm-stereo"}, {0x40, "adpcm-mono"},
                               {0x20, "sparse"},  {0x04, "unknown-0x04"}};
    std::string out;
    for (const Bit& b : bits) {
        if (!(method & b.bit)) continue;
        if (!out.empty()) out += "+";
        out += b.name;
    }
    return out.empty() ? "none" : out;
}

// The compression method of a member: the method byte of its first sector that shrank.
// "stored" when none did, "?" when it cannot be told (an encrypted member without its key).
std::string methodOf(const mpq::Archive& a, uint32_t blockIndex, const std::string& name) {
    // Imploded members are named without reading anything. Members that are not compressed, or are
    // empty, have no method byte, so they show "-".
    const mpq::BlockEntry& b = a.blockTable()[blockIndex];
    if (b.flags & mpq::blockflags::kImplode) return "implode";
    if (!(b.flags & mpq::blockflags::kCompress)) return "-";
    if (b.fileSize == 0) return "-";
    // The key matters only for encrypted blocks. With a known name it is worked out from the name,
    // position and size. With no name, the block is opened with an empty name and the reader's key
    // is used; if that open fails the result is "?".
    uint32_t key = 0;
    if (b.isEncrypted()) {
        if (!name.empty()) {
            key = mpq::fileKey(name, uint32_t(b.offset()), b.fileSize, b.hasFixKey());
        } else {
            std::string error;
            auto reader = a.openBlock(blockIndex, "", &error);
            if (!reader) return "?";
            key = reader->key();
        }
    }
    const uint64_t base = a.blockFilePos(b);
    // Reads up to four bytes at `pos` and yields the first one, which is the method byte. It
    // decrypts only when a whole 4-byte word was read, using the key plus the sector index.
    auto firstByte = [&](uint64_t pos, uint32_t stored, uint32_t sector, uint8_t* out) {
        uint8_t word[4] = {0, 0, 0, 0};
        const size_t n = std::min<uint32_t>(stored, 4);
        if (!a.readRaw(pos, word, n)) return false;
        if (b.isEncrypted() && n == 4) mpq::decryptBytes(word, 4, key + sector);
        *out = word[0];
        return true;
    };
    uint8_t method = 0;
    // A single-unit member is one sector at `base`. If its stored size is not below its real size,
    // it was kept as is with no method byte.
    if (b.isSingleUnit()) {
        if (b.compressedSize >= b.fileSize) return "stored";
        return firstByte(base, b.compressedSize, 0, &method) ? methodNames(method) : "?";
    }
    // The sector count rounds up: fileSize 10000 with sectorSize 4096 gives 3 sectors. More than
    // 2^20 sectors is refused before the offset table is allocated.
    const uint32_t sectorSize = a.sectorSize();
    const uint32_t sectors = (b.fileSize + sectorSize - 1) / sectorSize;
    if (sectors > (1u << 20)) return "?";
    // The offset table has sectors + 1 little-endian 32-bit entries; the last entry marks the end
    // of the final sector. It is decrypted with the key minus one.
    std::vector<uint8_t> table((size_t(sectors) + 1) * 4);
    if (!a.readRaw(base, table.data(), table.size())) return "?";
    if (b.isEncrypted()) mpq::decryptBytes(table.data(), table.size(), key - 1);
    auto offset = [&](uint32_t i) {
        const uint8_t* p = table.data() + 4 * i;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // Each sector is stored whole or compressed. A sector whose stored length reaches its expected
    // size is uncompressed and is skipped. The last sector expects only the remainder: with 10000
    // bytes in 4096-byte sectors, sector 2 expects 1808. Offsets that run backwards or past
    // compressedSize give "?".
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint32_t start = offset(i);
        const uint32_t end = offset(i + 1);
        if (end < start || end > b.compressedSize) return "?";
        const uint32_t expected = std::min(sectorSize, b.fileSize - i * sectorSize);
        if (end - start >= expected) continue;
        return firstByte(base + start, end - start, i, &method) ? methodNames(method) : "?";
    }
    return "stored";
}

// Prints one letter per flag in a fixed order. Compress wins over implode when both are set. A
// compressed, encrypted, single-unit member reads "CE-S-".
std::string flagLetters(uint32_t flags) {
    std::string s;
    s += (flags & mpq::blockflags::kCompress)  ? 'C'
         : (flags & mpq::blockflags::kImplode) ? 'I'
                                               : '-';
    s += (flags & mpq::blockflags::kEncrypted) ? 'E' : '-';
    s += (flags & mpq::blockflags::kFixKey) ? 'K' : '-';
    s += (flags & mpq::blockflags::kSingleUnit) ? 'S' : '-';
    s += (flags & mpq::blockflags::kSectorCrc) ? 'R' : '-';
    return s;
}

// `name` keys decryption in methodOf and is empty when unknown; `label` is only what gets printed.
// The ratio is stored size over real size, so 300 of 1200 prints "25.0%". Empty members keep "-"
// so nothing is divided by zero.
void printMember(const mpq::Archive& a, uint32_t blockIndex, const std::string& name,
                 const std::string& label) {
    const mpq::BlockEntry& b = a.blockTable()[blockIndex];
    char ratio[16] = "-";
    if (b.fileSize)
        std::snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * b.compressedSize / b.fileSize);
    std::printf("%10u %10u %7s %s 0x%08X %-20s %s\n", b.fileSize, b.compressedSize, ratio,
                flagLetters(b.flags).c_str(), b.flags, methodOf(a, blockIndex, name).c_str(),
                label.c_str());
}

}  // namespace

// main has already checked that exactly one argument is given.
int runInfo(const std::vector<std::string>& args) {
    auto archive = openOrSay(args[0]);
    if (!archive) return 1;
    const mpq::Archive& a = *archive;
    const mpq::Header& h = a.header();

    // When the archive does not start at 0, the file's first four bytes tell what precedes it. If
    // the read fails, `magic` stays zero and the plain byte count is printed.
    std::string before = "nothing";
    if (h.archiveOffset > 0) {
        uint8_t magic[4] = {0, 0, 0, 0};
        a.readRaw(0, magic, 4);
        if (!std::memcmp(magic, "MPQ\x1B", 4)) {
            before = "a user-data block";
        } else if (!std::memcmp(magic, "HM3W", 4) && h.archiveOffset == 512) {
            before = "a map's 512-byte header (HM3W)";
        } else {
            before = std::to_string(h.archiveOffset) + " bytes of other data";
        }
    }
    // A used hash slot counts as a live member only if its block is live. So a name still pointing
    // at a deleted block is "in use" but not "live".
    uint32_t hashUsed = 0, hashDeleted = 0, live = 0;
    for (uint32_t slot = 0; slot < a.hashTable().count(); ++slot) {
        const mpq::HashEntry e = a.hashTable().entry(slot);
        if (e.isDeleted()) {
            ++hashDeleted;
        } else if (!e.isFree()) {
            ++hashUsed;
            if (liveBlock(a, e.blockIndex)) ++live;
        }
    }
    uint32_t blocksLive = 0;
    for (uint32_t i = 0; i < a.blockTable().size(); ++i)
        if (liveBlock(a, i)) ++blocksLive;
    // A deleted member leaves its block entry behind, emptied, until a compaction.
    const uint32_t deleted = uint32_t(a.blockTable().size()) - blocksLive;

    // Slack: bytes of the archive that neither the header, the tables nor a live member use,
    // which a compaction would give back.
    const uint64_t total = a.fileSize() - h.archiveOffset;
    // Each range is [start, end) relative to the archive start. Table entries take 16 bytes each,
    // and the high block-position table takes 2 bytes per block.
    std::vector<std::pair<uint64_t, uint64_t>> used;
    used.push_back({0, h.headerSize});
    used.push_back({h.hashTableOffset(), h.hashTableOffset() + uint64_t(h.hashTableCount) * 16});
    used.push_back({h.blockTableOffset(), h.blockTableOffset() + uint64_t(h.blockTableCount) * 16});
    if (h.hasV1Fields() && h.hiBlockTablePos)
        used.push_back({h.hiBlockTablePos, h.hiBlockTablePos + uint64_t(h.blockTableCount) * 2});
    for (uint32_t i = 0; i < a.blockTable().size(); ++i) {
        if (!liveBlock(a, i)) continue;
        const mpq::BlockEntry& b = a.blockTable()[i];
        used.push_back({b.offset(), b.offset() + b.compressedSize});
    }
    // After sorting by start, each range is clipped to begin at `reached` and to end at `total`,
    // so overlaps count once. For example, [0,32) then [16,64) cover 32 + 32 = 64 bytes, not 80. A
    // range wholly inside earlier ones adds nothing.
    std::sort(used.begin(), used.end());
    uint64_t covered = 0, reached = 0;
    for (auto [start, end] : used) {
        start = std::min(std::max(start, reached), total);
        end = std::min(end, total);
        if (end > start) {
            covered += end - start;
            reached = end;
        }
    }

    std::printf("file size:            %llu\n", static_cast<unsigned long long>(a.fileSize()));
    std::printf("archive starts at:    %llu (before it: %s)\n",
                static_cast<unsigned long long>(h.archiveOffset), before.c_str());
    std::printf("format version:       %u (header of %u bytes)\n", h.formatVersion, h.headerSize);
    std::printf("sector size:          %u\n", h.sectorSize());
    std::printf("hash table:           %u slots, %u in use, %u deleted\n", h.hashTableCount,
                hashUsed, hashDeleted);
    std::printf("block table:          %u entries, %u live\n", h.blockTableCount, blocksLive);
    std::printf("members:              %u live, %u deleted\n", live, deleted);
    std::printf("(listfile):           %s\n", a.hasFile(mpq::kListfileName) ? "present" : "absent");
    std::printf("(attributes):         %s\n",
                a.hasFile(mpq::kAttributesName) ? "present" : "absent");
    std::printf("without a known name: %zu\n", a.unnamedSlots().size());
    // `total` excludes any bytes before the archive start, and so does the slack.
    std::printf("slack bytes:          %llu\n", static_cast<unsigned long long>(total - covered));
    return 0;
}

// Named members come first, in the archive's list order. A listed name that findEntry cannot
// resolve is skipped without a message. Unnamed slots follow, labelled by slot number, with an
// empty name so methodOf opens them by block to get a key.
int listLong(const std::string& archivePath) {
    auto archive = openOrSay(archivePath);
    if (!archive) return 1;
    const mpq::Archive& a = *archive;
    std::printf("%10s %10s %7s %-5s %-10s %-20s %s\n", "size", "stored", "ratio", "flags", "raw",
                "method", "name");
    for (const std::string& name : a.listNames()) {
        const int64_t slot = a.findEntry(name);
        if (slot < 0) continue;
        printMember(a, a.hashTable().entry(uint32_t(slot)).blockIndex, name, name);
    }
    for (uint32_t slot : a.unnamedSlots()) {
        const uint32_t index = a.hashTable().entry(slot).blockIndex;
        printMember(a, index, "", "<no name: hash slot " + std::to_string(slot) + ">");
    }
    std::printf(
        "flags: C compressed, I imploded, E encrypted, K position-keyed, S single unit, "
        "R sector CRC\n");
    return 0;
}

}  // namespace tools
