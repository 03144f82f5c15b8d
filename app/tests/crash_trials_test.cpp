// The real program ended at random moments inside "浏览" (the first backup, and the new
// one made for a backup that is not a whole archive), "还原" and
// "开始修改", as a crash or a power cut ends it: the game folder is watched for its
// first change, then the process is terminated a random few milliseconds later. After
// each kill War3Patch.mpq is as before or as finished, and the backup is absent or
// whole. The archives a killed run leaves that are neither are kept in crash-result
// beside the test, where a native check reads every member with an independent MPQ
// implementation. Also: War3Patch.mpq held open by another process (the game).
#include <windows.h>
// The shell header needs the types declared above.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "tools/samples/make_samples.h"

using test_support::ProgramRun;
using test_support::readFile;
using test_support::windowText;
using test_support::writeFile;

namespace {

const int kKills = 30;
// Large enough that a kill lands inside the copy, which runs at hundreds of MB/s here.
const uint64_t kArchiveBytes = 32u << 20;

uint64_t hashOf(const Text& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

// Each name in the folder with its size and last write time: any change of these is
// the first sign of a command at work.
using FolderState = std::map<std::string, std::pair<uint64_t, uint64_t>>;
FolderState folderState(const Text& folder) {
    FolderState state;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(joinTexts(folder, "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return state;
    do {
        const uint64_t size = (uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        const uint64_t written = (uint64_t(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                                 entry.ftLastWriteTime.dwLowDateTime;
        state[entry.cFileName] = {size, written};
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return state;
}

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 20000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < milliseconds; Sleep(1)) {
        if (condition()) return true;
    }
    return condition();
}

uint64_t sizeOf(const Text& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void removeFile(const Text& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// How the kills of one command ended.
struct Outcomes {
    int kills = 0;
    int old = 0;    // the files as before the command
    int fresh = 0;  // the files as the finished command leaves them
    int other = 0;  // a run's archive that is neither, for the native check
    int broken = 0;
    std::string report(const char* command) const {
        char line[200];
        std::snprintf(line, sizeof line, "%s: %d kills: old %d / new %d / other %d / broken %d",
                      command, kills, old, fresh, other, broken);
        return line;
    }
};

class CrashTrials : public testing::Test {
  protected:
    // One large War3Patch.mpq as shipped (before) for the copies.
    static void SetUpTestSuite() {
        samples_ = new test_support::TempFolder("samples");
        tools::SampleOptions options;
        options.patchBytes = kArchiveBytes;
        std::string error;
        if (!tools::makeSamples(samples_->path(), options, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        before_ = new Text(readFile(samples_->file("War3Patch.mpq")));
        std::random_device device;
        seed_ = device();
    }
    static void TearDownTestSuite() {
        delete samples_;
        delete before_;
    }

    static const Text& before() { return *before_; }

    // Starts the program, clicks `button`, and when `browse` answers the folder browser
    // with OK (it then gives the desktop). True once `watched` first changes; false when
    // it did not within the time.
    static bool clickUntilFirstChange(ProgramRun& run, ControlId button, const Text& watched,
                                      bool browse) {
        if (!run.start() || run.waitForWindow() == nullptr) return false;
        const FolderState state = folderState(watched);
        PostMessageA(run.control(button), BM_CLICK, 0, 0);
        if (browse) {
            HWND browser = run.waitForBox();
            if (browser == nullptr) return false;
            PostMessageA(browser, WM_COMMAND, IDOK, 0);
        }
        return waitUntil([&] { return folderState(watched) != state || run.hasEnded(); }) &&
               !run.hasEnded();
    }

    // The time from the first change in `watched` until `done` holds (or the outcome
    // box is up, without it), of one command that is let finish; its box must read
    // `outcome`. A box of a step on the way (the backup a run makes first) is closed as
    // a player would. 0 when it did not finish.
    static DWORD finish(ProgramRun& run, ControlId button, const Text& watched, bool browse,
                        const Text& outcome, const std::function<bool()>& done = nullptr) {
        if (!clickUntilFirstChange(run, button, watched, browse)) return 0;
        const DWORD start = GetTickCount();
        DWORD took = 0;
        if (done && waitUntil(done)) took = GetTickCount() - start;
        HWND box = nullptr;
        waitUntil([&] {
            box = test_support::findTopLevel(run.id(), "#32770");
            if (box == nullptr || !IsWindowVisible(box)) return false;
            if (windowText(GetDlgItem(box, 0xFFFF)) == outcome) return true;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            waitUntil([&] { return !IsWindow(box); }, 5000);
            return false;
        });
        if (!done) took = GetTickCount() - start;
        if (box == nullptr) return 0;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        waitUntil([&] { return !IsWindow(box); });
        run.close();
        return took > 0 ? took : 1;
    }

    // Kills the command at a random moment within `within` ms of its first change in
    // `watched`.
    bool killAtRandom(ProgramRun& run, ControlId button, const Text& watched, bool browse,
                      DWORD within) {
        if (!clickUntilFirstChange(run, button, watched, browse)) return false;
        Sleep(std::uniform_int_distribution<DWORD>(0, within)(random_));
        if (!run.kill()) {
            ADD_FAILURE() << "the killed program was still there after ten seconds";
            return false;
        }
        return true;
    }

    static uint32_t seed() { return seed_; }

  private:
    static test_support::TempFolder* samples_;
    static Text* before_;
    static uint32_t seed_;
    std::mt19937 random_{seed_};
};

test_support::TempFolder* CrashTrials::samples_ = nullptr;
Text* CrashTrials::before_ = nullptr;
uint32_t CrashTrials::seed_ = 0;

// Wine's folder browser cannot be typed into; its OK gives the desktop, so the trials of
// "浏览" keep their game folder there and the real browser and the real command run. No
// backup or temporary file is there before a trial, only War3Patch.mpq with `patchBytes`,
// and none of the three after it.
struct DesktopGame {
    explicit DesktopGame(const Text& patchBytes) {
        char desktop[MAX_PATH] = "";
        found = SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop) == S_OK;
        folder = desktop;
        patch = joinTexts(folder, "\\War3Patch.mpq");
        backup = joinTexts(folder, "\\War3Patch.mpq.kelmo");
        partial = joinTexts(folder, "\\War3Patch.mpq.kelmo.partial");
        clear();
        ready = found && writeFile(patch, patchBytes);
    }
    DesktopGame(const DesktopGame&) = delete;
    DesktopGame& operator=(const DesktopGame&) = delete;
    ~DesktopGame() { clear(); }
    void clear() const {
        if (!found) return;
        for (const Text* path : {&patch, &backup, &partial}) removeFile(*path);
    }

    bool found = false;
    bool ready = false;
    Text folder, patch, backup, partial;
};

TEST_F(CrashTrials, KilledFirstBackupLeavesNoBackupOrAWholeOneAndThePatchArchiveAsItWas) {
    ASSERT_FALSE(before().empty());
    const DesktopGame game(before());
    ASSERT_TRUE(game.ready) << "no desktop folder, or War3Patch.mpq could not be put there";
    ProgramRun run("backup");

    // Kills are spread over the copy, its flush and its rename, and as long again: a
    // copy measured alone runs slower beside other tests.
    const DWORD took = finish(run, browseButton, game.folder, true, "备份War3Patch.mpq成功!",
                              [&] { return pathExists(game.backup) && !pathExists(game.partial); });
    ASSERT_GT(took, 0u) << "the backup did not finish";
    const DWORD within = 2 * took + 10;
    ASSERT_TRUE(readFile(game.backup) == before());
    removeFile(game.backup);

    Outcomes outcomes;
    for (int kill = 1; kill <= kKills; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killAtRandom(run, browseButton, game.folder, true, within));
        ++outcomes.kills;
        const Text patchNow = readFile(game.patch);
        const DWORD patchError = GetLastError();
        const bool patchKept = patchNow == before();
        if (!pathExists(game.backup) && patchKept) {
            ++outcomes.old;
        } else if (readFile(game.backup) == before() && patchKept) {
            ++outcomes.fresh;
            removeFile(game.backup);  // so the next click makes the backup again
        } else {
            ++outcomes.broken;
            const Text kept = readFile(game.backup);
            ADD_FAILURE() << "a cut backup or a changed patch archive: the backup "
                          << (pathExists(game.backup) ? "is there" : "is not there")
                          << " and reads " << byteLength(kept) << " of " << byteLength(before())
                          << " bytes (error " << GetLastError() << "), the patch archive "
                          << (patchKept ? "is" : "is not") << " as it was (" << byteLength(patchNow)
                          << " bytes, error " << patchError << "), a temporary file "
                          << (pathExists(game.partial) ? "is" : "is not") << " there";
            removeFile(game.backup);
            ASSERT_TRUE(writeFile(game.patch, before()));
        }
        // A leftover .partial stays: the next backup must replace it, never take it.
    }
    std::printf("%s (seed %u, within %lu ms of the first change)\n",
                outcomes.report("backup").c_str(), seed(), within);
    EXPECT_EQ(outcomes.broken, 0);

    // After all that, a backup that is let finish is whole and leaves nothing else.
    EXPECT_GT(finish(run, browseButton, game.folder, true, "备份War3Patch.mpq成功!"), 0u);
    EXPECT_TRUE(readFile(game.backup) == before());
    EXPECT_FALSE(pathExists(game.partial));
}

// A backup that is not a whole archive is made again by "浏览": a kill leaves the old
// file as it was or the whole new backup, never a new cut one.
TEST_F(CrashTrials, KilledRemakeOfACutBackupLeavesTheOldFileOrAWholeBackup) {
    ASSERT_FALSE(before().empty());
    const DesktopGame game(before());
    ASSERT_TRUE(game.ready) << "no desktop folder, or War3Patch.mpq could not be put there";
    const Text cut = before().substr(0, before().size() / 3);
    ASSERT_TRUE(writeFile(game.backup, cut));
    ProgramRun run("remake");

    const DWORD took =
        finish(run, browseButton, game.folder, true,
               "备份War3Patch.mpq成功!\r\n"
               "原来的备份War3Patch.mpq.kelmo不是完整的压缩包，已用现在的War3Patch.mpq重新备份。",
               // Looked at without opening it: a reader would hold the file the move replaces.
               [&] { return sizeOf(game.backup) == before().size() && !pathExists(game.partial); });
    ASSERT_GT(took, 0u) << "the remake did not finish";
    const DWORD within = 2 * took + 10;
    ASSERT_TRUE(readFile(game.backup) == before()) << "the remade backup is not whole";
    ASSERT_TRUE(writeFile(game.backup, cut));

    // Half the kills of the first backup: the copy is the same, only its end differs.
    Outcomes outcomes;
    for (int kill = 1; kill <= kKills / 2; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killAtRandom(run, browseButton, game.folder, true, within));
        ++outcomes.kills;
        const Text now = readFile(game.backup);
        const bool patchKept = readFile(game.patch) == before();
        if (now == cut && patchKept) {
            ++outcomes.old;
        } else if (now == before() && patchKept) {
            ++outcomes.fresh;
            ASSERT_TRUE(writeFile(game.backup, cut));
        } else {
            ++outcomes.broken;
            ADD_FAILURE() << "the backup reads " << byteLength(now) << " bytes, neither the old "
                          << byteLength(cut) << " nor the whole " << byteLength(before())
                          << "; the patch archive " << (patchKept ? "is" : "is not")
                          << " as it was";
            ASSERT_TRUE(writeFile(game.backup, cut));
            ASSERT_TRUE(writeFile(game.patch, before()));
        }
    }
    std::printf("%s (seed %u, within %lu ms of the first change)\n",
                outcomes.report("remake").c_str(), seed(), within);
    EXPECT_EQ(outcomes.broken, 0);
}

TEST_F(CrashTrials, KilledRestoreLeavesThePatchArchiveAsItWasOrRestoredAndTheBackupWhole) {
    ASSERT_FALSE(before().empty());
    const Text modified = joinTexts("modified ", before().substr(0, before().size() / 2));
    ProgramRun run("restore");
    const test_support::TempFolder gameFolder{"restore-game"};
    const Text& game = gameFolder.path();
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text backup = joinTexts(game, "\\War3Patch.mpq.kelmo");
    ASSERT_TRUE(writeFile(backup, before()));
    ASSERT_TRUE(writeFile(patch, modified));
    ASSERT_TRUE(run.rememberGameFolder(game));

    const Text partial = joinTexts(game, "\\War3Patch.mpq.restore.partial");
    // The first change may be the rights check's probe file, before the copy has begun;
    // the sizes are looked at without opening a file the move replaces.
    const DWORD took = finish(run, restoreButton, game, false, "恢复War3Patch.mpq成功!", [&] {
        return sizeOf(patch) == before().size() && !pathExists(partial);
    });
    ASSERT_GT(took, 0u) << "the restore did not finish";
    const DWORD within = 2 * took + 10;
    ASSERT_TRUE(readFile(patch) == before());
    ASSERT_TRUE(writeFile(patch, modified));

    Outcomes outcomes;
    for (int kill = 1; kill <= kKills; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killAtRandom(run, restoreButton, game, false, within));
        ++outcomes.kills;
        const Text now = readFile(patch);
        const bool backupKept = readFile(backup) == before();
        if (now == modified && backupKept) {
            ++outcomes.old;
        } else if (now == before() && backupKept) {
            ++outcomes.fresh;
            ASSERT_TRUE(writeFile(patch, modified));
        } else {
            ++outcomes.broken;
            ADD_FAILURE() << "War3Patch.mpq is " << byteLength(now) << " bytes, neither file";
            ASSERT_TRUE(writeFile(patch, modified));
            ASSERT_TRUE(writeFile(backup, before()));
        }
    }
    std::printf("%s (seed %u, within %lu ms of the first change)\n",
                outcomes.report("restore").c_str(), seed(), within);
    EXPECT_EQ(outcomes.broken, 0);

    EXPECT_GT(finish(run, restoreButton, game, false, "恢复War3Patch.mpq成功!"), 0u);
    EXPECT_TRUE(readFile(patch) == before());
    EXPECT_FALSE(pathExists(partial));
    deleteFolderTree(game);
}

// The archive update of a run is its own business; what is checked here is that a kill
// anywhere in a run leaves an archive that reads as before or as after. Archives that
// are neither byte for byte go to crash-result, one file per distinct archive.
TEST_F(CrashTrials, KilledRunLeavesAPatchArchiveThatReadsAsBeforeOrAfter) {
    const Text result = joinTexts(runFolder(), "\\..\\crash-result");
    deleteFolderTree(result);
    ASSERT_TRUE(createFolder(result));
    // The run stores its 84 files one by one: the default samples keep each run short.
    ProgramRun run("run");
    const test_support::TempFolder gameFolder{"run-game"};
    const Text& game = gameFolder.path();
    std::string error;
    ASSERT_TRUE(run.setUpSampleGame(game, &error)) << error;
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text backup = joinTexts(game, "\\War3Patch.mpq.kelmo");
    const Text original = readFile(patch);
    // Timed with the backup the run makes first in a folder that has none.
    const DWORD took = finish(run, startButton, game, false, "地修修改完成！");
    ASSERT_TRUE(readFile(backup) == original) << "the run made no whole backup first";
    ASSERT_GT(took, 0u) << "the run did not finish";
    const DWORD within = took + took / 4;
    const Text finished = readFile(patch);
    ASSERT_FALSE(finished == original);
    ASSERT_TRUE(writeFile(joinTexts(result, "\\War3Patch.before.mpq"), original));
    ASSERT_TRUE(writeFile(joinTexts(result, "\\War3Patch.after.mpq"), finished));
    ASSERT_TRUE(writeFile(patch, original));

    Outcomes outcomes;
    std::set<uint64_t> kept;
    for (int kill = 1; kill <= kKills; ++kill) {
        SCOPED_TRACE(kill);
        // Every other kill may land in the backup the run makes first.
        if (kill % 2 == 0) removeFile(backup);
        ASSERT_TRUE(killAtRandom(run, startButton, game, false, within));
        ++outcomes.kills;
        const Text now = readFile(patch);
        // The backup is not there, or whole; and the archive is only changed once it is.
        const bool backupWhole = readFile(backup) == original;
        if ((pathExists(backup) && !backupWhole) || (!backupWhole && !(now == original))) {
            ++outcomes.broken;
            ADD_FAILURE() << "the backup " << (pathExists(backup) ? "is cut" : "is missing")
                          << " and the patch archive "
                          << (now == original ? "is as before" : "has changed");
            ASSERT_TRUE(writeFile(patch, original));
            continue;
        }
        if (now == original) {
            ++outcomes.old;
            continue;
        }
        if (now == finished) {
            ++outcomes.fresh;
        } else {
            ++outcomes.other;
            const uint64_t hash = hashOf(now);
            char name[40];
            std::snprintf(name, sizeof name, "\\War3Patch.%016" PRIx64 ".mpq", hash);
            if (kept.insert(hash).second) {
                EXPECT_TRUE(writeFile(joinTexts(result, name), now));
            }
        }
        ASSERT_TRUE(writeFile(patch, original));
    }
    std::printf(
        "%s, %zu distinct others kept for the StormLib check (seed %u, within %lu ms "
        "of the first change)\n",
        outcomes.report("run").c_str(), kept.size(), seed(), within);
    EXPECT_EQ(outcomes.broken, 0);
    deleteFolderTree(game);
}

// The game holds War3Patch.mpq open while the player restores: the program fails the
// restore with its failure text and says to close the game, changes nothing, and once the game lets
// go the restore goes through.
TEST_F(CrashTrials, RestoreWhileAnotherProcessHoldsThePatchArchiveFailsAndChangesNothing) {
    ASSERT_FALSE(before().empty());
    ProgramRun run("locked");
    const test_support::TempFolder gameFolder{"locked-game"};
    const Text& game = gameFolder.path();
    const Text patch = joinTexts(game, "\\War3Patch.mpq");
    const Text backup = joinTexts(game, "\\War3Patch.mpq.kelmo");
    const Text modified = joinTexts("modified ", before().substr(0, 1 << 20));
    ASSERT_TRUE(writeFile(backup, before()));
    ASSERT_TRUE(writeFile(patch, modified));
    ASSERT_TRUE(run.rememberGameFolder(game));
    for (DWORD sharing : {DWORD(0), DWORD(FILE_SHARE_READ)}) {
        SCOPED_TRACE(sharing);
        HANDLE held =
            CreateFileA(patch.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(run.start());
        ASSERT_NE(run.waitForWindow(), nullptr);
        PostMessageA(run.control(restoreButton), BM_CLICK, 0, 0);
        HWND box = run.waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(windowText(box), "恢复文件");
        EXPECT_EQ(windowText(GetDlgItem(box, 0xFFFF)),
                  "恢复War3Patch.mpq失败!\r\n"
                  "War3Patch.mpq正被其他程序（游戏）使用。请先关闭游戏，再试一次。");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(run.close(), 0u);
        CloseHandle(held);
        EXPECT_TRUE(readFile(patch) == modified);
        EXPECT_TRUE(readFile(backup) == before());
        EXPECT_FALSE(pathExists(joinTexts(game, "\\War3Patch.mpq.restore.partial")));
    }
    EXPECT_GT(finish(run, restoreButton, game, false, "恢复War3Patch.mpq成功!"), 0u);
    EXPECT_TRUE(readFile(patch) == before());
    deleteFolderTree(game);
}

}  // namespace
