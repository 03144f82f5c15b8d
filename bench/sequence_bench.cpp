// Update-sequence benchmark, built natively and as sequence_bench.exe: the patcher's archive
// update (open, store the 84 staged members under their target names, close, reopen,
// delete "(attributes)", compact, close) straight over our updater, on a fresh copy of the
// same archive each repetition. The same source on the same archive natively and under
// Wine shows what Wine itself adds to our file work.
//   sequence_bench SAMPLES [REPETITIONS]
// SAMPLES holds kelmo.mpq and War3Patch.mpq (mpqtool make-samples); it is only read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "bench/figures.h"
#include "contract/outside_libraries.h"
#include "engine/replacement_list.h"
#include "mpq/archive.h"
#include "mpq/update/update_session.h"

namespace {

using bench::median;

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
const char kSlash = '\\';
void makeFolder(const std::string& path) { _mkdir(path.c_str()); }
#else
const char kSlash = '/';
void makeFolder(const std::string& path) { mkdir(path.c_str(), 0777); }
#endif

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The copy reaches the disk before it is timed: the first flush of a sequence should write
// what the sequence changed, not a fresh copy of the whole archive.
bool copyWhole(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        ok = std::fwrite(buffer.data(), 1, n, out) == n && ok;
    }
    std::fclose(in);
    ok = std::fflush(out) == 0 && ok;
#ifdef _WIN32
    ok = _commit(_fileno(out)) == 0 && ok;
#else
    ok = fsync(fileno(out)) == 0 && ok;
#endif
    return std::fclose(out) == 0 && ok;
}

// A member name as a local file name: its folders flattened, so no folder levels are needed.
std::string stagedName(const std::string& member) {
    std::string name = member;
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

// The sequence itself, with its parts timed; false with the reason printed.
bool runSequence(const std::string& patch, const std::vector<std::string>& staged,
                 const std::vector<std::string>& targets, double* storeMs, double* compactMs) {
    std::string error;
    Clock::time_point start = Clock::now();
    std::unique_ptr<mpq::UpdateSession> session =
        mpq::UpdateSession::open(patch, contract::kOpenForUpdate, &error);
    if (!session) {
        std::printf("open: %s\n", error.c_str());
        return false;
    }
    for (size_t i = 0; i < staged.size(); ++i) {
        if (!session->addFile(staged[i], targets[i], contract::kAddFlags,
                              contract::kCompressionDeflate, contract::kDeflateLevel, &error)) {
            std::printf("store %s: %s\n", targets[i].c_str(), error.c_str());
            return false;
        }
    }
    if (!session->close(&error)) {
        std::printf("close: %s\n", error.c_str());
        return false;
    }
    *storeMs = msSince(start);
    start = Clock::now();
    session = mpq::UpdateSession::open(patch, contract::kOpenForUpdate, &error);
    if (!session) {
        std::printf("reopen: %s\n", error.c_str());
        return false;
    }
    session->deleteFile("(attributes)", 0, &error);
    if (!session->compact(&error) || !session->close(&error)) {
        std::printf("compact: %s\n", error.c_str());
        return false;
    }
    *compactMs = msSince(start);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: sequence_bench SAMPLES [REPETITIONS]\n");
        return 2;
    }
    const std::string samples = argv[1];
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string work = samples + kSlash + ".." + kSlash + "sequence-bench-work";
    makeFolder(work);

    // Stage the 84 members once, as the extraction would.
    std::string error;
    std::unique_ptr<mpq::Archive> kelmo =
        mpq::Archive::open(samples + kSlash + "kelmo.mpq", &error);
    if (!kelmo) {
        std::printf("kelmo.mpq: %s\n", error.c_str());
        return 1;
    }
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    std::vector<std::string> staged, targets;
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        std::vector<uint8_t> bytes;
        const std::string& source = list.sourceNames.entry(i);
        const std::string path = work + kSlash + stagedName(source);
        if (!kelmo->readFile(source, &bytes, &error) || !writeWhole(path, bytes)) {
            std::printf("staging %s failed: %s\n", source.c_str(), error.c_str());
            return 1;
        }
        staged.push_back(path);
        targets.push_back(list.targetNames.entry(i));
    }
    kelmo.reset();

    const std::string patch = work + kSlash + "War3Patch.mpq";
    std::vector<double> store[2], compact[2], whole[2];
    for (int rep = 0; rep < repetitions; ++rep) {
        if (!copyWhole(samples + kSlash + "War3Patch.mpq", patch)) {
            std::printf("cannot copy War3Patch.mpq into %s\n", work.c_str());
            return 1;
        }
        // A first and a second run on the same archive, as two clicks do.
        for (int run = 0; run < 2; ++run) {
            double s = 0, c = 0;
            if (!runSequence(patch, staged, targets, &s, &c)) return 1;
            store[run].push_back(s);
            compact[run].push_back(c);
            whole[run].push_back(s + c);
        }
    }
    for (const std::string& path : staged) std::remove(path.c_str());
    std::remove(patch.c_str());

#ifdef _WIN32
    const char* where = "Windows build";
#else
    const char* where = "native build";
#endif
    std::printf("update sequence, %s, medians of %d repetitions (ms)\n", where, repetitions);
    std::printf("%-7s %10s %14s %10s\n", "run", "store+close", "reopen+compact", "whole");
    for (int run = 0; run < 2; ++run) {
        std::printf("%-7s %10.0f %14.0f %10.0f\n", run == 0 ? "first" : "second",
                    median(store[run]), median(compact[run]), median(whole[run]));
    }
    // For scripts: the two wholes on one line.
    std::printf("whole-ms %.0f %.0f\n", median(whole[0]), median(whole[1]));
    return 0;
}
