// The updating process dies (killed at each file operation in turn, or at random moments) or
// hits a file-size limit (a full disk): the archive must afterwards hold its old or its new
// contents, and stay updatable. POSIX only: children are forked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>

#include "mpq/archive.h"
#include "mpq/update/platform_file.h"
#include "mpq/update/tests/program_flags.h"
#include "mpq/update/tests/temp_folder.h"
#include "mpq/update/update_session.h"

namespace mpq {
namespace {

using test_support::readAll;
using test_support::TempFolder;
using test_support::writeAll;
using Contents = std::map<std::string, std::vector<uint8_t>>;

using test_support::kDeflate;
using test_support::kLevel;
using test_support::kProgramAdd;
using test_support::kProgramOpen;
// Exit status the hook uses to end a child. It differs from 0 and 1, which the child returns when
// the step succeeds or fails, and from the 128-plus-signal values that inChild returns, so a
// deliberate stop can be told apart from a finished run.
constexpr int kKilled = 99;

// Gives the same bytes for the same size and seed. About six bytes in seven are drawn from a
// 15-character phrase and the rest are random, so the data deflates but not to nothing. Each
// forked child can therefore rebuild the same expected contents.
std::vector<uint8_t> sample(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(rng() % 7 ? "grass dirt rock"[rng() % 15] : rng());
    return v;
}

// The patcher's two sessions: store files (one replacing a member), then delete and compact.
struct Scenario {
    Contents before, afterStore, afterCompact;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stored;
    std::string deleted;

    // The archive starts with eight members of 9000, 10500, … 19500 bytes. The stored members
    // replace t0 and add two new names, so afterStore holds ten members, and afterCompact holds
    // nine once t3 is deleted.
    Scenario() {
        for (int i = 0; i < 8; ++i)
            before["Textures\\t" + std::to_string(i) + ".blp"] = sample(9000 + 1500 * i, i);
        stored = {{"Textures\\t0.blp", sample(30000, 100)},
                  {"Doodads\\new.mdx", sample(12000, 101)},
                  {"UI\\tile.blp", sample(5000, 102)}};
        afterStore = before;
        for (auto& [name, data] : stored) afterStore[name] = data;
        deleted = "Textures\\t3.blp";
        afterCompact = afterStore;
        afterCompact.erase(deleted);
    }
    // Runs one session that adds every stored member with the patcher's flags. It stops at the
    // first step that fails, which leaves close uncalled.
    bool store(std::string* error) const {
        auto s = UpdateSession::open(path, kProgramOpen, error);
        if (!s) return false;
        for (auto& [name, data] : stored)
            if (!s->addBytes(data, name, kProgramAdd, kDeflate, kLevel, error)) return false;
        return s->close(error);
    }
    bool compact(std::string* error) const {
        auto s = UpdateSession::open(path, kProgramOpen, error);
        // The && chain skips every later step once open, delete or compact fails.
        return s && s->deleteFile(deleted, 0, error) && s->compact(error) && s->close(error);
    }
    std::string path;
};

// Contents as our reader sees them, over every name any state has.
bool snapshot(const std::string& path, const Scenario& sc, Contents* out, std::string* error) {
    auto a = Archive::open(path, error);
    if (!a) return false;
    // Collects names from all three expected states. A member that should be gone still shows up
    // in out, and one that should exist is simply absent, so comparing out with a state catches
    // both cases.
    std::set<std::string> names;
    for (auto* c : {&sc.before, &sc.afterStore, &sc.afterCompact})
        for (auto& [name, data] : *c) names.insert(name);
    out->clear();
    for (const std::string& name : names) {
        // A name the archive lacks is skipped, not treated as a failure. Its absence is what the
        // comparison checks.
        if (!a->hasFile(name)) continue;
        if (!a->readFile(name, &(*out)[name], error)) return false;
    }
    return true;
}

// Runs `step` in a child process; `prepare` runs in the child first.
int inChild(const std::function<bool()>& step, const std::function<void()>& prepare,
            pid_t* pid = nullptr, const std::function<void(pid_t)>& whileRunning = nullptr) {
    // Flushes stdio before the fork so the child does not inherit unwritten output and print it a
    // second time.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        prepare();
        // _exit ends the child without unwinding or running exit handlers. Destructors of the
        // parent's objects, the TempFolder among them, therefore run only in the parent.
        _exit(step() ? 0 : 1);
    }
    if (pid) *pid = child;
    // Runs before waitpid, so the caller can signal the child while it is still running.
    if (whileRunning) whileRunning(child);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal reports 128 plus the signal number, so SIGKILL gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

class Crash : public ::testing::Test {
  protected:
    // Builds the eight-member archive and keeps its bytes as original. It then runs the store
    // session once and keeps the result as stored. restore() writes back whichever image a stage
    // starts from.
    void SetUp() override {
        sc.path = dir.file("War3Patch.mpq");
        auto s = UpdateSession::open(sc.path, kProgramOpen, nullptr);
        ASSERT_TRUE(s);
        for (auto& [name, data] : sc.before)
            ASSERT_TRUE(s->addBytes(data, name, kProgramAdd, kDeflate, kLevel, nullptr));
        ASSERT_TRUE(s->close(nullptr));
        original = readAll(sc.path);
        std::string error;
        ASSERT_TRUE(sc.store(&error)) << error;
        stored = readAll(sc.path);
    }

    // After a crash in `stage` (0: store, 1: delete and compact) the archive must be the old or
    // the new one, and finishing the remaining work must still reach the final contents.
    void expectOldOrNew(int stage, const std::string& what) {
        Contents now;
        std::string error;
        ASSERT_TRUE(snapshot(sc.path, sc, &now, &error)) << what << ": " << error;
        // Stage 0 goes from before to afterStore, and stage 1 goes from afterStore to
        // afterCompact.
        const Contents& old = stage == 0 ? sc.before : sc.afterStore;
        const Contents& next = stage == 0 ? sc.afterStore : sc.afterCompact;
        bool isOld = now == old, isNew = now == next;
        ASSERT_TRUE(isOld || isNew) << what << ": neither the old nor the new contents";
        ++(isOld ? oldCount : newCount);
        // Finishes whatever work the crash left undone. Store is redone only if stage 0 left the
        // old contents. Compact runs unless stage 1 already reached the new contents, in which
        // case the final snapshot is taken as it is.
        if (stage == 0 && isOld) {
            ASSERT_TRUE(sc.store(&error)) << what << ": " << error;
        }
        if (isOld || stage == 0) {
            ASSERT_TRUE(sc.compact(&error)) << what << ": " << error;
        }
        ASSERT_TRUE(snapshot(sc.path, sc, &now, &error)) << error;
        EXPECT_EQ(now, sc.afterCompact) << what << ": the work cannot be finished afterwards";
    }

    bool runStage(int stage) {
        std::string error;
        return stage == 0 ? sc.store(&error) : sc.compact(&error);
    }
    void restore(int stage) {
        // Also removes any .mpqtmp beside the archive, so each trial starts with the single file
        // its stage expects.
        writeAll(sc.path, stage == 0 ? original : stored), removeFile(sc.path + ".mpqtmp");
    }

    TempFolder dir;
    Scenario sc;
    std::vector<uint8_t> original, stored;
    // Totals across every trial of one test. The final checks and printout read them.
    int oldCount = 0, newCount = 0;
};

TEST_F(Crash, KilledAtEveryFileOperationLeavesTheOldOrTheNewArchive) {
    int trials = 0;
    for (int stage = 0; stage < 2; ++stage) {
        restore(stage);
        int operations = 0;
        // Counting pass: the hook fails nothing and only counts the file operations in one full
        // run of the stage.
        setFaultHook([&](const char*) { return ++operations, false; });
        ASSERT_TRUE(runStage(stage));
        setFaultHook(nullptr);
        for (int n = 1; n <= operations; ++n, ++trials) {
            restore(stage);
            int status = inChild([&] { return runStage(stage); },
                                 [n] {
                                     // The static counter is only ever incremented in children.
                                     // Each fork copies the parent's untouched zero, so every
                                     // child counts from 1.
                                     static int count = 0;
                                     setFaultHook([n](const char*) {
                                         if (++count == n) _exit(kKilled);
                                         return false;
                                     });
                                 });
            // The child runs the same stage the parent counted, so it must reach operation n. Any
            // other status means it finished or failed first.
            ASSERT_EQ(status, kKilled) << "stage " << stage << " operation " << n;
            expectOldOrNew(stage, "stage " + std::to_string(stage) + ", killed before operation " +
                                      std::to_string(n));
        }
    }
    std::printf("killed at %d file operations: %d left the old archive, %d the new\n", trials,
                oldCount, newCount);
    EXPECT_GE(trials, 25);
    // Both counts above zero show that the kills landed both before and after the point where the
    // update commits.
    EXPECT_GT(oldCount, 0);
    EXPECT_GT(newCount, 0);
}

TEST_F(Crash, KilledAtRandomMomentsLeavesTheOldOrTheNewArchive) {
    // A fixed seed makes the kill moments repeat from run to run.
    std::mt19937 rng(20261211);
    int trials = 0;
    for (int stage = 0; stage < 2; ++stage) {
        restore(stage);
        // The span of a whole child run, start-up included, so the kills spread over all of it.
        auto t0 = std::chrono::steady_clock::now();
        // Times one complete child run, fork included, as the range for the random delays.
        ASSERT_EQ(inChild([&] { return runStage(stage); }, [] {}), 0);
        auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
        restore(stage);
        for (int i = 0; i < 20; ++i, ++trials) {
            restore(stage);
            // The delay is drawn from 0 to span microseconds; span + 1 keeps the modulus above
            // zero even when span is 0. For example, a span of 40000 gives delays of 0 to 40000.
            long delay = long(rng() % uint32_t(span + 1));
            inChild([&] { return runStage(stage); }, [] {}, nullptr,
                    [&](pid_t child) {
                        usleep(useconds_t(delay));
                        // The child may already have finished, so its status is ignored.
                        // expectOldOrNew then simply finds the new contents.
                        kill(child, SIGKILL);
                    });
            expectOldOrNew(stage, "stage " + std::to_string(stage) + ", killed after " +
                                      std::to_string(delay) + " us");
        }
    }
    std::printf("killed at %d random moments: %d left the old archive, %d the new\n", trials,
                oldCount, newCount);
}

TEST_F(Crash, FullDiskFailsTheUpdateAndLeavesTheArchiveByteIdentical) {
    for (int stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage == 0 ? "store" : "compact");
        restore(stage);
        const std::vector<uint8_t> before = readAll(sc.path);
        // Room for a little more than the archive: stored data or the compacted copy hit it.
        const rlim_t limit = before.size() / (stage == 0 ? 1 : 2) + 100;
        int status = inChild([&] { return runStage(stage); },
                             [limit] {
                                 // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an
                                 // error instead of killing the process. The session can then
                                 // report the failure, and the child exits with 1.
                                 signal(SIGXFSZ, SIG_IGN);
                                 struct rlimit r = {limit, limit};
                                 setrlimit(RLIMIT_FSIZE, &r);
                             });
        EXPECT_EQ(status, 1) << "the failure must be reported";
        EXPECT_EQ(readAll(sc.path), before);
        EXPECT_FALSE(pathExists(sc.path + ".mpqtmp"));
    }
}

}  // namespace
}  // namespace mpq
