// info and list -l against what StormLib reports for the archives it makes, one for every
// member kind and archive shape the reader handles.
#include <StormLib.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mpq/tests/storm_fixture.h"
#include "tools/mpqtool/tests/run_tool.h"

namespace {

using mpq::test_support::StormArchiveSpec;
using test_support::runTool;

// One row of `list -l`: size, stored size, flags parsed from hex, and the method word.
struct Listed {
    uint32_t size = 0;
    uint32_t stored = 0;
    uint32_t flags = 0;
    std::string method;
};

// The members list -l prints: named ones by name, those without a name under "".
std::multimap<std::string, Listed> parseListing(const std::string& out) {
    // Skips the heading line and stops at the "flags:" legend. Each row is read as
    // whitespace-separated fields: size, stored, ratio, letters, hex flags and method. The rest of
    // the line after the spaces is the name. Rows starting "<no name" are all keyed "", which is
    // why this is a multimap.
    std::multimap<std::string, Listed> members;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // the column heads
    while (std::getline(lines, line)) {
        if (line.rfind("flags:", 0) == 0) break;
        std::istringstream fields(line);
        Listed m;
        std::string ratio, letters, raw, name;
        fields >> m.size >> m.stored >> ratio >> letters >> raw >> m.method;
        // std::stoul throws if the flags column is not hex, which fails the test.
        m.flags = uint32_t(std::stoul(raw, nullptr, 16));
        std::getline(fields >> std::ws, name);
        members.emplace(name.rfind("<no name", 0) == 0 ? "" : name, m);
    }
    return members;
}

// "label: value" lines of info.
std::map<std::string, std::string> parseInfo(const std::string& out) {
    // Splits each line at its first ": " and skips the padding spaces after it. For example, "hash
    // table:   4096 (x)" gives the key "hash table" and the value "4096 (x)". A label seen again
    // overwrites the earlier value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = line.substr(value);
    }
    return fields;
}

// std::stoul reads the leading digits and ignores the rest, so "2 live, 1 deleted" gives 2. Text
// with no leading number throws.
uint32_t leadingNumber(const std::string& text) { return uint32_t(std::stoul(text)); }

struct StormFound {
    std::string name;
    uint32_t size, stored, flags;
    bool unnamed;
};

// Lists every entry StormLib's "*" search finds. A name of exactly 16 characters that starts with
// "File" and has no backslash is taken to be the name StormLib makes up for a member it has no
// name for.
std::vector<StormFound> stormMembers(HANDLE mpq) {
    std::vector<StormFound> out;
    SFILE_FIND_DATA found;
    HANDLE find = SFileFindFirstFile(mpq, "*", &found, nullptr);
    if (!find) return out;
    do {
        const std::string name = found.cFileName;
        const bool unnamed =
            name.size() == 16 && name.rfind("File", 0) == 0 && name.find('\\') == std::string::npos;
        out.push_back({name, found.dwFileSize, found.dwCompSize, found.dwFileFlags, unnamed});
    } while (SFileFindNextFile(find, &found));
    SFileFindClose(find);
    return out;
}

// The result of SFileGetFileInfo is ignored, so a failed query reads as 0.
uint32_t stormInfo(HANDLE mpq, SFileInfoClass what) {
    DWORD value = 0;
    SFileGetFileInfo(mpq, what, &value, sizeof value, nullptr);
    return value;
}

// The method list -l must name for a member StormLib stored with these flags and compression.
std::string expectedMethod(const mpq::test_support::StormMember& m) {
    // The order of checks matters. The implode flag wins first. Then an uncompressed or empty
    // member has no method, "-". Then a lossy member is "adpcm". Only after that does the
    // compression byte decide. Any other compression gives "?".
    if (m.flags & MPQ_FILE_IMPLODE) return "implode";
    if (!(m.flags & MPQ_FILE_COMPRESS) || m.size == 0) return "-";
    if (m.lossy()) return "adpcm";
    switch (m.compression) {
        case MPQ_COMPRESSION_ZLIB:
            return "deflate";
        case MPQ_COMPRESSION_PKWARE:
            return "pkware";
        case MPQ_COMPRESSION_BZIP2:
            return "bzip2";
    }
    return "?";
}

// Each test gets a fresh scratch folder, which is kept after a failure so its contents can be
// inspected.
class Inspect : public ::testing::TestWithParam<StormArchiveSpec> {
  protected:
    void SetUp() override { dir_ = test_support::scratchFolder("mpqtool_inspect"); }
    void TearDown() override {
        if (!HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

TEST_P(Inspect, InfoAndLongListingAgreeWithStormLib) {
    const StormArchiveSpec& spec = GetParam();
    const std::string archive = dir_ + "/storm.mpq";
    std::string error;
    ASSERT_TRUE(mpq::test_support::buildStormArchive(archive, spec, &error)) << error;
    HANDLE mpq = nullptr;
    ASSERT_TRUE(SFileOpenArchive(archive.c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq));
    const std::vector<StormFound> storm = stormMembers(mpq);

    const test_support::ToolRun list = runTool("list -l " + archive, dir_);
    ASSERT_EQ(list.status, 0) << list.err;
    std::multimap<std::string, Listed> listed = parseListing(list.out);
    // The row count must match StormLib's, counting unnamed members too.
    EXPECT_EQ(listed.size(), storm.size()) << list.out;
    // Unnamed members cannot be paired by name, so they are compared as multisets of (size,
    // stored, flags).
    std::multiset<std::tuple<uint32_t, uint32_t, uint32_t>> unnamedStorm, unnamedOurs;
    for (const StormFound& s : storm) {
        SCOPED_TRACE(s.name);
        if (s.unnamed) {
            unnamedStorm.insert({s.size, s.stored, s.flags});
            continue;
        }
        auto it = listed.find(s.name);
        ASSERT_NE(it, listed.end()) << list.out;
        EXPECT_EQ(it->second.size, s.size);
        EXPECT_EQ(it->second.stored, s.stored);
        EXPECT_EQ(it->second.flags, s.flags);
    }
    for (auto [at, end] = listed.equal_range(""); at != end; ++at)
        unnamedOurs.insert({at->second.size, at->second.stored, at->second.flags});
    EXPECT_EQ(unnamedOurs, unnamedStorm);
    // Only members listed under their own name have their method checked. find() takes the first
    // row of that name.
    for (const mpq::test_support::StormMember& m : spec.members) {
        auto it = listed.find(m.name);
        if (it == listed.end()) continue;  // without a name
        const std::string want = expectedMethod(m);
        const std::string& got = it->second.method;
        // Sectors that do not shrink are kept as they are: then there is no method to name.
        const bool stored = got == "stored" && it->second.stored >= it->second.size;
        EXPECT_TRUE(got.find(want) != std::string::npos || stored)
            << m.name << ": " << got << ", not " << want;
    }

    const test_support::ToolRun info = runTool("info " + archive, dir_);
    ASSERT_EQ(info.status, 0) << info.err;
    std::map<std::string, std::string> fields = parseInfo(info.out);
    // Each leading number in info must equal what StormLib reports for the same archive.
    EXPECT_EQ(leadingNumber(fields["hash table"]), stormInfo(mpq, SFileMpqHashTableSize));
    EXPECT_EQ(leadingNumber(fields["block table"]), stormInfo(mpq, SFileMpqBlockTableSize));
    EXPECT_EQ(leadingNumber(fields["sector size"]), stormInfo(mpq, SFileMpqSectorSize));
    EXPECT_EQ(leadingNumber(fields["members"]), storm.size());
    EXPECT_EQ(leadingNumber(fields["without a known name"]), unnamedStorm.size());
    EXPECT_EQ(fields["(listfile)"], SFileHasFile(mpq, "(listfile)") ? "present" : "absent");
    EXPECT_EQ(fields["(attributes)"], SFileHasFile(mpq, "(attributes)") ? "present" : "absent");
    EXPECT_EQ(leadingNumber(fields["slack bytes"]), 0u) << "StormLib leaves no gaps";
    SFileCloseArchive(mpq);
}

// Each instance is named from spec.what, with every non-alphanumeric character turned into '_' so
// it is a valid test name.
INSTANTIATE_TEST_SUITE_P(StormArchives, Inspect,
                         ::testing::ValuesIn(mpq::test_support::stormArchiveSpecs()),
                         [](const ::testing::TestParamInfo<StormArchiveSpec>& info) {
                             std::string name;
                             for (char c : info.param.what)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(InspectInfo, SlackCountsWhatADeleteLeavesAndCompactionGivesBack) {
    const std::string dir = test_support::scratchFolder("mpqtool_slack");
    std::system(("mkdir -p " + dir + "/in").c_str());
    test_support::spit(dir + "/in/a.txt", std::string(9000, 'a') + "end");
    test_support::spit(dir + "/in/b.txt", "bee");
    const std::string archive = dir + "/t.mpq";
    ASSERT_EQ(runTool("create " + archive + " " + dir + "/in", dir).status, 0);

    auto info = [&] { return parseInfo(runTool("info " + archive, dir).out); };
    auto stored = [&](const std::string& name) {
        for (const auto& [n, m] : parseListing(runTool("list -l " + archive, dir).out))
            if (n == name) return m.stored;
        return 0u;
    };
    std::map<std::string, std::string> before = info();
    EXPECT_EQ(before["slack bytes"], "0");
    // Each hash and block entry is 16 bytes. With 16 hash entries and 3 block entries, the tables
    // come to 16 * 19 = 304 bytes.
    const uint32_t tables =
        16 * (leadingNumber(before["hash table"]) + leadingNumber(before["block table"]));
    // The delete leaves a.txt's data, the previous (listfile) copy and the previous tables unused,
    // and together they should make up the slack.
    const uint32_t freed = stored("a.txt") + stored("(listfile)") + tables;
    ASSERT_EQ(runTool("delete " + archive + " a.txt", dir).status, 0);
    std::map<std::string, std::string> after = info();
    EXPECT_EQ(leadingNumber(after["slack bytes"]), freed)
        << "a.txt, the old (listfile), old tables";
    EXPECT_EQ(after["members"], "2 live, 1 deleted") << "a block entry left behind";

    // Behind a map's 512-byte header: found there, and the same archive inside.
    ASSERT_EQ(runTool("compact " + archive, dir).status, 0);
    EXPECT_EQ(info()["slack bytes"], "0");
    EXPECT_EQ(info()["members"], "2 live, 0 deleted");
    // "HM3W" followed by 508 zero bytes makes a 512-byte header placed ahead of the compacted
    // archive.
    std::string map = "HM3W" + std::string(508, '\0') + test_support::slurp(archive);
    test_support::spit(dir + "/map.w3m", map);
    HANDLE mpq = nullptr;
    ASSERT_TRUE(SFileOpenArchive((dir + "/map.w3m").c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq));
    std::map<std::string, std::string> inMap =
        parseInfo(runTool("info " + dir + "/map.w3m", dir).out);
    EXPECT_EQ(inMap["archive starts at"], "512 (before it: a map's 512-byte header (HM3W))");
    EXPECT_EQ(leadingNumber(inMap["hash table"]), stormInfo(mpq, SFileMpqHashTableSize));
    EXPECT_EQ(inMap["slack bytes"], "0");
    SFileCloseArchive(mpq);
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
