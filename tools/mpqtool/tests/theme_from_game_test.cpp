// theme-from-game on generated game folders: the game's lookup order decides where each file
// comes from, the patch archive's backup stands in for a themed patch archive, and a name
// found nowhere fails with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/mpqtool/tests/run_tool.h"
#include "tools/samples/make_samples.h"

namespace {

using test_support::runTool;
using test_support::slurp;
using test_support::spit;

std::string local(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

class ThemeFromGame : public test_support::ToolFolderTest {
  protected:
    ThemeFromGame() : ToolFolderTest("mpqtool_from_game_") {}
    void SetUp() override {
        ToolFolderTest::SetUp();
        game_ = root_ + "/game";
        std::system(("mkdir -p '" + game_ + "'").c_str());
    }
    // An archive of the game folder holding each of `targets` as "<archive>:<name>".
    void archive(const std::string& name, const std::vector<std::string>& targets) {
        const std::string dir = root_ + "/in-" + name;
        std::system(("rm -rf '" + dir + "'").c_str());
        for (const std::string& t : targets) {
            const std::string file = dir + "/" + local(t);
            std::system(("mkdir -p \"$(dirname '" + file + "')\"").c_str());
            spit(file, name + ":" + t);
        }
        ASSERT_EQ(run("create '" + game_ + "/" + name + "' '" + dir + "'").status, 0);
    }
    // The bytes under `dir` of every file there, by relative path.
    std::map<std::string, std::string> folder(const std::string& dir) {
        std::map<std::string, std::string> out;
        FILE* list = popen(("cd '" + dir + "' && find . -type f | sort").c_str(), "r");
        char line[1024];
        while (list && std::fgets(line, sizeof line, list)) {
            std::string p(line + 2);
            p.pop_back();
            out[p] = slurp(dir + "/" + p);
        }
        if (list) pclose(list);
        return out;
    }
    std::string game_;
};

std::vector<std::string> allTargets() {
    std::vector<std::string> out;
    for (const tools::SampleEntry& e : tools::replacementEntries()) out.push_back(e.target);
    return out;
}

TEST_F(ThemeFromGame, EachFileComesFromTheFirstArchiveTheGameLooksIn) {
    const std::string tree = "doodads\\terrain\\ashentree\\ashentree0.mdx";
    const std::string cliff = "replaceabletextures\\cliff\\cliff0.blp";
    const std::string ice = "terrainart\\icecrown\\ice_ice.blp";
    const std::string shrub = "doodads\\ruins\\plants\\ruins_shrub\\ruins_shrub0.mdx";
    const std::string elfTile = "UI\\Console\\NightElf\\NightElfUITile01.blp";
    const std::string undeadTile = "UI\\Console\\Undead\\UndeadUITile01.blp";
    archive("War3.mpq", allTargets());
    archive("War3Local.mpq", {shrub, tree});
    archive("War3x.mpq", {tree, cliff, undeadTile});
    archive("War3xLocal.mpq", {cliff, ice});
    archive("War3Patch.mpq", {ice, "Units\\other.mdx"});
    std::map<std::string, std::string> before = folder(game_);

    const test_support::ToolRun r = run("theme-from-game '" + game_ + "' '" + root_ + "/theme'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> theme = folder(root_ + "/theme");
    EXPECT_EQ(theme.size(), 78u);
    const struct {
        std::string file;
        std::string bytes;
    } expected[] = {
        {tree, "War3x.mpq:" + tree},         // War3x before War3Local and War3
        {shrub, "War3Local.mpq:" + shrub},   // War3Local before War3
        {cliff, "War3xLocal.mpq:" + cliff},  // War3xLocal before War3x
        {ice, "War3Patch.mpq:" + ice},       // the patch first of all
        {"terrainart\\ruins\\ruins_grassdark.blp",
         "War3.mpq:terrainart\\ruins\\ruins_grassdark.blp"},
        // The Night Elf console's tile, though War3x holds the Undead one of the same source.
        {"NightelfUITile01.blp", "War3.mpq:" + elfTile},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(theme.at(local(e.file)), e.bytes);
    }
    EXPECT_NE(r.out.find("War3x.mpq            " + tree), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("War3Patch.mpq        " + ice), std::string::npos) << r.out;
    EXPECT_EQ(folder(game_), before) << "the game folder is only read";
    EXPECT_FALSE(exists(root_ + "/theme.partial"));

    // What it wrote is a theme check-theme reads through (the placeholders fail its content
    // checks, but every name is there).
    const test_support::ToolRun check = run("check-theme '" + root_ + "/theme'");
    EXPECT_NE(check.out.find("all 84 entries of a run would extract"), std::string::npos);
}

TEST_F(ThemeFromGame, AThemedPatchArchiveGivesWayToItsBackup) {
    const std::string ice = "terrainart\\icecrown\\ice_ice.blp";
    archive("War3.mpq", allTargets());
    archive("War3Patch.mpq.kelmo", {ice});  // the patch archive before it was themed
    archive("War3Patch.mpq", {ice});        // themed: not the game's own file any more
    ASSERT_EQ(run("theme-from-game '" + game_ + "' '" + root_ + "/theme'").status, 0);
    EXPECT_EQ(slurp(root_ + "/theme/" + local(ice)), "War3Patch.mpq.kelmo:" + ice);
}

TEST_F(ThemeFromGame, ANameFoundNowhereOrAPlaceItMayNotWriteFailsWithNothingWritten) {
    std::vector<std::string> targets = allTargets();
    const std::string gone = "doodads\\terrain\\losblocker\\losblocker.mdx";
    targets.erase(std::find(targets.begin(), targets.end(), gone));
    archive("War3.mpq", targets);
    const std::map<std::string, std::string> before = folder(game_);

    test_support::ToolRun r = run("theme-from-game '" + game_ + "' '" + root_ + "/theme'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(gone + " is in none of the archives"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(root_ + "/theme"));
    EXPECT_FALSE(exists(root_ + "/theme.partial"));

    archive("War3Patch.mpq", {gone});
    std::system(("mkdir -p '" + root_ + "/full' && touch '" + root_ + "/full/keep'").c_str());
    const struct {
        const char* what;
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"inside the game folder", "'" + game_ + "' '" + game_ + "/theme'", 1,
         "lies in the game folder"},
        {"the game folder itself", "'" + game_ + "' '" + game_ + "/'", 1,
         "lies in the game folder"},
        {"a folder with files", "'" + game_ + "' '" + root_ + "/full'", 1, "not an empty folder"},
        {"no game folder", "'" + root_ + "/none' '" + root_ + "/theme'", 1, "no such folder"},
        {"a folder without archives", "'" + root_ + "/full' '" + root_ + "/theme'", 1,
         "none of the game's archives"},
        {"too few arguments", "'" + game_ + "'", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r = run("theme-from-game " + c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(exists(root_ + "/theme"));
    }
    std::map<std::string, std::string> after = folder(game_);
    after.erase("War3Patch.mpq");
    EXPECT_EQ(after, before);
    EXPECT_EQ(slurp(root_ + "/full/keep"), "");

    // An empty folder is taken, and the whole theme lands in it.
    std::system(("mkdir -p '" + root_ + "/empty'").c_str());
    r = run("theme-from-game '" + game_ + "' '" + root_ + "/empty'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder(root_ + "/empty").size(), 78u);
}

// A game whose archive holds sound models and textures: the theme it gives passes
// check-theme as a folder and as the archive create packs it into.
TEST_F(ThemeFromGame, AThemeStartedFromSoundGameFilesPassesTheCheckAndPacks) {
    const std::string sample = root_ + "/sample";
    std::system(("mkdir -p '" + sample + "' '" + root_ + "/in'").c_str());
    std::string error;
    ASSERT_TRUE(tools::writeSampleTheme(sample, 1, &error)) << error;
    for (const tools::SampleEntry& e : tools::replacementEntries()) {
        const std::string file = root_ + "/in/" + local(e.target);
        std::system(("mkdir -p \"$(dirname '" + file + "')\"").c_str());
        spit(file, slurp(sample + "/" + local(e.source)));
    }
    ASSERT_EQ(run("create '" + game_ + "/War3.mpq' '" + root_ + "/in'").status, 0);

    ASSERT_EQ(run("theme-from-game '" + game_ + "' '" + root_ + "/theme'").status, 0);
    EXPECT_EQ(folder(root_ + "/theme"), folder(sample));
    test_support::ToolRun r = run("check-theme '" + root_ + "/theme'");
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(run("create '" + root_ + "/kelmo.mpq' '" + root_ + "/theme'").status, 0);
    r = run("check-theme '" + root_ + "/kelmo.mpq'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("78 of 78 names pass, 0 fail"), std::string::npos) << r.out;
}

}  // namespace
