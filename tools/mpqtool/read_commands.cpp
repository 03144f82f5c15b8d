// The reading commands of mpqtool: list, extract, extract-all, verify.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "mpq/file_reader.h"
#include "tools/mpqtool/commands.h"
#include "tools/mpqtool/inspect.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace tools {
namespace {

// Opens the archive at `path`. On failure it prints the path with the opener's error text and
// returns null, so each command only has to return 1.
std::unique_ptr<mpq::Archive> openArchive(const std::string& path) {
    std::string error;
    std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(path, &error);
    if (!archive) std::fprintf(stderr, "mpqtool: %s: %s\n", path.c_str(), error.c_str());
    return archive;
}

// Writes `bytes` to `path` in binary mode. A short fwrite or a failing fclose counts as a failure,
// and then the partly written file is removed so no truncated output is left behind. On any
// failure the reason goes to stderr and the result is false.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "mpqtool: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked on its own because buffered data is only flushed at close, so a write
    // error can first show up here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "mpqtool: cannot write %s\n", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Creates one folder level only, with no parents. A folder that already exists counts as success
// through EEXIST, so calling this again for a shared path such as "out/deep" is harmless.
bool makeFolder(const std::string& path) {
#ifdef _WIN32
    const int rc = _mkdir(path.c_str());
#else
    const int rc = mkdir(path.c_str(), 0777);
#endif
    return rc == 0 || errno == EEXIST;
}

// A member name as a path under the output folder. Names that would leave it (absolute,
// a drive, "..") are refused: an archive must not write outside the folder it is given.
bool localPathFor(const std::string& folder, const std::string& name, std::string* path) {
    // These names are refused: empty ones, ones with a leading slash or backslash, and any name
    // with a colon anywhere. That last rule covers drive forms such as "c:\evil.txt".
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) {
        return false;
    }
#ifdef _WIN32
    const char sep = '\\';
#else
    const char sep = '/';
#endif
    std::string out = folder;
    std::string piece;
    // The loop runs one step past the end so the last piece is flushed, and it splits on both
    // separators. For example, "deep\er\a.txt" under "out" creates out/deep, then out/deep/er, and
    // gives out/deep/er/a.txt. An empty piece (a doubled or trailing separator), "." or ".."
    // refuses the whole name.
    for (size_t i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        if (!end && name[i] != '\\' && name[i] != '/') {
            piece += name[i];
            continue;
        }
        if (piece.empty() || piece == "." || piece == "..") return false;
        out += sep;
        out += piece;
        piece.clear();
        // Folders are created as each piece but the last is reached. A name refused at a later
        // piece, such as "a\..\b", can therefore leave out/a behind.
        if (!end && !makeFolder(out)) {
            std::fprintf(stderr, "mpqtool: cannot create folder %s\n", out.c_str());
            return false;
        }
    }
    *path = out;
    return true;
}

}  // namespace

// With two arguments the first must be "-l" and the long listing is printed. Otherwise args[0] is
// the archive, and its names are printed one per line in the order listNames gives.
int runList(const std::vector<std::string>& args) {
    if (args.size() == 2) {
        if (args[0] != "-l") {
            std::fprintf(stderr, "usage: mpqtool list [-l] ARCHIVE\n");
            return kUsageError;
        }
        return listLong(args[1]);
    }
    auto archive = openArchive(args[0]);
    if (!archive) return 1;
    for (const std::string& name : archive->listNames()) std::printf("%s\n", name.c_str());
    return 0;
}

// args holds the archive, the member name and the output path. The member name is passed to
// readFile exactly as typed.
int runExtract(const std::vector<std::string>& args) {
    auto archive = openArchive(args[0]);
    if (!archive) return 1;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!archive->readFile(args[1], &bytes, &error)) {
        std::fprintf(stderr, "mpqtool: cannot read %s: %s\n", args[1].c_str(), error.c_str());
        return 1;
    }
    return writeFile(args[2], bytes) ? 0 : 1;
}

// Keeps going past each failing member. A refused name, a read error and a write error each add
// one to `failures`, so the exit status is 1 if any member failed, even when the others were
// written.
int runExtractAll(const std::vector<std::string>& args) {
    auto archive = openArchive(args[0]);
    if (!archive) return 1;
    if (!makeFolder(args[1])) {
        std::fprintf(stderr, "mpqtool: cannot create folder %s\n", args[1].c_str());
        return 1;
    }
    int failures = 0;
    size_t written = 0;
    // One buffer is reused for every member.
    std::vector<uint8_t> bytes;
    for (const std::string& name : archive->listNames()) {
        std::string error;
        std::string path;
        if (!localPathFor(args[1], name, &path)) {
            std::fprintf(stderr, "mpqtool: %s: not a safe file name, skipped\n", name.c_str());
            ++failures;
            continue;
        }
        if (!archive->readFile(name, &bytes, &error)) {
            std::fprintf(stderr, "mpqtool: cannot read %s: %s\n", name.c_str(), error.c_str());
            ++failures;
            continue;
        }
        if (!writeFile(path, bytes)) {
            ++failures;
            continue;
        }
        ++written;
    }
    std::printf("%zu members extracted, %d failed\n", written, failures);
    return failures ? 1 : 0;
}

// First reads every named member in full and adds up its size. Then it tries each hash slot whose
// member has no known name, by block index. The exit status is 1 only for members that failed to
// read.
int runVerify(const std::vector<std::string>& args) {
    auto archive = openArchive(args[0]);
    if (!archive) return 1;
    size_t good = 0;
    size_t bad = 0;
    uint64_t bytesRead = 0;
    std::vector<uint8_t> bytes;
    for (const std::string& name : archive->listNames()) {
        std::string error;
        if (archive->readFile(name, &bytes, &error)) {
            ++good;
            bytesRead += bytes.size();
        } else {
            ++bad;
            std::fprintf(stderr, "mpqtool: %s: %s\n", name.c_str(), error.c_str());
        }
    }
    // Members the (listfile) does not name are read too where no name is needed: plain or
    // with the key their sector table gives. An encrypted member stored without one cannot
    // be checked without its name.
    size_t unnamedRead = 0;
    size_t unchecked = 0;
    for (uint32_t slot : archive->unnamedSlots()) {
        // An unnamed slot is known only by its hash entry, whose blockIndex selects the
        // block-table entry to open.
        const uint32_t index = archive->hashTable().entry(slot).blockIndex;
        const mpq::BlockEntry& block = archive->blockTable()[index];
        // An encrypted member that is either stored uncompressed or as a single unit has no sector
        // table to take a key from. It is counted as unchecked rather than failed.
        if (block.isEncrypted() && (!block.isCompressed() || block.isSingleUnit())) {
            ++unchecked;
            continue;
        }
        std::string error;
        // An empty name, since none is known. The reader opened this way must manage without one.
        auto reader = archive->openBlock(index, "", &error);
        if (reader && reader->readAll(&bytes)) {
            ++unnamedRead;
            bytesRead += bytes.size();
            continue;
        }
        ++bad;
        // Prints the reader's own error if the block opened, or the open error if it did not.
        std::fprintf(stderr, "mpqtool: member without a name in hash slot %u: %s\n", slot,
                     reader ? reader->error().c_str() : error.c_str());
    }
    std::printf("%zu members read (%llu bytes), %zu failed", good + unnamedRead,
                static_cast<unsigned long long>(bytesRead), bad);
    if (unnamedRead) std::printf(", %zu of them without a name", unnamedRead);
    if (unchecked) std::printf(", %zu encrypted without a name not checked", unchecked);
    std::printf("\n");
    // Unchecked members do not affect the exit status; only failed reads do.
    return bad ? 1 : 0;
}

}  // namespace tools
