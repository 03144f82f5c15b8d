#include "mpq/tests/test_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "mpq/crypto.h"
#include "mpq/listfile.h"

namespace mpq {
namespace test_support {
namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Deflate with the method byte, or the raw bytes when that is not smaller.
std::vector<uint8_t> packSector(const uint8_t* data, size_t size) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound + 1);
    out[0] = 0x02;
    if (compress2(out.data() + 1, &bound, data, uLong(size), 9) != Z_OK || bound + 1 >= size) {
        return std::vector<uint8_t>(data, data + size);
    }
    out.resize(bound + 1);
    return out;
}

// The stored form of one member placed at archive-relative offset `pos`.
std::vector<uint8_t> storeMember(const TestMember& m, uint32_t pos, uint32_t sectorSize,
                                 uint32_t* flags) {
    const std::vector<uint8_t>& d = m.data;
    const bool compress = (m.flags & blockflags::kCompress) != 0;
    const bool encrypt = (m.flags & blockflags::kEncrypted) != 0;
    const uint32_t key =
        fileKey(m.name, pos, uint32_t(d.size()), (m.flags & blockflags::kFixKey) != 0);
    *flags = m.flags;
    if (d.empty()) return {};
    std::vector<uint8_t> out;
    if (m.flags & blockflags::kSingleUnit) {
        out = compress ? packSector(d.data(), d.size()) : d;
        if (encrypt) encryptBytes(out.data(), out.size(), key);
        return out;
    }
    const size_t count = (d.size() + sectorSize - 1) / sectorSize;
    if (!compress) {
        out = d;
        if (encrypt) {
            for (size_t s = 0; s < count; ++s) {
                const size_t len = std::min<size_t>(sectorSize, d.size() - s * sectorSize);
                encryptBytes(out.data() + s * sectorSize, len, key + uint32_t(s));
            }
        }
        return out;
    }
    const bool crc = (m.flags & blockflags::kSectorCrc) != 0;
    const size_t entries = count + 1 + (crc ? 1 : 0);
    std::vector<uint32_t> table(entries);
    out.resize(entries * 4);
    for (size_t s = 0; s < count; ++s) {
        table[s] = uint32_t(out.size());
        const size_t len = std::min<size_t>(sectorSize, d.size() - s * sectorSize);
        std::vector<uint8_t> sector = packSector(d.data() + s * sectorSize, len);
        if (encrypt) encryptBytes(sector.data(), sector.size(), key + uint32_t(s));
        out.insert(out.end(), sector.begin(), sector.end());
    }
    table[count] = uint32_t(out.size());
    if (crc) {
        // Checksums the reader must not insist on: deliberately wrong ones.
        for (size_t s = 0; s < count; ++s) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(0xA5 + s));
        }
        table[count + 1] = uint32_t(out.size());
    }
    if (encrypt) encryptBlock(table.data(), table.size(), key - 1);
    std::memcpy(out.data(), table.data(), entries * 4);
    return out;
}

}  // namespace

std::vector<uint8_t> sampleBytes(size_t size, uint32_t seed) {
    static const char* words[] = {"terrain ", "doodad ", "tile ", "ashenvale ", "0123 "};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 5 == 0) {
            out.push_back(uint8_t(x >> 8));
        } else {
            for (const char* w = words[(x >> 20) % 5]; *w && out.size() < size; ++w) {
                out.push_back(uint8_t(*w));
            }
        }
    }
    return out;
}

TestArchive buildTestArchive(const std::vector<TestMember>& membersIn,
                             const TestArchiveOptions& o) {
    std::vector<TestMember> members = membersIn;
    if (o.listfile) {
        std::vector<std::string> names;
        for (const TestMember& m : members) names.push_back(m.name);
        TestMember list;
        list.name = kListfileName;
        const std::string text = buildListfile(names);
        list.data.assign(text.begin(), text.end());
        list.flags = blockflags::kExists | blockflags::kCompress | blockflags::kEncrypted |
                     blockflags::kFixKey;
        members.push_back(list);
    }

    TestArchive a;
    const size_t base = o.userData ? 512 : o.junkBefore;
    a.bytes.assign(base, 0xCC);
    if (o.userData) {
        put32(a.bytes, 0, kUserDataMagic);
        put32(a.bytes, 4, 16);   // user data size
        put32(a.bytes, 8, 512);  // header offset from here
        put32(a.bytes, 12, 16);  // user-data header size
    }
    Header& h = a.header;
    h.archiveOffset = base;
    h.formatVersion = o.formatVersion;
    h.headerSize = o.formatVersion >= 1 ? kHeaderSizeV1 : kHeaderSizeV0;
    h.sectorShift = o.sectorShift;
    const std::vector<uint8_t> placeholder = serializeHeader(h);
    a.bytes.insert(a.bytes.end(), placeholder.begin(), placeholder.end());

    a.hashEntries.assign(o.hashCount, HashEntry());
    for (const TestMember& m : members) {
        const uint32_t pos = uint32_t(a.bytes.size() - base);
        BlockEntry b;
        b.filePos = pos;
        b.fileSize = uint32_t(m.data.size());
        const std::vector<uint8_t> stored = storeMember(m, pos, h.sectorSize(), &b.flags);
        b.compressedSize = uint32_t(stored.size());
        a.bytes.insert(a.bytes.end(), stored.begin(), stored.end());
        uint32_t slot = hashStartSlot(m.name, o.hashCount);
        while (!a.hashEntries[slot].isFree()) slot = (slot + 1) % o.hashCount;
        HashEntry& e = a.hashEntries[slot];
        nameHashes(m.name, &e.nameA, &e.nameB);
        e.locale = m.locale;
        e.platform = 0;
        e.blockIndex = uint32_t(a.blocks.size());
        a.blocks.push_back(b);
    }
    h.hashTablePos = uint32_t(a.bytes.size() - base);
    h.hashTableCount = o.hashCount;
    a.bytes.resize(a.bytes.size() + o.hashCount * kHashEntrySize);
    h.blockTablePos = uint32_t(a.bytes.size() - base);
    h.blockTableCount = uint32_t(a.blocks.size());
    a.bytes.resize(a.bytes.size() + a.blocks.size() * kBlockEntrySize);
    h.archiveSize = uint32_t(a.bytes.size() - base);
    a.rewriteTables();
    a.rewriteHeader();
    return a;
}

void TestArchive::rewriteHeader() {
    const std::vector<uint8_t> bytesOfHeader = serializeHeader(header);
    std::memcpy(bytes.data() + header.archiveOffset, bytesOfHeader.data(), bytesOfHeader.size());
}

void TestArchive::rewriteTables() {
    const std::vector<uint8_t> hash = HashTable::encode(hashEntries);
    const std::vector<uint8_t> block = BlockTable::encode(blocks);
    const size_t hashAt = size_t(header.archiveOffset + header.hashTablePos);
    const size_t blockAt = size_t(header.archiveOffset + header.blockTablePos);
    if (bytes.size() < hashAt + hash.size()) bytes.resize(hashAt + hash.size());
    std::memcpy(bytes.data() + hashAt, hash.data(), hash.size());
    if (bytes.size() < blockAt + block.size()) bytes.resize(blockAt + block.size());
    std::memcpy(bytes.data() + blockAt, block.data(), block.size());
}

}  // namespace test_support
}  // namespace mpq
