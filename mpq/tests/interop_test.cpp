// Archives made by the reference library read back through ours, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "mpq/archive.h"
#include "mpq/file_reader.h"
#include "mpq/listfile.h"
#include "mpq/tests/storm_fixture.h"

namespace mpq {
namespace {

using test_support::StormArchiveSpec;
using test_support::StormMember;

std::string archivePath(const std::string& what) {
    std::string name = "interop-" + what + ".mpq";
    for (char& c : name) {
        if (c == ' ' || c == ',') c = '_';
    }
    return ::testing::TempDir() + name;
}

// The fuzzer takes the archives made here as its seeds.
void keepAsSeed(const std::string& path, const std::string& what) {
    const char* folder = std::getenv("TP_FUZZ_SEEDS");
    if (!folder || !*folder) return;
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(
        std::string(folder) + "/" + archivePath(what).substr(::testing::TempDir().size()),
        std::ios::binary);
    out << in.rdbuf();
}

class StormArchives : public ::testing::TestWithParam<StormArchiveSpec> {};

TEST_P(StormArchives, EveryMemberReadsBackExactly) {
    const StormArchiveSpec& spec = GetParam();
    const std::string path = archivePath(spec.what);
    std::string error;
    ASSERT_TRUE(test_support::buildStormArchive(path, spec, &error)) << error;
    keepAsSeed(path, spec.what);

    auto archive = Archive::open(path, &error);
    ASSERT_TRUE(archive) << error;
    for (const StormMember& m : spec.members) {
        std::vector<uint8_t> reference;
        ASSERT_TRUE(test_support::stormReadMember(path, m.name, &reference)) << m.name;
        if (!m.lossy()) {
            ASSERT_EQ(reference, test_support::memberContent(m)) << m.name;
        }
        std::vector<uint8_t> ours;
        ASSERT_TRUE(archive->readFile(m.name, &ours, &error)) << m.name << ": " << error;
        EXPECT_TRUE(ours == reference)
            << m.name << ": " << ours.size() << " bytes read, " << reference.size() << " expected";
    }

    // The listing names every member (plus the internal files) when there is a (listfile).
    std::vector<std::string> listed = archive->listNames();
    if (spec.createFlags & 0x00100000) {
        for (const StormMember& m : spec.members) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), m.name), listed.end()) << m.name;
        }
        EXPECT_TRUE(archive->unnamedSlots().empty());
    } else {
        EXPECT_TRUE(listed.empty());
        EXPECT_EQ(archive->unnamedSlots().size(), spec.members.size());
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Reference, StormArchives,
                         ::testing::ValuesIn(test_support::stormArchiveSpecs()),
                         [](const ::testing::TestParamInfo<StormArchiveSpec>& info) {
                             std::string name;
                             for (char c : info.param.what) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

// Later format versions keep the classic tables beside their own; the game reads those.
TEST(StormArchiveShapes, LaterFormatVersionsReadThroughTheirClassicTables) {
    for (uint32_t version : {1u, 2u, 3u}) {
        StormArchiveSpec spec{
            "version " + std::to_string(version + 1),
            0x00300000,
            64,
            {{"v\\a.txt", 10000, test_support::Content::Text, 0x200, 0x02, 1},
             {"v\\b.txt", 5000, test_support::Content::Text, 0x00030200, 0x02, 2}}};
        spec.formatVersion = version;
        const std::string path = archivePath(spec.what);
        std::string error;
        ASSERT_TRUE(test_support::buildStormArchive(path, spec, &error)) << error;
        keepAsSeed(path, spec.what);
        auto archive = Archive::open(path, &error);
        ASSERT_TRUE(archive) << spec.what << ": " << error;
        EXPECT_EQ(archive->header().formatVersion, version);
        for (const StormMember& m : spec.members) {
            std::vector<uint8_t> out;
            EXPECT_TRUE(archive->readFile(m.name, &out, &error)) << spec.what << ": " << error;
            EXPECT_EQ(out, test_support::memberContent(m)) << spec.what << ": " << m.name;
        }
        std::remove(path.c_str());
    }
}

TEST(StormArchiveShapes, NearlyFullHashTableIsNearlyFull) {
    // The fixture must be what its row says, or the row proves nothing.
    const auto& specs = test_support::stormArchiveSpecs();
    const auto spec = std::find_if(specs.begin(), specs.end(), [](const StormArchiveSpec& s) {
        return s.what == "hash table nearly full";
    });
    ASSERT_NE(spec, specs.end());
    const std::string path = archivePath("shape check");
    std::string error;
    ASSERT_TRUE(test_support::buildStormArchive(path, *spec, &error)) << error;
    auto archive = Archive::open(path, &error);
    ASSERT_TRUE(archive) << error;
    const auto& entries = archive->hashTable().entries();
    const size_t used = std::count_if(entries.begin(), entries.end(),
                                      [](const HashEntry& e) { return !e.isFree(); });
    EXPECT_GE(used * 10, entries.size() * 9) << used << " of " << entries.size();
    std::remove(path.c_str());
}

TEST(StormArchiveDamage, FlippedByteInCompressedDataIsAFailedRead) {
    StormArchiveSpec spec{"corrupt",
                          0x00300000,
                          64,
                          {{"victim.txt", 10000, test_support::Content::Text, 0x200, 0x02, 3},
                           {"bystander.txt", 10000, test_support::Content::Text, 0x200, 0x02, 4}}};
    const std::string path = archivePath(spec.what);
    std::string error;
    ASSERT_TRUE(test_support::buildStormArchive(path, spec, &error)) << error;
    uint64_t flipAt = 0;
    {
        auto archive = Archive::open(path, &error);
        ASSERT_TRUE(archive) << error;
        const int64_t slot = archive->findEntry("victim.txt");
        ASSERT_GE(slot, 0);
        const BlockEntry& b =
            archive->blockTable()[archive->hashTable().entry(uint32_t(slot)).blockIndex];
        // Into the middle of the second sector's deflate stream.
        uint32_t offsets[3];
        ASSERT_TRUE(archive->readRaw(archive->blockFilePos(b), offsets, sizeof offsets));
        flipAt = archive->blockFilePos(b) + (offsets[1] + offsets[2]) / 2;
    }
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(flipAt));
        const char c = char(f.get() ^ 0x40);
        f.seekp(std::streamoff(flipAt));
        f.put(c);
    }
    keepAsSeed(path, spec.what);
    auto archive = Archive::open(path, &error);
    ASSERT_TRUE(archive) << error;
    std::vector<uint8_t> out;
    EXPECT_FALSE(archive->readFile("victim.txt", &out, &error));
    EXPECT_TRUE(out.empty());
    // Reading piecewise fails at the damaged sector after delivering the good one.
    auto reader = archive->openFile("victim.txt", &error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint8_t> buf(10000);
    size_t got = 0;
    EXPECT_FALSE(reader->read(buf.data(), buf.size(), &got));
    EXPECT_EQ(got, 4096u);
    EXPECT_FALSE(reader->error().empty());
    EXPECT_TRUE(archive->readFile("bystander.txt", &out, &error)) << error;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace mpq
