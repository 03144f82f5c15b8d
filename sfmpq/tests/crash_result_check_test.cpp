// Checks, with StormLib as an independent reader, the patch archives that runs of the
// program killed at random moments under Wine left in <windows tree>/crash-result:
// each archive opens and every member reads either as it was before the run
// (War3Patch.before.mpq) or as a whole run leaves it (War3Patch.after.mpq). A member
// missing on both sides counts as such. The run updates the archive in three sessions
// (store, delete "(attributes)", compact), so a kill between them leaves an archive
// whose bookkeeping was rewritten for the members it then held: its "(listfile)" and
// "(attributes)" are judged by what they say of the members, not by their bytes.
// Prints how many archives read wholly as
// before, wholly as after, or member by member as one or the other, and how many are
// broken.

#include <StormLib.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sfmpq/tests/storm_archive.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Member = std::optional<Bytes>;  // absent: no such member

// The member's bytes; absent when the archive has no such member. `unreadable` is set
// when it has one that does not read whole.
Member readMember(const StormArchive& archive, const std::string& name, bool* unreadable) {
    if (!archive.has(name)) return std::nullopt;
    Bytes bytes;
    if (!archive.read(name, &bytes)) *unreadable = true;
    return bytes;
}

std::map<std::string, Bytes> allMembers(const StormArchive& archive) {
    std::map<std::string, Bytes> members;
    for (const std::string& name : archive.members()) {
        bool unreadable = false;
        Member bytes = readMember(archive, name, &unreadable);
        EXPECT_FALSE(unreadable) << name;
        if (bytes) members[name] = *bytes;
    }
    return members;
}

Member memberOf(const std::map<std::string, Bytes>& members, const std::string& name) {
    auto found = members.find(name);
    if (found == members.end()) return std::nullopt;
    return found->second;
}

TEST(CrashResult, EveryArchiveAKilledRunLeftReadsMemberByMemberAsBeforeOrAfter) {
    // ./test names the folder once the Windows tests have run.
    const char* given = std::getenv("TP_CRASH_RESULT");
    if (!given) GTEST_SKIP() << "TP_CRASH_RESULT is not set: no result of the Wine run to check";
    const std::string dir = given;
    StormArchive beforeArchive(dir + "/War3Patch.before.mpq");
    StormArchive afterArchive(dir + "/War3Patch.after.mpq");
    ASSERT_TRUE(beforeArchive.isOpen() && afterArchive.isOpen()) << dir;
    const std::map<std::string, Bytes> before = allMembers(beforeArchive);
    const std::map<std::string, Bytes> after = allMembers(afterArchive);
    std::set<std::string> names;
    for (const auto& member : before) names.insert(member.first);
    for (const auto& member : after) names.insert(member.first);

    std::vector<std::string> left;
    DIR* folder = opendir(dir.c_str());
    ASSERT_NE(folder, nullptr) << dir;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.rfind("War3Patch.", 0) == 0 && name != "War3Patch.before.mpq" &&
            name != "War3Patch.after.mpq") {
            left.push_back(name);
        }
    }
    closedir(folder);

    int asBefore = 0, asAfter = 0, mixed = 0, broken = 0;
    for (const std::string& file : left) {
        SCOPED_TRACE(file);
        StormArchive archive(dir + "/" + file);
        if (!archive.isOpen()) {
            ++broken;
            ADD_FAILURE() << "StormLib cannot open it";
            continue;
        }
        std::set<std::string> all = names;
        for (const std::string& name : archive.members()) all.insert(name);
        bool allBefore = true, allAfter = true, whole = true;
        for (const std::string& name : all) {
            bool unreadable = false;
            const Member now = readMember(archive, name, &unreadable);
            if (name == "(listfile)" || name == "(attributes)") {
                // Unnamed members would show up under made-up names and fail below; the
                // checksums must hold for every member the archive holds.
                bool consistent = !unreadable;
                if (name == "(attributes)" && now) {
                    for (const std::string& member : archive.members()) {
                        if (member != "(attributes)" && !archive.checksumsHold(member)) {
                            consistent = false;
                            ADD_FAILURE() << member << " does not match its (attributes) entry";
                        }
                    }
                }
                if (!consistent) whole = false;
                if (now != memberOf(before, name)) allBefore = false;
                if (now != memberOf(after, name)) allAfter = false;
                continue;
            }
            const bool sameBefore = !unreadable && now == memberOf(before, name);
            const bool sameAfter = !unreadable && now == memberOf(after, name);
            allBefore = allBefore && sameBefore;
            allAfter = allAfter && sameAfter;
            if (!sameBefore && !sameAfter) {
                whole = false;
                ADD_FAILURE() << name << (unreadable ? " does not read" : " is neither");
            }
        }
        if (!whole) {
            ++broken;
        } else if (allBefore) {
            ++asBefore;
        } else if (allAfter) {
            ++asAfter;
        } else {
            ++mixed;
        }
    }
    std::printf(
        "crash-result: %zu archives killed runs left: as before %d / as after %d / each member "
        "as before or after %d / broken %d\n",
        left.size(), asBefore, asAfter, mixed, broken);
    EXPECT_EQ(broken, 0);
}

}  // namespace
