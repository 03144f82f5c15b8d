// Update benchmark: the patcher's whole archive sequence on a generated archive of about
// 100 MB and 3000 members (open, store 84 files, close, reopen, delete "(attributes)",
// compact, close), with our updater, with StormLib doing the same, and a plain copy of the
// archive for scale; several repetitions, medians, ratios and our peak memory.
//   update_bench [ARCHIVE] [REPETITIONS]
// ARCHIVE is made with StormLib when it does not exist (read_bench makes the same kind).
#include <StormLib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contract/outside_libraries.h"
#include "mpq/archive.h"
#include "mpq/crypto.h"
#include "mpq/hash_table.h"
#include "mpq/update/update_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Also sizes the generated hash table, which is created with room for kMembers + 16 entries.
constexpr uint32_t kMembers = 3000;
constexpr int kStored = 84;
constexpr int kStoredAbsent = 6;  // of the 84 names, these are new to the archive

// 64-bit linear congruential generator; next returns bits 33 to 63 of the state, so values run
// from 0 to 2^31 - 1. Fixed seeds make the generated archive and the staged files the same on
// every run.
struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    }
};

// Text runs mixed with noise, deflating to roughly 70 % like game data.
std::vector<uint8_t> content(Rng& rng, size_t size) {
    // Each chunk is chosen by a coin flip: either 64 to 255 random bytes, or the 51 characters of
    // the text. The text is exactly 51 characters including its trailing space, so text[k] never
    // reaches the terminating zero. The last chunk is cut short by the min to fit the requested
    // size.
    std::vector<uint8_t> out(size);
    static const char text[] = "ReplaceableTextures\\TerrainArt\\Ashenvale_Grass.blp ";
    for (size_t i = 0; i < out.size();) {
        const bool noise = rng.next() % 2 == 0;
        const size_t n = std::min<size_t>(out.size() - i, noise ? 64 + rng.next() % 192 : 51);
        for (size_t k = 0; k < n; ++k, ++i) out[i] = noise ? uint8_t(rng.next()) : uint8_t(text[k]);
    }
    return out;
}

// Spreads members over 37 folders; for example, 70 gives "bench\folder33\member70.dat".
std::string memberName(uint32_t i) {
    return "bench\\folder" + std::to_string(i % 37) + "\\member" + std::to_string(i) + ".dat";
}

// Any existing file at the path is removed first, so a damaged or partial archive is rebuilt from
// scratch.
bool generate(const std::string& path) {
    std::remove(path.c_str());
    HANDLE mpq = nullptr;
    if (!SFileCreateArchive(path.c_str(), MPQ_CREATE_LISTFILE | MPQ_CREATE_ATTRIBUTES,
                            kMembers + 16, &mpq))
        return false;
    Rng rng{12345};
    for (uint32_t i = 0; i < kMembers; ++i) {
        // logSize lies in [6, 18.6), so members range from 64 bytes to about 397 KB, evenly spread
        // on a logarithmic scale.
        const double logSize = 6 + (rng.next() % 10000) / 10000.0 * 12.6;
        const std::vector<uint8_t> data = content(rng, size_t(std::pow(2.0, logSize)));
        DWORD flags = MPQ_FILE_COMPRESS | MPQ_FILE_REPLACEEXISTING;
        // Every fourth member, starting with member 0, is encrypted with a key adjusted to its
        // position.
        if (i % 4 == 0) flags |= MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY;
        HANDLE file = nullptr;
        // On any failure, whether in creating, writing or finishing a member, the archive is
        // closed and generation reports false.
        if (!SFileCreateFile(mpq, memberName(i).c_str(), 0, DWORD(data.size()), 0, flags, &file) ||
            !SFileWriteFile(file, data.data(), DWORD(data.size()), MPQ_COMPRESSION_ZLIB) ||
            !SFileFinishFile(file)) {
            SFileCloseArchive(mpq);
            return false;
        }
    }
    return SFileCloseArchive(mpq);
}

// With durable set, the copy is fsynced before closing, so the timing includes getting the data
// onto the disk.
bool copyFile(const std::string& from, const std::string& to, bool durable) {
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out) return false;
    std::vector<char> buf(1 << 20);
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        ok = ok && std::fwrite(buf.data(), 1, n, out) == n;
    std::fclose(in);
    ok = std::fflush(out) == 0 && ok;
    if (durable) ok = fsync(fileno(out)) == 0 && ok;
    return std::fclose(out) == 0 && ok;
}

// Parallel lists: the local file locals[i] is stored under the archive name targets[i].
struct Job {
    std::vector<std::string> locals, targets;
};

// Seconds of the two sessions of the last in-process run (store; delete and compact).
double storePhase = 0, compactPhase = 0;

// Runs two sessions: the first stores every file and closes; the second reopens, deletes
// "(attributes)", compacts and closes. Each failure prints the error and returns false through the
// comma operator.
bool runOurs(const std::string& path, const Job& job) {
    std::string error;
    const auto t0 = Clock::now();
    auto s = mpq::UpdateSession::open(path, contract::kOpenForUpdate, &error);
    if (!s) return std::fprintf(stderr, "ours: %s\n", error.c_str()), false;
    for (size_t i = 0; i < job.locals.size(); ++i)
        if (!s->addFile(job.locals[i], job.targets[i], contract::kAddFlags,
                        contract::kCompressionDeflate, contract::kDeflateLevel, &error))
            return std::fprintf(stderr, "ours: %s\n", error.c_str()), false;
    if (!s->close(&error)) return std::fprintf(stderr, "ours: %s\n", error.c_str()), false;
    const auto t1 = Clock::now();
    s = mpq::UpdateSession::open(path, contract::kOpenForUpdate, &error);
    if (!s || !s->deleteFile("(attributes)", 0, &error) || !s->compact(&error) || !s->close(&error))
        return std::fprintf(stderr, "ours: %s\n", error.c_str()), false;
    // The phase times are set only after the whole run succeeds. Values written inside a forked
    // child never reach the parent process, so main needs a separate in-process run to report
    // them.
    storePhase = std::chrono::duration<double>(t1 - t0).count();
    compactPhase = std::chrono::duration<double>(Clock::now() - t1).count();
    return true;
}

// StormLib will not delete its (attributes) through its API, so its hash entry is marked
// deleted directly in the file, as the patcher's deletion would.
bool markDeleted(const std::string& path, const std::string& name) {
    // Reads the hash table through our reader and copies every entry. It then marks the named
    // entry's block index as deleted, re-encodes the table and writes it back over the table's old
    // position in the file.
    std::string error;
    auto a = mpq::Archive::open(path, &error);
    if (!a) return false;
    const int64_t slot = a->findEntry(name);
    if (slot < 0) return false;
    std::vector<mpq::HashEntry> entries(a->hashTable().count());
    for (uint32_t i = 0; i < entries.size(); ++i) entries[i] = a->hashTable().entry(i);
    entries[size_t(slot)].blockIndex = mpq::kHashEntryDeleted;
    const std::vector<uint8_t> bytes = mpq::HashTable::encode(entries);
    const uint64_t pos = a->hashTableFilePos();
    // Our reader is released before the file is reopened for writing, so the two never hold the
    // file at the same time.
    a.reset();
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    bool ok = std::fseek(f, long(pos), SEEK_SET) == 0 &&
              std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The same sequence through StormLib: add each file compressed, encrypted with an adjusted key and
// replacing any existing member, with zlib for every sector. Then close, mark "(attributes)"
// deleted, reopen and compact.
bool runStorm(const std::string& path, const Job& job) {
    HANDLE mpq = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, 0, &mpq)) return false;
    for (size_t i = 0; i < job.locals.size(); ++i)
        if (!SFileAddFileEx(mpq, job.locals[i].c_str(), job.targets[i].c_str(),
                            MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY |
                                MPQ_FILE_REPLACEEXISTING,
                            MPQ_COMPRESSION_ZLIB, MPQ_COMPRESSION_NEXT_SAME))
            return std::fprintf(stderr, "StormLib add: error %d\n", GetLastError()), false;
    if (!SFileCloseArchive(mpq)) return false;
    if (!markDeleted(path, "(attributes)")) return std::fprintf(stderr, "mark failed\n"), false;
    if (!SFileOpenArchive(path.c_str(), 0, 0, &mpq)) return false;
    if (!SFileCompactArchive(mpq, nullptr, false))
        return std::fprintf(stderr, "StormLib compact: error %d\n", GetLastError()), false;
    return SFileCloseArchive(mpq);
}

// Sorts a copy and takes the upper middle element; for example, {3, 1, 2, 4} sorts to 1 2 3 4, and
// index 2 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `work` in a child, so that its peak memory is its own; returns seconds, or < 0.
double timedChild(const std::function<bool()>& work, long* maxRssKb) {
    // Flushes every stdio stream first, so output still buffered in the parent is not written a
    // second time by the child.
    std::fflush(nullptr);
    const auto t0 = Clock::now();
    pid_t child = fork();
    // _exit skips exit handlers and stdio flushing in the child, leaving the parent's streams
    // untouched.
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage = {};
    // wait4 returns the child's resource usage; ru_maxrss is its peak resident size.
    wait4(child, &status, 0, &usage);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (maxRssKb) *maxRssKb = usage.ru_maxrss;
    // A nonzero exit status or death by a signal gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pristine = argc > 1 ? argv[1] : "update_bench.mpq";
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string error;
    // Opening serves only as a test; if the archive cannot be read for any reason, it is generated
    // again.
    if (!mpq::Archive::open(pristine, &error)) {
        std::printf("generating %s with StormLib ...\n", pristine.c_str());
        if (!generate(pristine)) return std::fprintf(stderr, "cannot generate\n"), 1;
    }
    // The 84 files: BLP-sized, most replacing members, a few new.
    const std::string work = pristine + ".work";
    const std::string folder = pristine + ".files";
    // The folder name is wrapped in single quotes so the shell takes it as one word.
    std::string mk = "mkdir -p '" + folder + "'";
    if (std::system(mk.c_str()) != 0) return 1;
    Job job;
    Rng rng{777};
    for (int i = 0; i < kStored; ++i) {
        const std::string local = folder + "/file" + std::to_string(i) + ".blp";
        // Each staged file is between 20000 and 169999 bytes.
        std::vector<uint8_t> data = content(rng, 20000 + rng.next() % 150000);
        FILE* f = std::fopen(local.c_str(), "wb");
        if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) return 1;
        std::fclose(f);
        job.locals.push_back(local);
        // The first 78 files target members 0, 35, up to 2695, all of which exist among the 3000
        // members. The last 6 files get new names.
        job.targets.push_back(i < kStored - kStoredAbsent
                                  ? memberName(uint32_t(i * 35))
                                  : "Textures\\new" + std::to_string(i) + ".blp");
    }

    std::vector<double> ours, storm, copy, durableCopy;
    long peakKb = 0, idleKb = 0;
    // A child that does nothing gives the baseline peak memory of a forked copy of this process.
    timedChild([] { return true; }, &idleKb);
    for (int r = 0; r < repetitions; ++r) {
        long kb = 0;
        // Each timed run starts from a fresh copy of the pristine archive, so neither run sees
        // changes left behind by the other.
        if (!copyFile(pristine, work, false)) return 1;
        const double o = timedChild([&] { return runOurs(work, job); }, &kb);
        if (o < 0) return std::fprintf(stderr, "our run failed\n"), 1;
        ours.push_back(o);
        peakKb = std::max(peakKb, kb);
        if (!copyFile(pristine, work, false)) return 1;
        const double s = timedChild([&] { return runStorm(work, job); }, nullptr);
        if (s < 0) return std::fprintf(stderr, "StormLib's run failed\n"), 1;
        storm.push_back(s);
        // The plain copy and the flushed copy are timed in this process, as scales for comparison.
        auto t0 = Clock::now();
        if (!copyFile(pristine, work, false)) return 1;
        copy.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        if (!copyFile(pristine, work, true)) return 1;
        durableCopy.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // Where our time goes, from one more run in this process.
    if (!copyFile(pristine, work, false) || !runOurs(work, job)) return 1;
    std::remove(work.c_str());

    FILE* f = std::fopen(pristine.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    // Archive size in MiB, measured from the end position of the pristine file.
    const double mb = double(std::ftell(f)) / (1 << 20);
    std::fclose(f);
    const double o = median(ours), s = median(storm), c = median(copy), d = median(durableCopy);
    std::printf("update_bench: %.1f MB archive, %d files stored, %d runs\n", mb, kStored,
                repetitions);
    std::printf("  ours              median %.3f s  (flushes to disk at close and compaction)\n",
                o);
    std::printf("  StormLib          median %.3f s  (no flushes)\n", s);
    std::printf("  plain copy        median %.3f s\n", c);
    std::printf("  copy + flush      median %.3f s\n", d);
    // Ratios above 1 mean our updater took longer.
    std::printf("  ratio ours/StormLib %.2f, ours/copy %.2f, ours/(copy + flush) %.2f\n", o / s,
                o / c, o / d);
    std::printf("  ours by session: store 84 files %.3f s, delete and compact %.3f s\n", storePhase,
                compactPhase);
    std::printf("  our peak memory %.1f MB (an idle child: %.1f MB)\n", peakKb / 1024.0,
                idleKb / 1024.0);
    return 0;
}
