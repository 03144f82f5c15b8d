/*
 * Tests the archive updater end to end. Each test builds an archive on disk, either through
 * UpdateSession itself or by writing a header and tables by hand. It then runs adds, deletes,
 * compactions and closes on that archive. Afterwards it reopens the file with the read-only
 * Archive and checks every member's bytes, the count of live hash slots and the (listfile) names.
 * The fault tests install a hook that fails the n-th faultable operation, and require the file to
 * keep its exact old bytes whenever a step reports failure. The last two tests check the
 * attributes table's layout and the CRC32 and MD5 builder against fixed values.
 */
#include "mpq/update/update_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "mpq/archive.h"
#include "mpq/crypto.h"
#include "mpq/listfile.h"
#include "mpq/update/attributes.h"
#include "mpq/update/md5.h"
#include "mpq/update/tests/held_file.h"
#include "mpq/update/tests/program_flags.h"
#include "mpq/update/tests/temp_folder.h"

namespace mpq {
namespace {

using namespace test_support;

// The output depends only on size, seed and the flag, so calling sample(100, 1) twice gives
// identical vectors, which the tests use to rebuild expected contents. Compressible bytes are
// drawn from the 14 characters of a short phrase; otherwise every byte is raw generator output.
std::vector<uint8_t> sample(size_t size, uint32_t seed, bool compressible = true) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = compressible ? uint8_t("terrain tiles "[rng() % 14]) : uint8_t(rng());
    return v;
}

// An archive of our own making with the given members, all stored with `flags`.
void makeArchive(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& m,
                 uint32_t flags = kProgramAdd, uint32_t openFlags = kProgramOpen) {
    // With kProgramOpen a missing path is created, as the first test shows by opening a fresh
    // path. On an existing archive members are added or replaced, so repeated calls on one path
    // layer their changes.
    std::string error;
    auto s = UpdateSession::open(path, openFlags, &error);
    ASSERT_TRUE(s) << error;
    for (auto& [name, data] : m)
        ASSERT_TRUE(s->addBytes(data, name, flags, kDeflate, kLevel, &error)) << error;
    ASSERT_TRUE(s->close(&error)) << error;
}

// A valid empty archive with a hash table of `slots` slots, written by hand.
void makeEmptyArchive(const std::string& path, uint32_t slots) {
    // Places a 32-byte header, then the hash table at 16 bytes per slot, and points the block
    // table and archive size at the table's end. For 4 slots the table spans bytes 32..96, and
    // blockTablePos = archiveSize = 96.
    Header h;
    h.hashTablePos = 32;
    h.hashTableCount = slots;
    h.blockTablePos = 32 + slots * 16;
    h.archiveSize = h.blockTablePos;
    std::vector<uint8_t> bytes = serializeHeader(h);
    std::vector<uint8_t> table = HashTable::encode(std::vector<HashEntry>(slots));
    bytes.insert(bytes.end(), table.begin(), table.end());
    writeAll(path, bytes);
}

// Every member the archive's hash table reaches, read by the given names.
void expectContents(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& m,
                    bool listfileComplete = true) {
    std::string error;
    auto a = Archive::open(path, &error);
    ASSERT_TRUE(a) << error;
    for (auto& [name, data] : m) {
        std::vector<uint8_t> got;
        EXPECT_TRUE(a->readFile(name, &got, &error)) << name << ": " << error;
        EXPECT_EQ(got, data) << name;
    }
    // Counts slots that are neither free nor deleted. A member left behind by a failed or partial
    // operation therefore shows up as an extra slot, even when its name is not in m.
    size_t live = 0;
    for (const HashEntry& e : a->hashTable().entries())
        if (!e.isFree() && !e.isDeleted()) ++live;
    // hasFile yields a bool, so each internal file present adds one to the expected count besides
    // the named members.
    size_t internal = a->hasFile(kListfileName) + a->hasFile(kAttributesName);
    EXPECT_EQ(live, m.size() + internal) << "members that should not be there";
    // Skipped when some member was stored with no name recorded. Both sides go through
    // normalizedMemberName, so a member added as A.TXT matches a.txt in the map.
    if (listfileComplete) {
        std::set<std::string> listed, expected;
        for (auto& n : a->listfileNames()) listed.insert(normalizedMemberName(n));
        for (auto& [name, data] : m) expected.insert(normalizedMemberName(name));
        EXPECT_EQ(listed, expected);
    }
}

// Clears the global fault hook when a scope ends, including when an ASSERT returns early, so a
// hook cannot leak into the following tests.
struct FaultHookGuard {
    ~FaultHookGuard() { setFaultHook(nullptr); }
};

TEST(UpdateSession, StoresEveryKindOfMemberReadableByTheReader) {
    TempFolder dir;
    std::string path = dir.file("new.mpq");
    // Sizes 0, 1, 4096 and 4097 cover an empty, a one-byte and near-power-of-two members. The raw
    // flag words give different storage combinations, and the last name is non-ASCII UTF-8.
    struct Case {
        const char* name;
        uint32_t flags;
        size_t size;
        bool compressible;
    } cases[] = {
        {"war3mapImported\\empty.txt", kProgramAdd, 0, true},
        {"one.txt", kProgramAdd, 1, true},
        {"Textures\\exact.blp", kProgramAdd, 4096, true},
        {"Textures\\over.blp", kProgramAdd, 4097, true},
        {"noise.bin", kProgramAdd, 30000, false},
        {"plain.txt", 0x00000001, 9000, true},
        {"packed.txt", 0x00000201, 9000, true},
        {"keyed.txt", 0x00010201, 9000, true},
        {"unit.txt", 0x01030201, 9000, true},
        {"checked.txt", 0x04030201, 9000, true},
        {"rawkeyed.bin", 0x00030001, 9000, false},
        {"地形\\草地.blp", kProgramAdd, 5000, true},
    };
    std::map<std::string, std::vector<uint8_t>> expected;
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    // Seeds count up from 1, so every member gets different content.
    uint32_t seed = 1;
    for (const Case& c : cases) {
        expected[c.name] = sample(c.size, seed++, c.compressible);
        EXPECT_TRUE(s->addBytes(expected[c.name], c.name, c.flags, kDeflate, kLevel, &error))
            << c.name << ": " << error;
    }
    ASSERT_TRUE(s->close(&error)) << error;
    expectContents(path, expected);
}

TEST(UpdateSession, AddingALocalFileAndReplacingKeepsOtherMembersStoredBytesIdentical) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    std::map<std::string, std::vector<uint8_t>> m = {{"a.txt", sample(10000, 1)},
                                                     {"b\\b.txt", sample(7000, 2)}};
    makeArchive(path, m);
    std::string error;
    auto before = Archive::open(path, &error);
    ASSERT_TRUE(before) << error;
    // Captures b's stored bytes straight from the file through its block entry before the update.
    // The test can then prove that replacing a.txt leaves b's bytes untouched rather than
    // re-encoding or moving them.
    const BlockEntry oldB =
        before->blockTable()
            [before->hashTable().entry(uint32_t(before->findEntry("b\\b.txt"))).blockIndex];
    std::vector<uint8_t> oldStored(oldB.compressedSize);
    ASSERT_TRUE(before->readRaw(before->blockFilePos(oldB), oldStored.data(), oldStored.size()));
    uint32_t hashSize = before->hashTable().count();
    // Closes the reader before the session opens the same file for update.
    before.reset();

    writeAll(dir.file("local.txt"), sample(12345, 3));
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    // A local file that does not exist is refused before anything is stored.
    EXPECT_FALSE(
        s->addFile(dir.file("missing.txt"), "c.txt", kProgramAdd, kDeflate, kLevel, &error));
    EXPECT_FALSE(s->addBytes(sample(5, 4), "a.txt", kProgramAdd & ~1u, kDeflate, kLevel, &error))
        << "without the replace flag an existing member stays";
    // A.TXT finds the existing a.txt and replaces it rather than adding a second member. A
    // duplicate would show up in expectContents' live-slot count.
    ASSERT_TRUE(s->addFile(dir.file("local.txt"), "A.TXT", kProgramAdd, kDeflate, kLevel, &error))
        << error;
    ASSERT_TRUE(s->close(&error)) << error;
    m["a.txt"] = sample(12345, 3);
    expectContents(path, m);

    auto after = Archive::open(path, &error);
    ASSERT_TRUE(after);
    // Replacing a member must reuse the existing hash table, not grow it.
    EXPECT_EQ(after->hashTable().count(), hashSize);
    const BlockEntry newB =
        after->blockTable()
            [after->hashTable().entry(uint32_t(after->findEntry("b\\b.txt"))).blockIndex];
    std::vector<uint8_t> newStored(newB.compressedSize);
    ASSERT_TRUE(after->readRaw(after->blockFilePos(newB), newStored.data(), newStored.size()));
    EXPECT_EQ(newStored, oldStored);
}

TEST(UpdateSession, DeleteRemovesTheMemberAndItsListfileName) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    std::map<std::string, std::vector<uint8_t>> m = {
        {"a.txt", sample(100, 1)}, {"b.txt", sample(200, 2)}, {"c.txt", sample(300, 3)}};
    makeArchive(path, m);
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    // Neither a name that is absent nor a locale the member was not stored under finds anything.
    // Locale 0 with a different case (B.txt) does delete it.
    EXPECT_FALSE(s->deleteFile("missing.txt", 0, &error));
    EXPECT_FALSE(s->deleteFile("b.txt", 0x409, &error)) << "only the given locale";
    ASSERT_TRUE(s->deleteFile("B.txt", 0, &error)) << error;
    // The in-memory tables reflect the deletion at once, before close writes anything.
    EXPECT_FALSE(s->hasMember("b.txt"));
    ASSERT_TRUE(s->close(&error)) << error;
    m.erase("b.txt");
    expectContents(path, m);
}

TEST(UpdateSession, CompactDropsFreeSpaceAndMovesPositionKeyedMembers) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    std::map<std::string, std::vector<uint8_t>> m;
    // Twelve members of 3000 + 977*i bytes (3000, 3977, ... 13747) give compaction many blocks to
    // move down.
    for (int i = 0; i < 12; ++i) m["f" + std::to_string(i) + ".blp"] = sample(3000 + 977 * i, i);
    makeArchive(path, m);
    makeArchive(path, {{"f0.blp", sample(50000, 99)}});  // replaced: old bytes become free
    m["f0.blp"] = sample(50000, 99);
    // Stored without listfile maintenance: the updater knows no name for it and must find its
    // key from its sector table.
    makeArchive(path, {{"nameless.bin", sample(20000, 7)}}, kProgramAdd, 0x20);
    // Measured before the delete and the compactions. The file must end up more than 40000 bytes
    // smaller than this.
    uint64_t sizeBefore = readAll(path).size();

    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    // Deleting only frees the block in the tables; compaction is what drops its bytes from the
    // file.
    ASSERT_TRUE(s->deleteFile("f5.blp", 0, &error));
    m.erase("f5.blp");
    ASSERT_TRUE(s->compact(&error)) << error;
    // Still usable after compaction.
    ASSERT_TRUE(s->addBytes(sample(10, 5), "late.txt", kProgramAdd, kDeflate, kLevel, &error))
        << error;
    m["late.txt"] = sample(10, 5);
    // A second compaction after an add checks that the tables and names reloaded by the first one
    // still describe the file.
    ASSERT_TRUE(s->compact(&error)) << error;
    ASSERT_TRUE(s->close(&error)) << error;
    EXPECT_LT(readAll(path).size(), sizeBefore - 40000);
    // The temporary file that compaction writes beside the archive must be gone once it is renamed
    // over the original.
    EXPECT_FALSE(pathExists(path + ".mpqtmp"));

    std::map<std::string, std::vector<uint8_t>> all = m;
    all["nameless.bin"] = sample(20000, 7);
    // nameless.bin must read back by name, but it is not expected in the listfile; the loop below
    // still requires every named member to be listed.
    expectContents(path, all, false);
    auto a = Archive::open(path, &error);
    ASSERT_TRUE(a);
    std::set<std::string> listed(a->listfileNames().begin(), a->listfileNames().end());
    for (auto& [name, data] : m) EXPECT_TRUE(listed.count(name)) << name;
}

// Changes the block entry of member `name` in place.
void editBlock(const std::string& path, const std::string& name,
               const std::function<void(BlockEntry&)>& edit) {
    std::string error;
    auto a = Archive::open(path, &error);
    ASSERT_TRUE(a) << error;
    ASSERT_GE(a->findEntry(name), 0) << name;
    // Copies the block table and edits the entry that the name's hash slot points at.
    std::vector<BlockEntry> blocks = a->blockTable();
    edit(blocks[a->hashTable().entry(uint32_t(a->findEntry(name))).blockIndex]);
    std::vector<uint8_t> bytes = readAll(path), table = BlockTable::encode(blocks);
    // Overwrites the encoded table in place at blockTableFilePos; the file's length and all other
    // bytes stay as they were.
    std::copy(table.begin(), table.end(), bytes.begin() + ptrdiff_t(a->blockTableFilePos()));
    writeAll(path, bytes);
}

// A member is read wherever its size (uncompressed) or its sector table (compressed) says,
// inside the file, whatever its stored size says; compaction must move all of those bytes, or
// the member reads what follows it, or past the end.
TEST(UpdateSession, CompactionMovesAllOfAMemberWhoseStoredSizeIsTooSmall) {
    // Three storage modes: replace only, replace with compression, and kProgramAdd without the
    // fix-key bit.
    for (uint32_t flags :
         {addflags::kReplaceExisting, addflags::kReplaceExisting | addflags::kCompress,
          kProgramAdd & ~addflags::kFixKey}) {
        SCOPED_TRACE(flags);
        TempFolder dir;
        std::string path = dir.file("a.mpq");
        const std::map<std::string, std::vector<uint8_t>> members = {{"a.txt", sample(30000, 1)},
                                                                     {"b.txt", sample(2000, 2)}};
        makeArchive(path, members, flags);
        // Shrinks a's recorded stored size to 20 bytes. The first expectContents shows the reader
        // still reads a in full, so compaction has to copy the extent the reader uses, not
        // compressedSize bytes.
        editBlock(path, "a.txt", [](BlockEntry& b) { b.compressedSize = 20; });
        expectContents(path, members);
        std::string error;
        auto s = UpdateSession::open(path, kProgramOpen, &error);
        ASSERT_TRUE(s) << error;
        ASSERT_TRUE(s->compact(&error)) << error;
        ASSERT_TRUE(s->close(&error)) << error;
        expectContents(path, members);
    }
}

// Such a size reaching past the end of the file was never read: the member moves as stored
// and the compaction goes through.
TEST(UpdateSession, CompactionGoesThroughAMemberWhoseSizeReachesPastTheEnd) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    makeArchive(path, {{"a.txt", sample(3000, 1)}, {"b.txt", sample(2000, 2)}},
                addflags::kReplaceExisting);
    // Claims a 1 MiB size for a 3000-byte member, so its extent runs past the file's end. The test
    // only requires the compaction to succeed and b.txt to stay readable.
    editBlock(path, "a.txt", [](BlockEntry& b) { b.fileSize = 1u << 20; });
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->compact(&error)) << error;
    ASSERT_TRUE(s->close(&error)) << error;
    auto a = Archive::open(path, &error);
    ASSERT_TRUE(a) << error;
    std::vector<uint8_t> got;
    EXPECT_TRUE(a->readFile("b.txt", &got, &error)) << error;
    EXPECT_EQ(got, sample(2000, 2));
}

TEST(UpdateSession, CompactionFailsAndChangesNothingWhenAMembersKeyCannotBeFound) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    makeArchive(path, {{"a.txt", sample(5000, 1)}});
    // A position-keyed single unit has no sector table to find its key from.
    makeArchive(path, {{"secret.bin", sample(5000, 2)}}, 0x01030201, 0x20);
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->deleteFile("a.txt", 0, &error));
    // A delete changes only the in-memory tables, so at this point the file is still as
    // makeArchive left it.
    std::vector<uint8_t> before = readAll(path);
    EXPECT_FALSE(s->compact(&error));
    EXPECT_NE(error.find("key"), std::string::npos) << error;
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(pathExists(path + ".mpqtmp"));
    // Dropping the session without close rolls back. Since the compaction replaced nothing, the
    // bytes must match once more.
    s.reset();
    EXPECT_EQ(readAll(path), before);
}

TEST(UpdateSession, FullHashTableGrowsWhenEveryNameIsKnown) {
    TempFolder dir;
    std::string path = dir.file("small.mpq");
    // Four slots cannot hold nine members. The adds must grow the table, and the check below
    // expects 16 slots after them.
    makeEmptyArchive(path, 4);
    std::map<std::string, std::vector<uint8_t>> m;
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    for (int i = 0; i < 9; ++i) {
        std::string name = "file" + std::to_string(i);
        m[name] = sample(100 + i, i);
        ASSERT_TRUE(s->addBytes(m[name], name, kProgramAdd, kDeflate, kLevel, &error)) << error;
    }
    EXPECT_EQ(s->hashTableSize(), 16u);
    ASSERT_TRUE(s->close(&error)) << error;
    expectContents(path, m);
}

TEST(UpdateSession, FullHashTableWithAnUnknownNameFailsTheAddCleanly) {
    TempFolder dir;
    std::string path = dir.file("small.mpq");
    makeEmptyArchive(path, 4);
    // Without listfile maintenance the names are nowhere in the archive.
    makeArchive(
        path,
        {{"a", sample(10, 1)}, {"b", sample(10, 2)}, {"c", sample(10, 3)}, {"d", sample(10, 4)}},
        kProgramAdd, 0x20);
    // All four slots are taken by names the updater cannot learn from the archive. Growing would
    // need them, so the add must fail and name the unknown entry.
    std::vector<uint8_t> before = readAll(path);
    std::string error;
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->addBytes(sample(10, 5), "e", kProgramAdd, kDeflate, kLevel, &error));
    EXPECT_NE(error.find("unknown"), std::string::npos) << error;
    // Destroying the unclosed session rolls back to the recorded bytes.
    s.reset();
    EXPECT_EQ(readAll(path), before);
}

// Tools leave block tables that claim entries past the end of the file; the game reads such
// archives. New data must not land where the old header's table reaches.
TEST(UpdateSession, StoresAfterATableThatReachesPastTheEndOfTheFile) {
    TempFolder dir;
    std::string path = dir.file("odd.mpq");
    makeEmptyArchive(path, 16);
    std::vector<uint8_t> bytes = readAll(path);
    // The hand-made file is 32 + 16*16 = 288 bytes with its block table at 288. Eight 16-byte
    // entries therefore claim bytes 288..416, all past the end.
    bytes[28] = 8;  // eight block entries, none of them in the file
    writeAll(path, bytes);
    std::string error;
    {
        FaultHookGuard guard;
        auto s = UpdateSession::open(path, kProgramOpen, &error);
        ASSERT_TRUE(s) << error;
        // Fails every write, so storing the member fails. The session then truncates back to its
        // recorded end, 288, and the length is unchanged.
        setFaultHook([](const char* op) { return std::string(op) == "write"; });
        EXPECT_FALSE(s->addBytes(sample(100, 1), "a.txt", kProgramAdd, kDeflate, kLevel, &error));
        setFaultHook(nullptr);
        EXPECT_EQ(readAll(path), bytes) << "a failed add must not even grow the file";
    }
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->addBytes(sample(100, 1), "a.txt", kProgramAdd, kDeflate, kLevel, &error))
        << error;
    std::vector<uint8_t> during = readAll(path);
    ASSERT_GE(during.size(), bytes.size() + 8 * 16);
    // The 128 bytes after the old end are the place of the 8 claimed entries. The new member
    // starts after them, and the gap reads as zeros since the file grew past it.
    EXPECT_EQ(
        std::vector<uint8_t>(during.begin() + bytes.size(), during.begin() + bytes.size() + 128),
        std::vector<uint8_t>(128, 0))
        << "the old block table's place was written";
    ASSERT_TRUE(s->close(&error)) << error;
    expectContents(path, {{"a.txt", sample(100, 1)}});
}

// A table that declares far more slots than the file holds has no free slot, so a probe may
// walk nearly all of it; the close still lists every member in the new (listfile). (Listing
// them with a probe per name took some nine seconds here; one pass takes a quarter of one.)
TEST(UpdateSession, CloseOverATableWithoutFreeSlotsListsEveryMember) {
    TempFolder dir;
    std::string path = dir.file("odd.mpq");
    const uint32_t members = 20000;
    std::string text;
    for (uint32_t i = 0; i < members; ++i) text += "Units\\u" + std::to_string(i) + ".mdx\r\n";
    // Block 0 the (listfile), block 1 four bytes every member shares.
    std::vector<BlockEntry> blocks(2);
    blocks[0].filePos = 32;
    blocks[0].compressedSize = blocks[0].fileSize = uint32_t(text.size());
    blocks[1].filePos = 32 + uint32_t(text.size());
    blocks[1].compressedSize = blocks[1].fileSize = 4;
    blocks[0].flags = blocks[1].flags = blockflags::kExists;
    // The stored slots are all taken; probes wrap round to them through the missing ones.
    std::vector<HashEntry> stored(members + 1);
    for (uint32_t i = 0; i <= members; ++i) {
        nameHashes(
            i == members ? std::string(kListfileName) : "Units\\u" + std::to_string(i) + ".mdx",
            &stored[i].nameA, &stored[i].nameB);
        stored[i].locale = stored[i].platform = 0;
        stored[i].blockIndex = i == members ? 0 : 1;
    }
    Header h;
    h.blockTablePos = blocks[1].filePos + 4;
    h.blockTableCount = 2;
    h.hashTablePos = h.blockTablePos + 2 * 16;
    // Declares 2^19 = 524288 slots while only 20001 are encoded. That leaves (524288 - 20001) * 16
    // = 8068592 bytes claimed past the end, under the 64 MiB load accepts.
    h.hashTableCount = 1u << 19;
    std::vector<uint8_t> bytes = serializeHeader(h);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    for (const std::vector<uint8_t>& table :
         {BlockTable::encode(blocks), HashTable::encode(stored)})
        bytes.insert(bytes.end(), table.begin(), table.end());
    writeAll(path, bytes);
    std::string error;
    auto a = Archive::open(path, &error);
    ASSERT_TRUE(a) << error;
    ASSERT_EQ(a->listNames().size(), members + 1);
    a.reset();

    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->addBytes(sample(100, 1), "a.txt", kProgramAdd, kDeflate, kLevel, &error))
        << error;
    ASSERT_TRUE(s->close(&error)) << error;
    a = Archive::open(path, &error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->listfileNames().size(), members + 1);
    std::vector<uint8_t> got;
    EXPECT_TRUE(a->readFile("Units\\u7.mdx", &got, &error)) << error;
    EXPECT_EQ(got, (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
}

TEST(UpdateSession, RefusesFlagsItCannotHonour) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    makeArchive(path, {{"a.txt", sample(100, 1)}});
    std::vector<uint8_t> before = readAll(path);
    std::string error;
    // A bit outside the known open flags is refused before the file is touched.
    EXPECT_FALSE(UpdateSession::open(path, 0x40, &error));
    // Without the create flag, a missing path is refused and no file appears.
    EXPECT_FALSE(UpdateSession::open(dir.file("missing.mpq"), 0x01, &error));
    EXPECT_FALSE(pathExists(dir.file("missing.mpq")));
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    struct {
        uint32_t flags, compression;
        std::string name;
    } refused[] = {{0x00000101, kDeflate, "imploded"},
                   {kProgramAdd, 0x08, "pkware"},
                   {kProgramAdd, kDeflate, ""},
                   {kProgramAdd, kDeflate, "a;b"},
                   {kProgramAdd, kDeflate, "a\r\nb"}};
    // Each case is refused before anything is stored: the first two carry a flag word or
    // compression outside what addFrom accepts, then an empty name and names holding ';' or a line
    // break.
    for (auto& r : refused) {
        EXPECT_FALSE(s->addBytes(sample(10, 1), r.name, r.flags, r.compression, kLevel, &error))
            << r.name;
        EXPECT_FALSE(error.empty());
    }
    ASSERT_TRUE(s->close(&error)) << error;
    // Closing with no successful change writes nothing, so the file stays byte-identical.
    EXPECT_EQ(readAll(path), before);
}

TEST(UpdateSession, OpenRefusingAFileLeavesItByteIdentical) {
    TempFolder dir;
    std::string path = dir.file("odd.mpq");
    // A header of a newer format, with an empty table after it: the reader takes it.
    Header h;
    // formatVersion 2 with a 0xD0-byte header is read by Archive::open. The updater's load refuses
    // it, because the header is larger than the first format's.
    h.formatVersion = 2;
    h.headerSize = 0xD0;
    h.hashTablePos = 0xD0;
    h.hashTableCount = 16;
    h.blockTablePos = 0xD0 + 16 * 16;
    std::vector<uint8_t> newer = serializeHeader(h);
    // Pads the serialized header to its declared size so that the hash table sits at 0xD0.
    newer.resize(0xD0);
    std::vector<uint8_t> table = HashTable::encode(std::vector<HashEntry>(16));
    newer.insert(newer.end(), table.begin(), table.end());
    ASSERT_TRUE(Archive::open((writeAll(path, newer), path), nullptr));
    const std::string text = "not an archive at all, but the player's notes";
    // Both the readable but newer archive and plain text must be refused with a message and left
    // untouched.
    for (const std::vector<uint8_t>& bytes :
         {newer, std::vector<uint8_t>(text.begin(), text.end())}) {
        writeAll(path, bytes);
        std::string error;
        EXPECT_FALSE(UpdateSession::open(path, kProgramOpen, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readAll(path), bytes) << error;
    }
}

// The game holds its archive open while it runs.
TEST(UpdateSession, OpenFailsWhileAnotherProgramHoldsTheArchive) {
    TempFolder dir;
    std::string path = dir.file("held.mpq");
    makeArchive(path, {{"a.txt", sample(100, 1)}});
    std::vector<uint8_t> before = readAll(path);
    HeldFile held(path);
    ASSERT_TRUE(held.held()) << held.error();
    std::string error;
    EXPECT_FALSE(UpdateSession::open(path, kProgramOpen, &error));
    // While the file is held, open must fail with a message containing "in use"; the file is
    // released before the final byte comparison.
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    held.release();
    EXPECT_EQ(readAll(path), before);
}

// Runs `steps` with the n-th faultable operation failing, for every n until the steps run
// through; whenever a step reports failure the archive must still hold its exact old bytes.
// A fault after the point of no return (the new header or the rename is on disk) may still
// be reported as success: the archive must then hold the new contents.
void expectEveryFaultLeavesTheArchiveIntact(
    const std::string& path, const std::function<bool(UpdateSession&, std::string*)>& steps,
    const std::map<std::string, std::vector<uint8_t>>& after) {
    std::vector<uint8_t> before = readAll(path);
    FaultHookGuard guard;
    // Each round restores the original bytes, then fails only the n-th operation the hook sees and
    // records that operation's name. n counts up from 1.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("fault at operation " + std::to_string(n));
        writeAll(path, before);
        int count = 0;
        std::string failedOp;
        setFaultHook([&](const char* op) {
            if (++count != n) return false;
            failedOp = op;
            return true;
        });
        std::string error;
        bool ok = false;
        {
            auto s = UpdateSession::open(path, kProgramOpen, &error);
            // steps runs only if open succeeded, and close only if steps did. Leaving the block
            // destroys the session, which rolls back one that was not closed.
            ok = s && steps(*s, &error);
            if (ok) ok = s->close(&error);
        }
        setFaultHook(nullptr);
        if (ok) {
            expectContents(path, after);
            // An empty failedOp means the run had fewer than n operations. Every fault position
            // has then been tried, and the loop ends.
            if (failedOp.empty()) {
                EXPECT_GT(n, 3) << "the steps should do some I/O";
                return;
            }
            // A fault reported as success must have come after the point of no return, so only the
            // new contents are checked before trying the next n.
            continue;
        }
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readAll(path), before) << "after a failed " << failedOp;
        // Stops the loop at 200 positions in case the steps never run through.
        ASSERT_LT(n, 200);
    }
}

TEST(UpdateSession, AFailureAtAnyStepOfAddAndCloseLeavesTheArchiveByteIdentical) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    makeArchive(path, {{"a.txt", sample(9000, 1)}, {"b.txt", sample(100, 2)}});
    writeAll(dir.file("local"), sample(20000, 3));
    expectEveryFaultLeavesTheArchiveIntact(
        path,
        [&](UpdateSession& s, std::string* error) {
            // Replaces a.txt from a local file and adds a new member in a subfolder. Either the
            // archive keeps its old bytes or it ends up holding both changes.
            return s.addFile(dir.file("local"), "a.txt", kProgramAdd, kDeflate, kLevel, error) &&
                   s.addBytes(sample(3000, 4), "new\\c.txt", kProgramAdd, kDeflate, kLevel, error);
        },
        {{"a.txt", sample(20000, 3)}, {"b.txt", sample(100, 2)}, {"new\\c.txt", sample(3000, 4)}});
}

TEST(UpdateSession, AFailureAtAnyStepOfDeleteAndCompactLeavesTheArchiveByteIdentical) {
    TempFolder dir;
    std::string path = dir.file("a.mpq");
    makeArchive(path, {{"a.txt", sample(9000, 1)}, {"b.txt", sample(100, 2)}});
    // Replacing a.txt leaves its old bytes as free space, so the compaction below has data to
    // move.
    makeArchive(path, {{"a.txt", sample(5000, 5)}});
    expectEveryFaultLeavesTheArchiveIntact(path,
                                           [&](UpdateSession& s, std::string* error) {
                                               return s.deleteFile("b.txt", 0, error) &&
                                                      s.compact(error);
                                           },
                                           {{"a.txt", sample(5000, 5)}});
    EXPECT_FALSE(pathExists(path + ".mpqtmp"));
}

TEST(Attributes, TableSurvivesParseAndSerializeAndFollowsRenumbering) {
    AttributesTable t;
    t.resize(3);
    MemberChecksums c;
    c.crc32 = 0x12345678;
    c.fileTime = 0x01D0000000000001ull;
    c.md5[0] = 0xAB;
    t.set(2, c);
    std::vector<uint8_t> bytes = t.serialize();
    // 8 bytes ahead of the entries plus 28 per entry (4 for CRC32, 8 for the file time, 16 for
    // MD5): 8 + 3 * 28 = 92.
    EXPECT_EQ(bytes.size(), 8u + 3 * (4 + 8 + 16));
    AttributesTable back;
    ASSERT_TRUE(AttributesTable::parse(bytes.data(), bytes.size(), 3, &back));
    EXPECT_EQ(back.get(2).crc32, c.crc32);
    EXPECT_EQ(back.get(2).fileTime, c.fileTime);
    EXPECT_EQ(back.get(2).md5, c.md5);
    // One entry short (a writer that left out its own) is read; other sizes are not.
    ASSERT_TRUE(AttributesTable::parse(bytes.data(), bytes.size(), 4, &back));
    EXPECT_EQ(back.size(), 4u);
    EXPECT_FALSE(AttributesTable::parse(bytes.data(), bytes.size(), 5, &back));
    EXPECT_FALSE(AttributesTable::parse(bytes.data(), bytes.size() - 1, 3, &back));
    // The new entry 0 takes old entry 2, and the new entry 1 takes old entry 0, which was never
    // set, hence a CRC of 0.
    back.remap({2, 0});
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back.get(0).crc32, c.crc32);
    EXPECT_EQ(back.get(1).crc32, 0u);
}

TEST(Attributes, ChecksumsMatchKnownValues) {
    struct {
        std::string text;
        uint32_t crc;
        const char* md5;
    } cases[] = {{"", 0, "d41d8cd98f00b204e9800998ecf8427e"},
                 {"abc", 0x352441C2, "900150983cd24fb0d6963f7d28e17f72"},
                 {std::string(1000, 'a'), 0x9A38DA03, "cabe45dcc9ae5b66ba86600cca6b8ba8"}};
    for (auto& c : cases) {
        ChecksumBuilder b;
        // In two pieces, so that the carry between updates is exercised.
        size_t half = c.text.size() / 3;
        // half is size / 3, giving splits of 0, 1 and 333 bytes for the three cases.
        b.update(reinterpret_cast<const uint8_t*>(c.text.data()), half);
        b.update(reinterpret_cast<const uint8_t*>(c.text.data()) + half, c.text.size() - half);
        MemberChecksums sums = b.finish(0);
        char hex[33];
        // Writes two lowercase hex digits per MD5 byte. Each snprintf's terminator is overwritten
        // by the next pair, and the last one ends the 32-digit string.
        for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", sums.md5[i]);
        EXPECT_EQ(std::string(hex), c.md5) << c.text.size();
        EXPECT_EQ(sums.crc32, c.crc) << c.text.size();
    }
}

}  // namespace
}  // namespace mpq
