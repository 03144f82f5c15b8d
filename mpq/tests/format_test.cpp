// Header search, the tables and the (listfile) parser.
#include <gtest/gtest.h>

#include <cstring>

#include "mpq/byte_source.h"
#include "mpq/crypto.h"
#include "mpq/hash_table.h"
#include "mpq/header.h"
#include "mpq/listfile.h"

namespace mpq {
namespace {

std::vector<uint8_t> headerBytes(const Header& h) { return serializeHeader(h); }

void putAt(std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& bytes) {
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size());
    std::memcpy(file.data() + at, bytes.data(), bytes.size());
}

TEST(Header, SerializeAndParseRoundTripBothVersions) {
    Header h;
    h.hashTablePos = 0x1234;
    h.blockTablePos = 0x5678;
    h.hashTableCount = 64;
    h.blockTableCount = 9;
    h.sectorShift = 3;
    std::vector<uint8_t> bytes = serializeHeader(h);
    ASSERT_EQ(bytes.size(), 32u);
    Header back;
    ASSERT_TRUE(parseHeader(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.blockTablePos, 0x5678u);
    EXPECT_EQ(back.sectorSize(), 4096u);

    h.formatVersion = 1;
    h.headerSize = kHeaderSizeV1;
    h.hashTablePosHi = 1;
    h.hiBlockTablePos = 0x99;
    bytes = serializeHeader(h);
    ASSERT_EQ(bytes.size(), 44u);
    ASSERT_TRUE(parseHeader(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.hashTableOffset(), (uint64_t(1) << 32) | 0x1234);
    EXPECT_EQ(back.hiBlockTablePos, 0x99u);
}

TEST(Header, VersionFieldWithoutTheLongerHeaderReadsAsPlainHeader) {
    // Protectors set the version without giving the header its v1 fields.
    Header h;
    h.formatVersion = 1;
    h.headerSize = 32;
    h.hashTablePos = 0x40;
    std::vector<uint8_t> bytes = serializeHeader(h);
    bytes.resize(44, 0xFF);  // whatever follows is member data, not high words
    Header back;
    ASSERT_TRUE(parseHeader(bytes.data(), bytes.size(), &back));
    EXPECT_FALSE(back.hasV1Fields());
    EXPECT_EQ(back.hashTableOffset(), 0x40u);
}

TEST(Header, FoundAtZeroOnA512ByteBoundaryOrThroughUserData) {
    Header h;
    h.hashTableCount = 4;
    struct Case {
        const char* what;
        size_t headerAt;
        bool userData;
        bool found;
    };
    const Case cases[] = {
        {"at the start", 0, false, true},
        {"after junk, on a boundary", 1536, false, true},
        {"through a user-data block", 1024, true, true},
        {"off a boundary", 700, false, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file(4096, 0);
        putAt(file, c.headerAt, headerBytes(h));
        if (c.userData) {
            // 'MPQ\x1B' at 0, pointing at the header.
            putAt(file, 0,
                  {'M', 'P', 'Q', 0x1B, 16, 0, 0, 0, uint8_t(c.headerAt & 0xFF),
                   uint8_t(c.headerAt >> 8), 0, 0});
        }
        auto source = memorySource(file);
        Header found;
        std::string error;
        EXPECT_EQ(findHeader(*source, &found, &error), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(found.archiveOffset, c.headerAt) << c.what;
        }
    }
}

TEST(Header, SectorsAbove16MiBAreRefusedAndUpTo16MiBAccepted) {
    for (uint16_t shift : {uint16_t(15), uint16_t(16), uint16_t(0xFFFF)}) {
        Header h;
        h.sectorShift = shift;
        auto source = memorySource(headerBytes(h));
        Header found;
        std::string error;
        EXPECT_EQ(findHeader(*source, &found, &error), shift <= 15) << shift;
    }
}

HashEntry entryFor(const std::string& name, uint32_t block, uint16_t locale = 0) {
    HashEntry e;
    nameHashes(name, &e.nameA, &e.nameB);
    e.blockIndex = block;
    e.locale = locale;
    e.platform = 0;
    return e;
}

TEST(HashTable, ProbeSkipsDeletedSlotsAndStopsAtAFreeOne) {
    const std::string name = "war3map.j";
    const uint32_t start = hashStartSlot(name, 8);
    std::vector<HashEntry> entries(8);
    entries[start] = entryFor("other", 0);
    entries[(start + 1) % 8].blockIndex = kHashEntryDeleted;
    entries[(start + 2) % 8] = entryFor(name, 7);
    HashTable table(8, entries);
    EXPECT_EQ(table.find(name), int64_t((start + 2) % 8));

    // A free slot before it ends the search.
    entries[(start + 1) % 8] = HashEntry();
    EXPECT_EQ(HashTable(8, entries).find(name), -1);
}

TEST(HashTable, NeutralLocaleIsPreferredUnlessTheExactOneIsAsked) {
    const std::string name = "a.txt";
    const uint32_t start = hashStartSlot(name, 8);
    std::vector<HashEntry> entries(8);
    entries[start] = entryFor(name, 0, 0x409);
    entries[(start + 1) % 8] = entryFor(name, 1, 0);
    entries[(start + 2) % 8] = entryFor(name, 2, 0x804);
    HashTable table(8, entries);
    EXPECT_EQ(table.entry(uint32_t(table.find(name))).blockIndex, 1u);
    EXPECT_EQ(table.entry(uint32_t(table.find(name, 0x804))).blockIndex, 2u);
    // Only a localized entry: it is still found.
    entries[(start + 1) % 8].blockIndex = kHashEntryDeleted;
    entries[(start + 2) % 8].blockIndex = kHashEntryDeleted;
    EXPECT_EQ(HashTable(8, entries).find(name), int64_t(start));
}

TEST(HashTable, FullTableOrTableCutByTheFileEndDoesNotHang) {
    std::vector<HashEntry> full(16, entryFor("filler", 0));
    EXPECT_EQ(HashTable(16, full).find("missing"), -1);
    // Only 2 of 1024 slots inside the file: the rest act as deleted, the name is found.
    const std::string name = "x";
    std::vector<HashEntry> cut(2);
    cut[hashStartSlot(name, 1024) < 2 ? hashStartSlot(name, 1024) : 0] = entryFor(name, 3);
    const int64_t slot = HashTable(1024, cut).find(name);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(HashTable(1024, cut).entry(uint32_t(slot)).blockIndex, 3u);
}

// The lookup answers from an index; it must agree with walking the probe slot by slot.
TEST(HashTable, IndexedLookupAgreesWithAPlainProbe) {
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 400; ++round) {
        const uint32_t count = 1u << (1 + next() % 4);
        const uint32_t stored = round % 3 == 0 ? next() % (count + 1) : count;
        std::vector<HashEntry> entries(stored);
        for (HashEntry& e : entries) {
            const uint32_t kind = next() % 4;
            if (kind == 0) continue;  // free
            if (kind == 1) {
                e.blockIndex = kHashEntryDeleted;
                continue;
            }
            e = entryFor(names[next() % names.size()], next() % 5,
                         uint16_t(next() % 2 ? 0 : 0x409));
        }
        const HashTable table(count, entries);
        for (const std::string& name : names) {
            for (uint16_t locale : {uint16_t(0), uint16_t(0x409)}) {
                // The plain probe: first exact, else first neutral, else first of any locale.
                uint32_t a;
                uint32_t b;
                nameHashes(name, &a, &b);
                int64_t exact = -1, neutral = -1, any = -1;
                uint32_t slot = hashStartSlot(name, count);
                for (uint32_t step = 0; step < count; ++step, slot = (slot + 1) % count) {
                    const HashEntry e = table.entry(slot);
                    if (e.isFree()) break;
                    if (e.isDeleted() || e.nameA != a || e.nameB != b) continue;
                    if (e.locale == locale && exact < 0) exact = slot;
                    if (e.locale == 0 && neutral < 0) neutral = slot;
                    if (any < 0) any = slot;
                }
                const int64_t expected = exact >= 0 ? exact : neutral >= 0 ? neutral : any;
                ASSERT_EQ(table.find(name, locale), expected)
                    << "round " << round << " name " << name << " locale " << locale;
            }
        }
    }
}

// The updater edits a table in place; every lookup must then answer as a table built anew
// from the same entries does (whose lookups the test above checks against a plain probe).
TEST(HashTable, EditedTableAnswersAsOneBuiltFromItsEntries) {
    const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    uint32_t seed = 11;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 60; ++round) {
        const uint32_t count = 1u << (1 + next() % 4);
        // Some tables are cut by the end of the file: editing stores them whole first.
        const uint32_t stored = round % 3 == 0 ? next() % (count + 1) : count;
        HashTable table(count, std::vector<HashEntry>(stored));
        for (int edit = 0; edit < 40; ++edit) {
            const std::string& name = names[next() % names.size()];
            const uint16_t locale = next() % 3 ? 0 : 0x409;
            const int64_t found = table.findExact(name, locale);
            if (found >= 0 && next() % 2) {
                table.erase(uint32_t(found));
            } else {
                const int64_t slot = found >= 0 ? found : table.insertSlot(name);
                if (slot < 0) continue;
                table.set(uint32_t(slot), entryFor(name, next() % 8, locale));
            }
            ASSERT_EQ(table.entries().size(), count);
            const HashTable rebuilt(count, table.entries());
            for (const std::string& n : names) {
                for (uint16_t l : {uint16_t(0), uint16_t(0x409)}) {
                    ASSERT_EQ(table.find(n, l), rebuilt.find(n, l)) << round << " " << edit;
                    ASSERT_EQ(table.findExact(n, l), rebuilt.findExact(n, l)) << round;
                }
                ASSERT_EQ(table.findAnyLocale(n), rebuilt.findAnyLocale(n)) << round;
                ASSERT_EQ(table.insertSlot(n), rebuilt.insertSlot(n)) << round;
            }
        }
    }
}

TEST(HashTable, EraseFreesTheDeletedRunThatEndsAtAFreeSlot) {
    // Slots 6, 7, 0, 1, 2 in probe order: used, deleted, deleted, used, free.
    std::vector<HashEntry> entries(8);
    entries[6] = entryFor("six", 6);
    entries[7].blockIndex = kHashEntryDeleted;
    entries[0].blockIndex = kHashEntryDeleted;
    entries[1] = entryFor("one", 1);
    entries[3] = entryFor("three", 3);
    HashTable table(8, entries);
    // Slot 3 is followed by a free slot but slot 2 before it is free already: only 3 goes.
    table.erase(3);
    EXPECT_TRUE(table.entry(3).isFree());
    // Slot 1 ends at the free slot 2: it and the deleted run before it, across the wrap, free.
    table.erase(1);
    for (uint32_t slot : {7u, 0u, 1u}) EXPECT_TRUE(table.entry(slot).isFree()) << slot;
    EXPECT_TRUE(table.entry(6).inUse());
    // A slot whose next one is in use stays deleted, so probes still pass it.
    table.set(7, entryFor("seven", 7));
    table.erase(6);
    EXPECT_TRUE(table.entry(6).isDeleted());
}

TEST(HashTable, InsertionTakesTheFirstFreeOrDeletedSlotOfTheProbe) {
    const std::string name = "war3map.j";
    const uint32_t start = hashStartSlot(name, 8);
    std::vector<HashEntry> entries(8);
    entries[start] = entryFor("other", 0);
    entries[(start + 1) % 8].blockIndex = kHashEntryDeleted;
    entries[(start + 2) % 8] = entryFor(name, 7);
    HashTable table(8, entries);
    EXPECT_EQ(table.insertSlot(name), int64_t((start + 1) % 8));
    EXPECT_EQ(table.findExact(name, 0), int64_t((start + 2) % 8));
    EXPECT_EQ(table.findExact(name, 0x409), -1);
    EXPECT_EQ(HashTable(4, std::vector<HashEntry>(4, entryFor("x", 0))).insertSlot(name), -1);
}

TEST(HashTable, GrowthPlacesEveryEntryByItsNameOrRefusesAnUnknownName) {
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<HashEntry> entries;
    for (uint32_t i = 0; i < names.size(); ++i) entries.push_back(entryFor(names[i], i));
    HashTable table(4, entries);
    std::string error;
    EXPECT_FALSE(table.grow({"a", "b", "c"}, &error));
    EXPECT_NE(error.find("unknown"), std::string::npos) << error;
    EXPECT_EQ(table.count(), 4u);
    ASSERT_TRUE(table.grow(names, &error)) << error;
    EXPECT_EQ(table.count(), 16u);
    for (uint32_t i = 0; i < names.size(); ++i) {
        const int64_t slot = table.findExact(names[i], 0);
        ASSERT_GE(slot, 0) << names[i];
        EXPECT_EQ(table.entry(uint32_t(slot)).blockIndex, i);
    }
}

TEST(HashTable, EncodeDecodeRoundTrip) {
    std::vector<HashEntry> entries(4);
    entries[1] = entryFor("b", 5, 0x409);
    const std::vector<HashEntry> back = HashTable::decode(HashTable::encode(entries));
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[1].nameA, entries[1].nameA);
    EXPECT_EQ(back[1].locale, 0x409);
    EXPECT_TRUE(back[0].isFree());
}

TEST(Listfile, SeparatorsAndCaseInsensitiveDuplicates) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a.txt\r\nb\\c.blp\r\n", {"a.txt", "b\\c.blp"}},
        {"a\nb\n\n", {"a", "b"}},
        {"a;b;c", {"a", "b", "c"}},
        {"A.TXT\r\na.txt\nb/C;B\\c", {"A.TXT", "b/C"}},
        {"", {}},
        {"\r\n;;\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseListfile(c.text), c.names) << c.text;
    EXPECT_EQ(buildListfile({"x", "y\\z"}), "x\r\ny\\z\r\n");
}

}  // namespace
}  // namespace mpq
