// Reading hand-made archives: every stored form, the oddities the game reads, and damage
// that must fail only what it touches.
#include "mpq/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "mpq/crypto.h"
#include "mpq/file_reader.h"
#include "mpq/listfile.h"
#include "mpq/tests/test_archive.h"

namespace mpq {
namespace {

using test_support::buildTestArchive;
using test_support::sampleBytes;
using test_support::TestArchive;
using test_support::TestArchiveOptions;
using test_support::TestMember;

constexpr uint32_t kE = blockflags::kExists;
constexpr uint32_t kC = blockflags::kCompress;

TestMember member(const std::string& name, size_t size, uint32_t flags, uint32_t seed = 1) {
    TestMember m;
    m.name = name;
    m.data = sampleBytes(size, seed);
    m.flags = flags;
    return m;
}

std::unique_ptr<Archive> openBytes(const std::vector<uint8_t>& bytes) {
    std::string error;
    auto a = Archive::openMemory(bytes, &error);
    EXPECT_TRUE(a) << error;
    return a;
}

bool reads(const Archive& a, const TestMember& m) {
    std::vector<uint8_t> out;
    std::string error;
    return a.readFile(m.name, &out, &error) && out == m.data;
}

TEST(Archive, EveryStoredFormReadsBackExactly) {
    const uint32_t enc = blockflags::kEncrypted;
    const uint32_t fix = blockflags::kFixKey;
    const uint32_t unit = blockflags::kSingleUnit;
    const std::vector<TestMember> members = {
        member("raw.bin", 1300, kE),
        member("raw\\encrypted.bin", 1300, kE | enc),
        member("deflate.txt", 5000, kE | kC),
        member("deflate\\encrypted.txt", 5000, kE | kC | enc),
        member("deflate/fixkey.txt", 5000, kE | kC | enc | fix),
        member("unit.txt", 3000, kE | kC | unit),
        member("unit\\encrypted.txt", 3000, kE | kC | unit | enc | fix),
        member("crc.txt", 2000, kE | kC | blockflags::kSectorCrc),
        member("crc\\encrypted.txt", 2000, kE | kC | enc | blockflags::kSectorCrc),
        member("empty.txt", 0, kE | kC),
        member("one.txt", 1, kE | kC | enc),
        member("sector.txt", 512, kE | kC),
        member("sector-plus-one.txt", 513, kE | kC | enc | fix),
        member("\xB5\xD8\xD0\xCE\\\xCE\xC6\xC0\xED.blp", 900, kE | kC | enc),  // GBK name
    };
    const TestArchive built = buildTestArchive(members, {0, 64});
    auto a = openBytes(built.bytes);
    ASSERT_TRUE(a);
    for (const TestMember& m : members) EXPECT_TRUE(reads(*a, m)) << m.name;
    // The listing comes from the (listfile), in its order, with the listfile itself.
    std::vector<std::string> expected;
    for (const TestMember& m : members) expected.push_back(m.name);
    expected.push_back(kListfileName);
    EXPECT_EQ(a->listNames(), expected);
    EXPECT_TRUE(a->unnamedSlots().empty());
}

TEST(Archive, PartialReadsAcrossSectorsMatchTheWholeMember) {
    const TestMember m = member("big.txt", 10 * 512 + 77, kE | kC | blockflags::kEncrypted);
    auto a = openBytes(buildTestArchive({m}).bytes);
    ASSERT_TRUE(a);
    for (size_t chunk : {size_t(1), size_t(100), size_t(511), size_t(512), size_t(1500)}) {
        std::string error;
        auto r = a->openFile(m.name, &error);
        ASSERT_TRUE(r) << error;
        std::vector<uint8_t> out;
        std::vector<uint8_t> buf(chunk);
        size_t got = 0;
        do {
            ASSERT_TRUE(r->read(buf.data(), chunk, &got)) << r->error();
            out.insert(out.end(), buf.begin(), buf.begin() + got);
        } while (got == chunk);
        EXPECT_EQ(out, m.data) << chunk;
    }
    // A seek into the middle of a sector, then a read to the end.
    std::string error;
    auto r = a->openFile(m.name, &error);
    ASSERT_TRUE(r->seek(700));
    std::vector<uint8_t> tail(m.data.size());
    size_t got = 0;
    ASSERT_TRUE(r->read(tail.data(), tail.size(), &got));
    EXPECT_EQ(got, m.data.size() - 700);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + got, m.data.begin() + 700));
}

// What map protectors and careless tools do to archives that the game still reads.
TEST(Archive, OdditiesTheGameReadsAreTolerated) {
    const std::vector<TestMember> members = {member("a.txt", 3000, kE | kC),
                                             member("b.txt", 2000, kE | kC, 2)};
    struct Case {
        const char* what;
        TestArchiveOptions options;
        std::function<void(TestArchive&)> bend;
    };
    const Case cases[] = {
        {"format version 1 in a 32-byte header",
         {},
         [](TestArchive& t) {
             t.header.formatVersion = 1;
             t.rewriteHeader();
         }},
        {"version 3 and a header size of 208 over member data",
         {},
         [](TestArchive& t) {
             // Only the first 32 bytes are rewritten: the "v1 fields" the header now claims
             // are the first member's sector table.
             t.header.formatVersion = 3;
             t.header.headerSize = 208;
             const std::vector<uint8_t> h = serializeHeader(t.header);
             std::copy(h.begin(), h.begin() + 32, t.bytes.begin() + t.header.archiveOffset);
         }},
        {"a wrong archive size",
         {},
         [](TestArchive& t) {
             t.header.archiveSize = 0xFFFFFFF0;
             t.rewriteHeader();
         }},
        {"header after junk", {0, 16, 0, 2048}, nullptr},
        {"header behind user data", {0, 16, 0, 0, true}, nullptr},
        {"16 MiB sectors", {15, 16}, nullptr},
        {"block table declared past the end of the file",
         {},
         [](TestArchive& t) {
             t.header.blockTableCount = 50;
             t.rewriteHeader();
         }},
        {"hash table cut by the end of the file, block table overlapping it",
         {0, 64},
         [](TestArchive& t) {
             // Block table first, then the hash table, whose last used slot is kept and
             // whose tail (free slots) is cut off mid-entry.
             uint32_t lastUsed = 0;
             for (uint32_t i = 0; i < t.hashEntries.size(); ++i) {
                 if (!t.hashEntries[i].isFree()) lastUsed = i;
             }
             ASSERT_LT(lastUsed, 63u);
             const uint32_t tables = t.header.hashTablePos;
             t.header.blockTablePos = tables;
             t.header.hashTablePos = tables + uint32_t(t.blocks.size() * kBlockEntrySize);
             t.header.blockTableCount = 40;  // reaches over the hash table and past the end
             t.rewriteTables();
             t.rewriteHeader();
             t.bytes.resize(size_t(t.header.archiveOffset + t.header.hashTablePos +
                                   (lastUsed + 1) * kHashEntrySize + 5));
         }},
        {"unused block entries and one pointing outside the file",
         {},
         [](TestArchive& t) {
             BlockEntry unused;
             BlockEntry outside;
             outside.filePos = 0x7FFFFFF0;
             outside.fileSize = 100;
             outside.compressedSize = 100;
             outside.flags = kE;
             t.blocks.push_back(unused);
             t.blocks.push_back(outside);
             t.header.blockTableCount = uint32_t(t.blocks.size());
             t.rewriteTables();
             t.rewriteHeader();
         }},
    };
    for (const Case& c : cases) {
        TestArchive t = buildTestArchive(members, c.options);
        if (c.bend) c.bend(t);
        auto a = openBytes(t.bytes);
        ASSERT_TRUE(a) << c.what;
        for (const TestMember& m : members) EXPECT_TRUE(reads(*a, m)) << c.what << ": " << m.name;
    }
}

// Damage: the member it touches fails to open or read, the others still read; damage to
// what the whole archive needs fails the open. Nothing crashes or allocates wildly.
TEST(Archive, DamageFailsOnlyWhatItTouches) {
    const TestMember a = member("a.txt", 3000, kE | kC);
    const TestMember b = member("b.txt", 2000, kE | kC, 2);
    auto blockOf = [](TestArchive& t, const std::string& name) -> BlockEntry& {
        for (const HashEntry& e : t.hashEntries) {
            uint32_t ha;
            uint32_t hb;
            nameHashes(name, &ha, &hb);
            if (!e.isFree() && e.nameA == ha && e.nameB == hb) return t.blocks[e.blockIndex];
        }
        throw std::runtime_error("no such member");
    };
    auto dataOf = [&](TestArchive& t, const std::string& name) {
        return size_t(t.header.archiveOffset + blockOf(t, name).filePos);
    };
    auto tableChange = [](TestArchive& t) {
        t.rewriteTables();
        t.rewriteHeader();
    };
    struct Case {
        const char* what;
        std::function<void(TestArchive&)> bend;
        bool openFails;
    };
    const Case cases[] = {
        {"one byte flipped in compressed data",
         [&](TestArchive& t) { t.bytes[dataOf(t, "a.txt") + 7 * 4 + 20] ^= 0x10; }, false},
        {"an unknown compression method byte",
         [&](TestArchive& t) { t.bytes[dataOf(t, "a.txt") + 7 * 4] = 0x04; }, false},
        {"a member size beyond its sectors",
         [&](TestArchive& t) {
             blockOf(t, "a.txt").fileSize += 4096;
             tableChange(t);
         },
         false},
        {"a member size of 2 GiB",
         [&](TestArchive& t) {
             blockOf(t, "a.txt").fileSize = 0x7FFFFFFF;
             tableChange(t);
         },
         false},
        {"a sector table that runs backwards",
         [&](TestArchive& t) {
             const size_t at = dataOf(t, "a.txt") + 8;
             std::swap(t.bytes[at], t.bytes[at + 4]);
             std::swap(t.bytes[at + 1], t.bytes[at + 5]);
         },
         false},
        {"member data past the end of the file",
         [&](TestArchive& t) {
             blockOf(t, "a.txt").filePos = 0x7FFF0000;
             tableChange(t);
         },
         false},
        {"uncompressed member reaching past the end",
         [&](TestArchive& t) {
             BlockEntry& e = blockOf(t, "a.txt");
             e.flags = kE;
             e.fileSize = uint32_t(t.bytes.size());
             tableChange(t);
         },
         false},
        {"a hash entry naming a block that does not exist",
         [&](TestArchive& t) {
             for (HashEntry& e : t.hashEntries) {
                 if (!e.isFree() && &t.blocks[e.blockIndex] == &blockOf(t, "a.txt")) {
                     e.blockIndex = 999;
                 }
             }
             tableChange(t);
         },
         false},
        {"a hash table of 2^21 slots",
         [&](TestArchive& t) {
             t.header.hashTableCount = 1u << 21;
             t.rewriteHeader();
         },
         true},
        {"a 32 MiB sector size",
         [&](TestArchive& t) {
             t.header.sectorShift = 16;
             t.rewriteHeader();
         },
         true},
        {"no header", [&](TestArchive& t) { t.bytes[0] = 'X'; }, true},
        {"an empty file", [&](TestArchive& t) { t.bytes.clear(); }, true},
    };
    for (const Case& c : cases) {
        TestArchive t = buildTestArchive({a, b});
        c.bend(t);
        std::string error;
        auto archive = Archive::openMemory(t.bytes, &error);
        if (c.openFails) {
            EXPECT_FALSE(archive) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(archive) << c.what << ": " << error;
        EXPECT_FALSE(reads(*archive, a)) << c.what;
        EXPECT_TRUE(reads(*archive, b)) << c.what;
    }
}

TEST(Archive, ListingLeavesOutNamesThatAreNotMembers) {
    const TestMember a = member("a.txt", 10, kE);
    TestMember list;
    list.name = kListfileName;
    const std::string text = "a.txt\r\nfake\\missing.mdx\r\nA.TXT\r\n";
    list.data.assign(text.begin(), text.end());
    list.flags = kE | kC;
    auto archive = openBytes(buildTestArchive({a, list}, {0, 16, 0, 0, false, false}).bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->listNames(), (std::vector<std::string>{"a.txt", kListfileName}));

    // Without a (listfile) the members are still there by name, only not listed.
    auto bare = openBytes(buildTestArchive({a}, {0, 16, 0, 0, false, false}).bytes);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->listNames().empty());
    EXPECT_TRUE(reads(*bare, a));
    EXPECT_EQ(bare->unnamedSlots().size(), 1u);
}

TEST(Archive, NamelessEncryptedMemberReadsWithTheKeyFromItsSectorTable) {
    const uint32_t enc = kE | kC | blockflags::kEncrypted;
    const std::vector<TestMember> members = {
        member("secret\\x.txt", 2000, enc | blockflags::kFixKey),
        member("secret\\crc.txt", 2000, enc | blockflags::kSectorCrc, 2),
        member("one-sector.txt", 300, enc, 3),
    };
    auto archive = openBytes(buildTestArchive(members, {0, 16, 0, 0, false, false}).bytes);
    ASSERT_TRUE(archive);
    for (uint32_t i = 0; i < members.size(); ++i) {
        std::string error;
        auto r = archive->openBlock(i, "", &error);
        ASSERT_TRUE(r) << members[i].name << ": " << error;
        std::vector<uint8_t> out;
        ASSERT_TRUE(r->readAll(&out)) << r->error();
        EXPECT_EQ(out, members[i].data) << members[i].name;
        const BlockEntry& b = archive->blockTable()[i];
        EXPECT_EQ(r->key(), fileKey(members[i].name, b.filePos, b.fileSize, b.hasFixKey()));
    }
}

TEST(Archive, OpensAFileOnDiskAndReportsAMissingOne) {
    const TestMember m = member("a.txt", 700, kE | kC);
    const std::string path = ::testing::TempDir() + "mpq_archive_test.mpq";
    const TestArchive t = buildTestArchive({m});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(t.bytes.data(), 1, t.bytes.size(), f);
    std::fclose(f);
    std::string error;
    auto archive = Archive::open(path, &error);
    ASSERT_TRUE(archive) << error;
    EXPECT_TRUE(reads(*archive, m));
    // A reader outlives its archive.
    auto r = archive->openFile(m.name, &error);
    archive.reset();
    std::vector<uint8_t> out;
    EXPECT_TRUE(r->readAll(&out));
    EXPECT_EQ(out, m.data);
    r.reset();  // Windows keeps an open file from being removed
    ASSERT_EQ(std::remove(path.c_str()), 0);

    EXPECT_FALSE(Archive::open(path, &error));
    EXPECT_NE(error.find(path), std::string::npos);
}

}  // namespace
}  // namespace mpq
