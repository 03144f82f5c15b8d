// create and check-theme as a theme maker uses them, with StormLib (the independent reader)
// as the judge of the archives create writes.
#include <StormLib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"
#include "tools/mpqtool/tests/run_tool.h"
#include "tools/samples/make_samples.h"
#include "tools/samples/sample_models.h"

namespace {

using test_support::runTool;
using test_support::slurp;
using test_support::spit;

// Each test works under root_, a folder that ToolFolderTest keys with this prefix; path, put and
// sampleTheme build a test's inputs there, and run starts the tool with them.
class Theme : public test_support::ToolFolderTest {
  protected:
    Theme() : ToolFolderTest("mpqtool_theme_") {}
    // Only joins with "/", so `name` may hold subfolders, e.g. "in/a.txt" gives root_ +
    // "/in/a.txt".
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // Writes `bytes` at `relative` under `dir`, making its folders.
    void put(const std::string& dir, const std::string& relative, const std::string& bytes) {
        const std::string file = dir + "/" + relative;
        // mkdir -p on the file's dirname makes every missing parent; the single quotes keep a
        // space in root_ from splitting the path.
        std::system(("mkdir -p \"$(dirname '" + file + "')\"").c_str());
        spit(file, bytes);
    }
    // Uses EXPECT_TRUE, not ASSERT_TRUE, because gtest's ASSERT macros only work in functions
    // returning void; on failure the test goes on with whatever the folder holds.
    std::string sampleTheme() {
        const std::string dir = path("theme");
        // The result is not checked, so a folder already there is used as it is.
        mkdir(dir.c_str(), 0777);
        std::string error;
        EXPECT_TRUE(tools::writeSampleTheme(dir, 1, &error)) << error;
        return dir;
    }
};

// Reads archives through StormLib rather than mpq::Archive, so create's output is judged by an
// independent reader. h_ is null when opening failed, so tests check handle() first; the
// destructor closes only an opened handle.
class Storm {
  public:
    explicit Storm(const std::string& path) {
        // h_ is reset to null on failure so that handle() and the destructor both see an archive
        // that is not open.
        if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &h_)) h_ = nullptr;
    }
    ~Storm() {
        if (h_) SFileCloseArchive(h_);
    }
    HANDLE handle() const { return h_; }
    // Opens the member by name, sizes `out` to the member's size and reads it in one call; returns
    // true only when every byte arrived.
    bool read(const std::string& name, std::string* out) const {
        HANDLE f = nullptr;
        if (!SFileOpenFileEx(h_, name.c_str(), 0, &f)) return false;
        const DWORD size = SFileGetFileSize(f, nullptr);
        out->assign(size, '\0');
        DWORD got = 0;
        // A zero-size member skips the read, so `got` stays 0 and still equals `size`.
        const bool ok = size == 0 || SFileReadFile(f, out->data(), size, &got, nullptr);
        SFileCloseFile(f);
        return ok && got == size;
    }
    // Name -> block flags of every member StormLib finds.
    std::map<std::string, uint32_t> members() const {
        std::map<std::string, uint32_t> out;
        SFILE_FIND_DATA found;
        // The "*" mask matches every member StormLib lists, including (listfile); no find handle
        // means no members and an empty map.
        HANDLE find = SFileFindFirstFile(h_, "*", &found, nullptr);
        if (!find) return out;
        do {
            // Keyed by the name as StormLib reports it, so the tests can check each name's letter
            // case.
            out[found.cFileName] = found.dwFileFlags;
        } while (SFileFindNextFile(find, &found));
        SFileFindClose(find);
        return out;
    }
    // Reads one DWORD-sized archive property; the result of SFileGetFileInfo is ignored, so a
    // failed query gives 0.
    uint32_t info(SFileInfoClass what) const {
        DWORD value = 0;
        SFileGetFileInfo(h_, what, &value, sizeof value, nullptr);
        return value;
    }

  private:
    HANDLE h_ = nullptr;
};

// Each step is a linear congruential update on 32-bit unsigned arithmetic, so a seed always gives
// the same string and archives built from it are byte-identical across runs. Only 7 letters occur,
// which keeps the data compressible. Example, seed 1: 1 * 1103515245 + 12345 = 1103527590, shifted
// right 16 gives 16838, 16838 % 7 = 3, so the first letter is 'd'.
std::string repeat(size_t n, uint32_t seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += char('a' + (seed >> 16) % 7);
    }
    return s;
}

TEST_F(Theme, CreateWritesWhatStormLibOpensListsReadsAndVerifiesTheSameBytesEveryTime) {
    const std::string dir = path("in");
    const std::map<std::string, std::string> files = {
        {"TerrainArt\\Ashenvale\\Ashen_Dirt.blp", "BLP1" + repeat(20000, 1)},  // several sectors
        {"TerrainArt\\Ashenvale\\ASHEN_Grass.blp", "BLP1" + repeat(4096, 2)},  // one full sector
        {"doodads\\tree.mdx", "MDLX" + repeat(300, 3)},
        {"top.txt", "x"},
        {"empty.txt", ""},
    };
    // The keys are member names with backslashes; the folder needs slashes, so each is converted
    // before the file is written.
    for (const auto& [name, bytes] : files) {
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        put(dir, relative, bytes);
    }
    ASSERT_EQ(run("create " + path("a.mpq") + " " + dir).status, 0);

    Storm storm(path("a.mpq"));
    ASSERT_NE(storm.handle(), nullptr);
    const std::map<std::string, uint32_t> members = storm.members();
    EXPECT_EQ(members.size(), files.size() + 1) << "every file and the (listfile)";
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(members.count(name), 1u) << "listed under its name with its letter case";
        const uint32_t flags = members.at(name);
        // An empty member has no sectors to compress.
        EXPECT_EQ(flags & (MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY),
                  uint32_t((bytes.empty() ? 0 : MPQ_FILE_COMPRESS) | MPQ_FILE_ENCRYPTED |
                           MPQ_FILE_FIX_KEY))
            << std::hex << flags;
        std::string stored;
        EXPECT_TRUE(storm.read(name, &stored));
        EXPECT_EQ(stored, bytes);
        // SFILE_VERIFY_ALL asks StormLib for every check it can make; masking with
        // VERIFY_FILE_ERROR_MASK keeps only the failure bits, so bits merely saying which checks
        // exist do not count.
        EXPECT_EQ(SFileVerifyFile(storm.handle(), name.c_str(), SFILE_VERIFY_ALL) &
                      VERIFY_FILE_ERROR_MASK,
                  0u);
    }
    std::string listfile;
    // Every name ends in CRLF, the last one included.
    ASSERT_TRUE(storm.read("(listfile)", &listfile));
    // Sorted by the name's bytes: 'A' < 'd' < 'e' < 't'.
    EXPECT_EQ(listfile,
              "TerrainArt\\Ashenvale\\ASHEN_Grass.blp\r\nTerrainArt\\Ashenvale\\Ashen_Dirt.blp\r\n"
              "doodads\\tree.mdx\r\nempty.txt\r\ntop.txt\r\n");
    // Five files plus (listfile) are 6 members, so the hash table must have at least 12 slots.
    EXPECT_GE(storm.info(SFileMpqHashTableSize), 2 * (files.size() + 1))
        << "room to add as many members again";

    // The same folder gives the same bytes; an existing archive needs --force.
    const std::string first = slurp(path("a.mpq"));
    // The folder is changed before the refused run, so an unchanged archive shows create wrote
    // nothing at all, not just the same bytes again.
    put(dir, "top.txt", "changed");
    EXPECT_EQ(run("create " + path("a.mpq") + " " + dir).status, 1);
    EXPECT_EQ(slurp(path("a.mpq")), first) << "refused, so untouched";
    // With "x" restored the folder matches the first run, so a --force rewrite must give the very
    // same bytes: the output depends only on the folder's contents.
    put(dir, "top.txt", "x");
    ASSERT_EQ(run("create " + path("a.mpq") + " " + dir + " --force").status, 0);
    EXPECT_EQ(slurp(path("a.mpq")), first);
    // runCreate accepts a third argument only if it is exactly "--force"; anything else is a usage
    // error, status 2.
    EXPECT_EQ(run("create " + path("a.mpq") + " " + dir + " --forse").status, 2);

    // Made inside its own folder, again and again: the archive never packs itself.
    ASSERT_EQ(run("create " + dir + "/a.mpq " + dir).status, 0);
    // A leftover of the archive's own temporary name sits in the folder being packed; equal bytes
    // at 360 show that neither a.mpq nor this file went into the archive.
    put(dir, "a.mpq.creating", "a killed run's leftover");
    ASSERT_EQ(run("create " + dir + "/a.mpq " + dir + " --force").status, 0);
    EXPECT_EQ(slurp(dir + "/a.mpq"), first);
}

// Each case adds one bad file beside good.txt; create must exit 1 with a one-line error naming
// that file, and neither the archive nor its .creating file may exist afterwards.
TEST_F(Theme, CreateRefusesAFolderItCannotStoreNamingTheFileAndWritesNothing) {
    const std::string longLevel(200, 'd');
    struct Case {
        const char* what;
        std::string file;   // relative to the folder
        std::string named;  // what the error must name
    } cases[] = {
        {"not ASCII", "地形/灰谷.blp", "灰谷.blp"},
        {"longer than the game opens", longLevel + "/" + std::string(60, 'f') + ".blp",
         std::string(60, 'f') + ".blp"},
        {"a (listfile) separator", "a;b.txt", "a;b.txt"},
        {"the same name in another case", "Good.TXT", "Good.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = path("in");
        // The folder is rebuilt per case so it holds only good.txt and that case's one bad file.
        std::system(("rm -rf '" + dir + "'").c_str());
        put(dir, "good.txt", "fine");
        put(dir, c.file, "data");
        const test_support::ToolRun r = run("create " + path("out.mpq") + " " + dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // The first newline is also the last character, so the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        struct stat st;
        EXPECT_NE(stat(path("out.mpq").c_str(), &st), 0);
        EXPECT_NE(stat(path("out.mpq.creating").c_str(), &st), 0);
    }
    // An empty folder and a missing folder both fail with status 1; leaving out DIR is a usage
    // error, status 2.
    mkdir(path("empty").c_str(), 0777);
    EXPECT_EQ(run("create " + path("out.mpq") + " " + path("empty")).status, 1);
    EXPECT_EQ(run("create " + path("out.mpq") + " " + path("none")).status, 1);
    EXPECT_EQ(run("create " + path("out.mpq")).status, 2);
}

// True when anything, a file or a folder, is at `p`.
bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Fault injection through TP_FAULT_AT and TP_FAULT_MODE, which runCreate installs before
// createArchive, covers every file operation a create makes.
TEST_F(Theme, CreateFailingOrKilledAtAnyFileOperationLeavesNoArchiveOrAWholeOne) {
    const std::string dir = path("in");
    put(dir, "a/big.blp", "BLP1" + repeat(10000, 4));
    put(dir, "b.mdx", "MDLX" + repeat(500, 5));
    const std::string archive = path("k.mpq");
    ASSERT_EQ(run("create " + archive + " " + dir).status, 0);
    const std::string whole = slurp(archive);
    std::remove(archive.c_str());
    // The two temporary names a create may leave behind; a failed or finished run must leave
    // neither.
    auto leftovers = [&] {
        return exists(archive + ".creating") || exists(archive + ".creating.mpqtmp");
    };

    // Each file operation in turn fails as a full disk would, until a run gets through.
    int operations = 0;
    // Failing operation n and succeeding means a run makes fewer than n operations, so
    // `operations` ends up one more than the count, and the kill loop below, n < operations,
    // visits each of them once.
    for (int n = 1; n < 500; ++n) {
        SCOPED_TRACE(n);
        const std::string env = "TP_FAULT_AT=" + std::to_string(n) + " TP_FAULT_MODE=fail ";
        const int status = std::system(
            (env + TP_MPQTOOL + " create " + archive + " " + dir + " >/dev/null 2>&1").c_str());
        // std::system returns a wait status; WEXITSTATUS extracts the tool's own exit code from
        // it.
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(slurp(archive), whole);
            operations = n;
            break;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_FALSE(exists(archive));
        EXPECT_FALSE(leftovers());
    }
    // Guards against injection that never took effect: in that case the very first run would
    // succeed and `operations` would be 1.
    ASSERT_GT(operations, 5);

    // Killed at each: nothing or the whole archive; the next create finishes the job.
    for (int n = 1; n < operations; ++n) {
        SCOPED_TRACE(n);
        std::remove(archive.c_str());
        const std::string env = "TP_FAULT_AT=" + std::to_string(n) + " TP_FAULT_MODE=kill ";
        const int status = std::system(
            (env + TP_MPQTOOL + " create " + archive + " " + dir + " >/dev/null 2>&1").c_str());
        // The kill mode ends the tool with status 99 at the chosen operation.
        EXPECT_EQ(WEXITSTATUS(status), 99);
        // A kill late in the run may leave the finished archive in place; if so it must be whole,
        // never partial.
        if (exists(archive)) {
            EXPECT_EQ(slurp(archive), whole);
        }
        // The next plain create starts with no archive and must both finish the job and clear
        // whatever temporary files the killed run left.
        std::remove(archive.c_str());
        ASSERT_EQ(run("create " + archive + " " + dir).status, 0);
        EXPECT_EQ(slurp(archive), whole);
        EXPECT_FALSE(leftovers());
    }
}

TEST_F(Theme, DiffNamesMembersOnlyInEitherAndThoseWithOtherContent) {
    put(path("a"), "only-a.txt", "a");
    put(path("a"), "same/one.blp", "BLP1 same");
    put(path("a"), "changed.mdx", "MDLX old");
    put(path("b"), "only-b.txt", "b");
    put(path("b"), "same/one.blp", "BLP1 same");
    // Counted as the same member as changed.mdx because names compare without case, so it is
    // reported as differing, not as only in one archive.
    put(path("b"), "CHANGED.mdx", "MDLX new");  // the same member: case does not count
    ASSERT_EQ(run("create " + path("a.mpq") + " " + path("a")).status, 0);
    ASSERT_EQ(run("create " + path("b.mpq") + " " + path("b")).status, 0);
    const test_support::ToolRun r = run("diff " + path("a.mpq") + " " + path("b.mpq"));
    EXPECT_EQ(r.status, 0) << r.err;
    // Names only in A come first, then names only in B, then members whose content differs, and
    // last the summary line.
    EXPECT_EQ(r.out,
              "only in A    only-a.txt\n"
              "only in B    only-b.txt\n"
              "differs      changed.mdx\n"
              "1 only in A, 1 only in B, 1 differ, 1 the same\n");
    // A missing archive fails with status 1; a single argument is a usage error, status 2.
    EXPECT_EQ(run("diff " + path("a.mpq") + " " + path("none.mpq")).status, 1);
    EXPECT_EQ(run("diff " + path("a.mpq")).status, 2);
}

// Changes the archive's stored bytes of `name` in its middle, so reading it fails.
void damageMember(const std::string& archivePath, const std::string& name) {
    std::string error;
    auto archive = mpq::Archive::open(archivePath, &error);
    ASSERT_TRUE(archive) << error;
    // findEntry gives a hash table slot, negative when the name is absent; the slot's blockIndex
    // then leads to the block entry holding the member's stored position and size.
    const int64_t slot = archive->findEntry(name);
    ASSERT_GE(slot, 0);
    const mpq::BlockEntry& b =
        archive->blockTable()[archive->hashTable().entry(uint32_t(slot)).blockIndex];
    std::string bytes = slurp(archivePath);
    // XORs 16 stored bytes starting halfway into the member, so the member must hold at least 32
    // stored bytes for every change to land inside it.
    for (uint32_t i = b.compressedSize / 2; i < b.compressedSize / 2 + 16; ++i)
        bytes[archive->blockFilePos(b) + i] ^= 0x5A;
    // The reader is closed before the file is rewritten, so it never holds the archive open while
    // its bytes change.
    archive.reset();
    spit(archivePath, bytes);
}

// Faults are made on the sample theme one at a time and packed with create; check-theme must name
// the fault and say at which entry a run would stop.
TEST_F(Theme, CheckThemeCatchesEachFaultAndSaysWhereARunWouldStop) {
    const std::string theme = sampleTheme();
    const std::string model = "doodads\\ashenvale\\plants\\ashencanopytree\\ashencanopytree0.mdx";
    const std::string modelFile =
        theme + "/doodads/ashenvale/plants/ashencanopytree/ashencanopytree0.mdx";
    const std::string texture = "replaceabletextures\\cliff\\cliff0.blp";
    const std::string textureFile = theme + "/replaceabletextures/cliff/cliff0.blp";
    const std::string uiTile = "NightelfUITile01.blp";

    // The sample passes as a folder and as the archive create makes of it; a file no entry
    // uses is listed but does no harm.
    put(theme, "readme.txt", "notes");
    // The folder is checked first; the archive is built from it only on the second pass.
    for (const std::string& target : {theme, path("good.mpq")}) {
        if (target != theme) {
            ASSERT_EQ(run("create " + target + " " + theme).status, 0);
        }
        const test_support::ToolRun r = run("check-theme " + target);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("78 of 78 names pass"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("all 84 entries of a run would extract"), std::string::npos);
        EXPECT_NE(r.out.find("unused       readme.txt"), std::string::npos);
    }

    struct Case {
        const char* what;
        std::string name;
        std::string verdict;
        std::string stop;  // where a run stops; empty when it extracts all (a signature fault)
    } cases[] = {
        {"missing", model, "missing", "entry 1 of 84"},
        {"empty", texture, "empty", "entry 57 of 84"},
        {"unreadable", uiTile, "unreadable", "entry 73 of 84"},
        {"wrongly signed model", model, "wrong signature: starts with \"MDLY\", not \"MDLX\"", ""},
        {"wrongly signed texture", texture, "wrong signature: starts with \"BLP2\", not \"BLP1\"",
         ""},
    };
    const std::string good = slurp(path("good.mpq"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.name == model     ? modelFile
                                 : c.name == texture ? textureFile
                                                     : theme + "/" + uiTile;
        const std::string original = slurp(file);
        std::string changed = original;
        // "missing" deletes the file and "empty" truncates it; "unreadable" leaves it intact and
        // damages the archive after create instead.
        if (c.verdict == "missing") {
            std::remove(file.c_str());
        } else if (c.verdict == "empty") {
            spit(file, "");
        } else if (c.verdict != "unreadable") {
            // Raises the fourth byte by one: "MDLX" becomes "MDLY" and "BLP1" becomes "BLP2",
            // matching the expected verdicts.
            changed[3] = char(changed[3] + 1);
            spit(file, changed);
        }
        // create refuses an archive that already exists without --force, so the previous case's
        // archive is removed first.
        std::remove(path("case.mpq").c_str());
        ASSERT_EQ(run("create " + path("case.mpq") + " " + theme).status, 0);
        if (c.verdict == "unreadable") damageMember(path("case.mpq"), c.name);

        const test_support::ToolRun r = run("check-theme " + path("case.mpq"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("FAILED       " + c.name + ": " + c.verdict), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("77 of 78 names pass, 1 fail"), std::string::npos) << r.out;
        const std::string outcome = c.stop.empty() ? "all 84 entries of a run would extract"
                                                   : "a run would stop at " + c.stop;
        EXPECT_NE(r.out.find(outcome), std::string::npos) << r.out;
        // Restored so that each case starts from the intact sample with exactly one fault.
        spit(file, original);
    }
    // A missing archive fails with status 1; with no arguments at all the status is 2.
    EXPECT_EQ(run("check-theme " + path("nothing.mpq")).status, 1);
    EXPECT_EQ(run("check-theme").status, 2);
}

}  // namespace

namespace {

// Copies the bytes unchanged, so a writer's output can be compared with and written as a
// std::string.
std::string bytesOf(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A texture of `w` by `h` with its whole mipmap chain, then `damage` done to its bytes.
std::string texture(uint32_t w, uint32_t h,
                    const std::function<void(std::vector<uint8_t>&)>& damage = nullptr) {
    tools::Image image;
    image.width = w;
    image.height = h;
    // Every channel of every pixel is 128, which matches the single palette colour 0x808080.
    image.rgba.assign(size_t(w) * h * 4, 128);
    std::vector<uint8_t> b = tools::writePalettedBlp(image, {0x808080}, false);
    if (damage) damage(b);
    return bytesOf(b);
}

// Little-endian: the low byte goes to b[at], so writing 0 zeroes the four bytes b[at] to b[at +
// 3].
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST_F(Theme, CheckThemeSaysOfEachDamagedFileWhatIsWrongAndWhatTheGameWouldDo) {
    const std::string model = "doodads\\ruins\\plants\\ruins_shrub\\ruins_shrub1.mdx";
    const std::string tile = "terrainart\\icecrown\\ice_snow.blp";
    // Starts from the sample model for `model`, applies the edit and serializes it again, so each
    // case differs from a valid model in one field only.
    auto withModel = [&](const std::function<void(tools::Model&)>& edit) {
        tools::Model m = tools::sampleModel(model);
        edit(m);
        return bytesOf(tools::writeModel(m));
    };
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"a face past the vertices", model,
         withModel([](tools::Model& m) { m.geosets[0].faces[0] = 999; }),
         "GEOS record 0: face index 0 is vertex 999 of"},
        {"a chunk past the end", model, withModel([](tools::Model&) {}).substr(0, 600), "claims"},
        {"a sequence of no length", model,
         withModel([](tools::Model& m) { m.sequences[0].end = 0; }), "no length"},
        {"a chain that stops early", tile,
         texture(64, 64, [](auto& b) { put32(b, 92 + 4 * 6, 0); }),
         "the mipmap chain stops before mipmap 6 (1x1); the game needs every level down to "
         "1x1; the game draws it transparent"},
        {"a level outside the file", tile, texture(64, 64, [](auto& b) { b.resize(b.size() - 2); }),
         "mipmap 5 (2x2) lies outside the file (bytes 6636 to 6640 of 6639); the game reads past "
         "the texture and crashes"},
        {"too large", tile, texture(1024, 1024), "1024x1024: sides of more than 512 are refused"},
        {"an atlas of the wrong shape", tile, texture(64, 128),
         "a tile atlas of 64x128: the game lays out tiles for square atlases or twice as wide as "
         "tall; the game shows the wrong tiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, named after the case, so no case sees another's damaged
        // file.
        const std::string theme = path(std::string("theme-") + c.what);
        mkdir(theme.c_str(), 0777);
        std::string error;
        ASSERT_TRUE(tools::writeSampleTheme(theme, 1, &error)) << error;
        std::string relative = c.name;
        for (char& ch : relative)
            if (ch == '\\') ch = '/';
        spit(theme + "/" + relative, c.bytes);
        const test_support::ToolRun r = run("check-theme '" + theme + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("FAILED       " + c.name + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Model faults must say the game crashes loading the model; for textures only "; the game"
        // is required, because each texture message names its own effect.
        const std::string effect = c.name == model ? "; the game crashes loading it" : "; the game";
        EXPECT_NE(r.out.find(effect), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("77 of 78 names pass, 1 fail"), std::string::npos) << r.out;
    }
}
