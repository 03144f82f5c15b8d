// Checks, with StormLib as an independent reader, the patch archive that the
// DLL sequence under Wine left in <windows tree>/sfmpq-result: every member
// reads and verifies, the 84 targets hold the companion's bytes, every other
// member is unchanged, (attributes) is gone and the (listfile) names exactly
// the members there are.

#include <StormLib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/replacement_list.h"
#include "sfmpq/tests/storm_archive.h"
#include "toolkit/name_list.h"

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> listfileNames(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> names;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\r' || c == '\n' || c == ';') {
            if (!line.empty()) names.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    if (!line.empty()) names.push_back(line);
    return names;
}

TEST(SfmpqResult, StormLibVerifiesThePatchArchiveAWindowsTestLeft) {
    // ./test names the folder once the Windows tests have run; before that
    // there is nothing of this run to check.
    const char* given = std::getenv("TP_SFMPQ_RESULT");
    if (!given) GTEST_SKIP() << "TP_SFMPQ_RESULT is not set: no result of the Wine run to check";
    const std::string dir = given;
    ASSERT_TRUE(isFolder(dir)) << dir << ": the Wine run left no result";
    StormArchive patch(dir + "/War3Patch.mpq");
    StormArchive kelmo(dir + "/kelmo.mpq");
    StormArchive original(dir + "/War3Patch.orig.mpq");
    ASSERT_TRUE(patch.handle() && kelmo.handle() && original.handle()) << dir;

    NameList sources;
    NameList targets;
    buildReplacementList(replacementListText(), sources, targets);
    ASSERT_EQ(targets.count(), 84);
    std::map<std::string, std::string> sourceOfTarget;
    for (int32_t i = 1; i <= targets.count(); ++i) {
        sourceOfTarget[targets.entry(i)] = sources.entry(i);
    }

    // Every member has a name, reads, and passes every check StormLib knows.
    const std::set<std::string> members = patch.members();
    for (const std::string& name : members) {
        SCOPED_TRACE(name);
        const bool unnamed =
            name.size() == 16 && name.rfind("File", 0) == 0 && name.find('\\') == std::string::npos;
        EXPECT_FALSE(unnamed) << "a member the (listfile) does not name";
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(patch.read(name, &bytes));
        EXPECT_EQ(SFileVerifyFile(patch.handle(), name.c_str(), SFILE_VERIFY_ALL) &
                      VERIFY_FILE_ERROR_MASK,
                  0u);
    }
    EXPECT_FALSE(SFileHasFile(patch.handle(), "(attributes)"));

    // The (listfile) names the members there are, and nothing else.
    std::vector<uint8_t> listfile;
    ASSERT_TRUE(patch.read("(listfile)", &listfile));
    std::set<std::string> listed;
    for (const std::string& name : listfileNames(listfile)) {
        EXPECT_TRUE(SFileHasFile(patch.handle(), name.c_str())) << "listed but absent: " << name;
        listed.insert(name);
    }
    for (const std::string& name : members) {
        if (name == "(listfile)") continue;
        EXPECT_EQ(listed.count(name), 1u) << "not listed: " << name;
    }

    // The targets hold the companion's members.
    for (const auto& [target, source] : sourceOfTarget) {
        std::vector<uint8_t> stored;
        std::vector<uint8_t> wanted;
        ASSERT_TRUE(kelmo.read(source, &wanted)) << source;
        EXPECT_TRUE(patch.read(target, &stored)) << target;
        EXPECT_TRUE(stored == wanted) << target << " does not hold " << source;
    }

    // Everything else is as it was.
    size_t untouched = 0;
    for (const std::string& name : original.members()) {
        if (sourceOfTarget.count(name) || name == "(attributes)" || name == "(listfile)") continue;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
        ASSERT_TRUE(original.read(name, &before)) << name;
        EXPECT_TRUE(patch.read(name, &after)) << name;
        EXPECT_TRUE(before == after) << name << " changed";
        ++untouched;
    }
    EXPECT_GT(untouched, 0u);
}

}  // namespace
