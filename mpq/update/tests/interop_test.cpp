// Archives made by the reference library, updated by ours, then checked by the reference
// library: every member reads back, its checksums verify, and (listfile) names exactly the
// members.
#include <StormLib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "mpq/listfile.h"
#include "mpq/tests/storm_fixture.h"
#include "mpq/update/tests/program_flags.h"
#include "mpq/update/tests/temp_folder.h"
#include "mpq/update/update_session.h"

namespace mpq {
namespace {

using test_support::StormArchiveSpec;
using test_support::StormMember;
using test_support::writeAll;

using test_support::kDeflate;
using test_support::kLevel;
using test_support::kProgramAdd;
using test_support::kProgramOpen;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// What the reference library sees: every expected member with its bytes, every member
// verified, and the (listfile) naming `listed` and nothing else.
// Verification errors the reference library reports on its own archive, before we touch it
// (it records the checksums of lossy wave members before compressing them).
std::map<std::string, DWORD> referenceErrors(const std::string& path,
                                             const StormArchiveSpec& spec) {
    std::map<std::string, DWORD> errors;
    HANDLE mpq = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq)) return errors;
    for (const StormMember& m : spec.members)
        errors[m.name] =
            SFileVerifyFile(mpq, m.name.c_str(), SFILE_VERIFY_ALL) & VERIFY_FILE_ERROR_MASK;
    SFileCloseArchive(mpq);
    return errors;
}

void expectReferenceReads(const std::string& path,
                          const std::map<std::string, std::vector<uint8_t>>& members,
                          const std::set<std::string>& listed, bool attributes,
                          std::map<std::string, DWORD> allowed = {}) {
    HANDLE mpq = nullptr;
    ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq))
        << "error " << GetLastError();
    std::set<std::string> all;
    for (auto& [name, data] : members) all.insert(name);
    all.insert(kListfileName);
    if (attributes) all.insert(kAttributesName);
    for (const std::string& name : all) {
        DWORD result = SFileVerifyFile(mpq, name.c_str(), SFILE_VERIFY_ALL);
        EXPECT_EQ(result & VERIFY_FILE_ERROR_MASK, allowed[name])
            << name << ": 0x" << std::hex << result;
        if (attributes && name != kAttributesName) {
            EXPECT_TRUE(result & VERIFY_FILE_HAS_CHECKSUM) << name << " has no CRC";
        }
    }
    EXPECT_EQ(SFileHasFile(mpq, kAttributesName), attributes);
    SFileCloseArchive(mpq);
    for (auto& [name, data] : members) {
        std::vector<uint8_t> got;
        EXPECT_TRUE(test_support::stormReadMember(path, name, &got)) << name;
        EXPECT_EQ(got, data) << name;
    }
    std::vector<uint8_t> text;
    ASSERT_TRUE(test_support::stormReadMember(path, kListfileName, &text));
    std::vector<std::string> names = parseListfile(std::string(text.begin(), text.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), listed);
    EXPECT_EQ(names.size(), listed.size()) << "a name listed twice";
}

class UpdatedStormArchives : public ::testing::TestWithParam<StormArchiveSpec> {};

TEST_P(UpdatedStormArchives, ReadAndVerifyByTheReferenceAfterAddReplaceDeleteAndCompact) {
    const StormArchiveSpec& spec = GetParam();
    test_support::TempFolder dir;
    const std::string path = dir.file("storm.mpq");
    std::string error;
    ASSERT_TRUE(test_support::buildStormArchive(path, spec, &error)) << error;
    const bool hadListfile = spec.createFlags & MPQ_CREATE_LISTFILE;
    std::map<std::string, DWORD> allowed = referenceErrors(path, spec);
    const bool hadAttributes = spec.createFlags & MPQ_CREATE_ATTRIBUTES;

    std::map<std::string, std::vector<uint8_t>> members;
    std::set<std::string> listed;
    for (const StormMember& m : spec.members) {
        // Lossy members are compared with what the reference itself reads.
        std::vector<uint8_t> data = test_support::memberContent(m);
        if (m.lossy()) {
            ASSERT_TRUE(test_support::stormReadMember(path, m.name, &data));
        }
        members[m.name] = data;
        if (hadListfile) listed.insert(m.name);
    }

    // First session: replace the first member, add two new ones (the nearly full table must
    // grow for them), delete the last member.
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    const std::string replaced = spec.members.front().name;
    members[replaced] = bytesOf(std::string(6000, 'r') + replaced);
    writeAll(dir.file("local"), members[replaced]);
    ASSERT_TRUE(s->addFile(dir.file("local"), replaced, kProgramAdd, kDeflate, kLevel, &error))
        << error;
    listed.insert(replaced);
    for (const char* added : {"Textures\\added.blp", "地形\\新的.blp"}) {
        members[added] = bytesOf(std::string(5000, 'a') + added);
        ASSERT_TRUE(s->addBytes(members[added], added, kProgramAdd, kDeflate, kLevel, &error))
            << error;
        listed.insert(added);
    }
    if (spec.members.size() > 1) {
        const std::string gone = spec.members.back().name;
        ASSERT_TRUE(s->deleteFile(gone, 0, &error)) << error;
        members.erase(gone);
        listed.erase(gone);
    }
    ASSERT_TRUE(s->close(&error)) << error;
    allowed.erase(replaced);
    {
        SCOPED_TRACE("after add, replace and delete");
        expectReferenceReads(path, members, listed, hadAttributes, allowed);
    }

    // Second session, as the program does it: drop (attributes), compact.
    s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    if (hadAttributes) {
        ASSERT_TRUE(s->deleteFile(kAttributesName, 0, &error)) << error;
    }
    ASSERT_TRUE(s->compact(&error)) << error;
    ASSERT_TRUE(s->close(&error)) << error;
    {
        SCOPED_TRACE("after compaction");
        expectReferenceReads(path, members, listed, false);
    }
}

// Compaction alone, keeping (attributes): its entries must follow the members' new numbers.
TEST_P(UpdatedStormArchives, CompactionKeepsAttributesVerifying) {
    const StormArchiveSpec& spec = GetParam();
    if (!(spec.createFlags & MPQ_CREATE_ATTRIBUTES)) GTEST_SKIP() << "no (attributes)";
    test_support::TempFolder dir;
    const std::string path = dir.file("storm.mpq");
    std::string error;
    ASSERT_TRUE(test_support::buildStormArchive(path, spec, &error)) << error;
    std::map<std::string, DWORD> allowed = referenceErrors(path, spec);
    std::map<std::string, std::vector<uint8_t>> members;
    std::set<std::string> listed;
    for (const StormMember& m : spec.members) {
        std::vector<uint8_t> data = test_support::memberContent(m);
        if (m.lossy()) {
            ASSERT_TRUE(test_support::stormReadMember(path, m.name, &data));
        }
        members[m.name] = data;
        listed.insert(m.name);
    }
    auto s = UpdateSession::open(path, kProgramOpen, &error);
    ASSERT_TRUE(s) << error;
    // Freeing the first block makes every later block move down one number.
    const std::string gone = spec.members.front().name;
    ASSERT_TRUE(s->deleteFile(gone, 0, &error)) << error;
    members.erase(gone);
    listed.erase(gone);
    ASSERT_TRUE(s->compact(&error)) << error;
    ASSERT_TRUE(s->close(&error)) << error;
    expectReferenceReads(path, members, listed, true, allowed);
}

std::string caseName(const ::testing::TestParamInfo<StormArchiveSpec>& info) {
    std::string name;
    for (char c : info.param.what) name += std::isalnum(uint8_t(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Reference, UpdatedStormArchives,
                         ::testing::ValuesIn(test_support::stormArchiveSpecs()), caseName);

}  // namespace
}  // namespace mpq
