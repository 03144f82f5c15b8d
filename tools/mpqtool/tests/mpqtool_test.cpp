// mpqtool as a program: exit statuses and what it writes, on hand-made archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "mpq/block_table.h"
#include "mpq/tests/test_archive.h"

namespace {

using mpq::test_support::TestMember;

// One fixed folder under TempDir, shared by every test in this file and wiped by SetUp.
std::string folder() { return ::testing::TempDir() + "mpqtool_test"; }

// Runs the tool through the shell with output captured to stdout.txt and stderr.txt in the folder.
// Returns the exit code, or -1 if the process did not exit normally.
int run(const std::string& arguments) {
    const std::string command = std::string(TP_MPQTOOL) + " " + arguments + " >" + folder() +
                                "/stdout.txt 2>" + folder() + "/stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `damageFirst` flips bit 0x20 of the byte 40 bytes into the first block's data, at header offset
// plus filePos. `listfile` false builds the archive without a (listfile).
void writeArchive(const std::string& path, const std::vector<TestMember>& members,
                  bool damageFirst = false, bool listfile = true) {
    mpq::test_support::TestArchiveOptions options;
    options.listfile = listfile;
    mpq::test_support::TestArchive t = mpq::test_support::buildTestArchive(members, options);
    if (damageFirst) t.bytes[t.header.archiveOffset + t.blocks[0].filePos + 40] ^= 0x20;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(t.bytes.data()), std::streamsize(t.bytes.size()));
}

// A plain member: the kExists flag only, so it is stored uncompressed and unencrypted.
TestMember member(const std::string& name, const std::string& text) {
    TestMember m;
    m.name = name;
    m.data.assign(text.begin(), text.end());
    m.flags = mpq::blockflags::kExists;
    return m;
}

class MpqTool : public ::testing::Test {
  protected:
    void SetUp() override {
        std::system(("rm -rf " + folder() + " && mkdir -p " + folder()).c_str());
    }
};

TEST_F(MpqTool, ListAndExtractAMemberAndFailOnAMissingOne) {
    const std::string archive = folder() + "/a.mpq";
    writeArchive(archive, {member("units\\a.txt", "alpha"), member("b.txt", "beta")});
    ASSERT_EQ(run("list " + archive), 0);
    // The names come in archive order, with (listfile) itself listed as a member.
    EXPECT_EQ(slurp(folder() + "/stdout.txt"), "units\\a.txt\nb.txt\n(listfile)\n");

    // A different letter case and a forward slash still find "units\a.txt".
    ASSERT_EQ(run("extract " + archive + " units/A.TXT " + folder() + "/out.txt"), 0);
    EXPECT_EQ(slurp(folder() + "/out.txt"), "alpha");
    EXPECT_EQ(run("extract " + archive + " nothere.txt " + folder() + "/none.txt"), 1);
    EXPECT_NE(slurp(folder() + "/stderr.txt").find("nothere.txt"), std::string::npos);
    EXPECT_EQ(run("extract " + folder() + "/missing.mpq b.txt " + folder() + "/x"), 1);
    // Too few arguments and an unknown command both give the usage status, 2.
    EXPECT_EQ(run("extract " + archive), 2);
    EXPECT_EQ(run("no-such-command " + archive), 2);
}

TEST_F(MpqTool, ExtractAllWritesFoldersAndRefusesNamesThatLeaveTheFolder) {
    const std::string archive = folder() + "/a.mpq";
    writeArchive(archive, {member("deep\\er\\a.txt", "alpha"), member("..\\escape.txt", "x"),
                           member("c:\\evil.txt", "y"), member("b.txt", "beta")});
    // The status is 1 because two names are refused, while the other two are still written below.
    EXPECT_EQ(run("extract-all " + archive + " " + folder() + "/out"), 1);
    EXPECT_EQ(slurp(folder() + "/out/deep/er/a.txt"), "alpha");
    EXPECT_EQ(slurp(folder() + "/out/b.txt"), "beta");
    // Nothing may appear beside "out" where "..\escape.txt" would have landed.
    std::ifstream escaped(folder() + "/escape.txt");
    EXPECT_FALSE(escaped.good());
    EXPECT_NE(slurp(folder() + "/stderr.txt").find("escape.txt"), std::string::npos);
}

TEST_F(MpqTool, VerifyFailsOnADamagedMember) {
    const std::string good = folder() + "/good.mpq";
    const std::string bad = folder() + "/bad.mpq";
    TestMember big;
    big.name = "big.txt";
    big.data = mpq::test_support::sampleBytes(3000, 5);
    writeArchive(good, {big, member("b.txt", "beta")});
    writeArchive(bad, {big, member("b.txt", "beta")}, true);
    EXPECT_EQ(run("verify " + good), 0);
    // Three members are read: big.txt, b.txt and (listfile).
    EXPECT_NE(slurp(folder() + "/stdout.txt").find("3 members read"), std::string::npos);
    EXPECT_EQ(run("verify " + bad), 1);
    EXPECT_NE(slurp(folder() + "/stderr.txt").find("big.txt"), std::string::npos);
}

TEST_F(MpqTool, VerifyReadsMembersWithoutANameAndCountsThoseItCannot) {
    const std::string bare = folder() + "/bare.mpq";
    TestMember big;
    big.name = "big.txt";
    big.data = mpq::test_support::sampleBytes(3000, 5);
    big.flags |= mpq::blockflags::kEncrypted | mpq::blockflags::kFixKey;  // key from its table
    TestMember raw = member("raw.bin", "secret");
    raw.flags |= mpq::blockflags::kEncrypted;  // no table: needs its name
    writeArchive(bare, {big, raw, member("plain.txt", "x")}, false, false);
    EXPECT_EQ(run("verify " + bare), 0);
    // With no (listfile), every member is unnamed. big.txt (3000 bytes) and plain.txt (1 byte) are
    // read, giving 3001 bytes. raw.bin has no sector table and is skipped as unchecked.
    EXPECT_EQ(slurp(folder() + "/stdout.txt"),
              "2 members read (3001 bytes), 0 failed, 2 of them without a name, 1 encrypted "
              "without a name not checked\n");
    // Damaging big.txt's data makes its unnamed read fail, which gives status 1.
    writeArchive(bare, {big, member("plain.txt", "x")}, true, false);
    EXPECT_EQ(run("verify " + bare), 1);
    EXPECT_NE(slurp(folder() + "/stderr.txt").find("without a name"), std::string::npos);
}

}  // namespace
