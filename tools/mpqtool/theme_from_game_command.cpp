// mpqtool theme-from-game: the game's own files for every name of a theme, as a theme folder
// to start from. Each comes from the first of the game's archives that holds it, in the order
// the game looks them up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "mpq/listfile.h"
#include "tools/samples/make_samples.h"
#include "tools/mpqtool/commands.h"
#include "tools/samples/theme_folder.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tools {
namespace {

// The game's archives, in the order it looks a name up. The backup of the patch archive
// holds what the patch archive held before it was themed, so it stands in for it.
const char* const kLookupOrder[] = {"War3Patch.mpq", "War3xLocal.mpq", "War3x.mpq", "War3Local.mpq",
                                    "War3.mpq"};
const char* const kPatchBackup = "War3Patch.mpq.kelmo";

bool sameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The path of `name` in `folder`, whatever the letter case of the file there (installs and
// copies of the game spell them differently; Windows does not care, other systems do).
std::string findInFolder(const std::string& folder, const std::string& name) {
    const std::string exact = joinLocal(folder, name);
#ifndef _WIN32
    if (pathExists(exact)) return exact;
    DIR* d = opendir(folder.c_str());
    if (!d) return "";
    std::string found;
    while (const dirent* e = readdir(d))
        if (sameLetters(e->d_name, name)) {
            found = joinLocal(folder, e->d_name);
            break;
        }
    closedir(d);
    return found;
#else
    return pathExists(exact) ? exact : "";
#endif
}

std::string fullPath(const std::string& path) {
#ifdef _WIN32
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full) : path;
#else
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
#endif
}

// True when `dir` (which need not exist yet) is `folder` or lies inside it.
bool isInside(const std::string& dir, const std::string& folder) {
    std::string parent = dir, leaf;
    while (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
    const size_t cut = parent.find_last_of("/\\");
    leaf = cut == std::string::npos ? parent : parent.substr(cut + 1);
    parent = cut == std::string::npos ? "."
             : cut == 0               ? parent.substr(0, 1)
                                      : parent.substr(0, cut);
    const std::string whole = joinLocal(fullPath(parent), leaf);
    std::string base = fullPath(folder);
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
#ifdef _WIN32
    const bool prefix =
        whole.size() >= base.size() && sameLetters(whole.substr(0, base.size()), base);
#else
    const bool prefix = whole.compare(0, base.size(), base) == 0;
#endif
    return prefix &&
           (whole.size() == base.size() || whole[base.size()] == '/' || whole[base.size()] == '\\');
}

bool makeFolder(const std::string& path) {
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0;
#else
    return mkdir(path.c_str(), 0777) == 0;
#endif
}

bool removeFolder(const std::string& path) {
#ifdef _WIN32
    return _rmdir(path.c_str()) == 0;
#else
    return rmdir(path.c_str()) == 0;
#endif
}

bool folderIsEmpty(const std::string& path) {
    std::vector<FolderFile> files;
    std::string ignored;
    return collectFolder(path, &files, &ignored) && files.empty();
}

struct GameFile {
    std::string source;   // the theme's name for it
    std::string target;   // the name the game reads
    std::string archive;  // where it came from
    std::vector<uint8_t> bytes;
};

// Writes the files into a new folder `staging`, remembering every file and folder made so a
// failure can take them away again.
bool writeStaged(const std::string& staging, const std::vector<GameFile>& files,
                 std::vector<std::string>* made, std::string* error) {
    if (!makeFolder(staging)) {
        *error = "cannot create the folder " + staging;
        return false;
    }
    made->push_back(staging);
    std::set<std::string> folders;
    for (const GameFile& f : files) {
        std::string path = staging;
        for (size_t start = 0;;) {
            const size_t end = f.source.find('\\', start);
            path = joinLocal(path, f.source.substr(start, end - start));
            if (end == std::string::npos) break;
            if (folders.insert(path).second) {
                if (!makeFolder(path)) {
                    *error = "cannot create the folder " + path;
                    return false;
                }
                made->push_back(path);
            }
            start = end + 1;
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            *error = "cannot create " + path;
            return false;
        }
        made->push_back(path);
        bool ok = f.bytes.empty() ||
                  std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

void undo(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (std::remove(it->c_str()) != 0) removeFolder(*it);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "mpqtool: theme-from-game: %s\n", message.c_str());
    return 1;
}

}  // namespace

int runThemeFromGame(const Arguments& args) {
    const std::string& game = args[0];
    const std::string& dir = args[1];
    if (!isFolder(game)) return fail(game + ": no such folder");
    if (isInside(dir, game))
        return fail(dir + " lies in the game folder; the game's folder is never written to");
    if (pathExists(dir) && !(isFolder(dir) && folderIsEmpty(dir)))
        return fail(dir + " already exists and is not an empty folder");

    struct Opened {
        std::string name;
        std::unique_ptr<mpq::Archive> archive;
    };
    std::vector<Opened> archives;
    for (const char* name : kLookupOrder) {
        std::string path = findInFolder(game, name);
        std::string shown = name;
        if (!std::strcmp(name, kLookupOrder[0])) {
            const std::string backup = findInFolder(game, kPatchBackup);
            if (!backup.empty()) path = backup, shown = kPatchBackup;
        }
        if (path.empty()) continue;
        std::string why;
        std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(path, &why);
        if (!archive) return fail(path + ": " + why);
        archives.push_back({shown, std::move(archive)});
    }
    if (archives.empty())
        return fail(game + " holds none of the game's archives (War3.mpq, War3Patch.mpq, ...)");

    // Every name first, in memory: a name found nowhere fails the command before anything is
    // written.
    std::vector<GameFile> files;
    std::vector<std::string> missing;
    std::set<std::string> seen;
    for (const SampleEntry& e : replacementEntries()) {
        // The first target of a source names the game's file it replaces: for the console
        // tiles used twice, the Night Elf console's.
        if (!seen.insert(mpq::normalizedMemberName(e.source)).second) continue;
        GameFile f{e.source, e.target, "", {}};
        for (const Opened& a : archives) {
            if (!a.archive->hasFile(e.target)) continue;
            std::string why;
            if (!a.archive->readFile(e.target, &f.bytes, &why))
                return fail(a.name + ": " + e.target + ": " + why);
            f.archive = a.name;
            break;
        }
        if (f.archive.empty())
            missing.push_back(e.target);
        else
            files.push_back(std::move(f));
    }
    if (!missing.empty()) {
        for (const std::string& name : missing)
            std::fprintf(stderr, "mpqtool: theme-from-game: %s is in none of the archives\n",
                         name.c_str());
        return fail(std::to_string(missing.size()) + " of " +
                    std::to_string(missing.size() + files.size()) +
                    " names found nowhere; nothing was written");
    }

    // Written beside the folder and renamed into place, so the folder is whole or not there.
    std::string target = dir;
    while (target.size() > 1 && (target.back() == '/' || target.back() == '\\')) target.pop_back();
    const std::string staging = target + ".partial";
    std::vector<std::string> made;
    std::string error;
    if (pathExists(staging)) return fail(staging + " is in the way (left by an earlier run?)");
    if (!writeStaged(staging, files, &made, &error)) {
        undo(made);
        return fail(error);
    }
    if (isFolder(target)) removeFolder(target);
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        undo(made);
        return fail("cannot rename " + staging + " to " + target);
    }
    for (const GameFile& f : files) std::printf("%-20s %s\n", f.archive.c_str(), f.source.c_str());
    std::printf("%zu files from the game in %s\n", files.size(), target.c_str());
    return 0;
}

}  // namespace tools
