/*
 * Turns a folder on disk into a sorted list of archive members. collectFolder checks the root,
 * walk recurses through the entries listFolder reads and joins their names with backslashes, then
 * the list is sorted and names the game cannot address, or that collide when letter case is
 * ignored, are rejected. The remaining functions are small path helpers with a Windows and a POSIX
 * branch. Every failure stops at the first problem and leaves a one-line reason in *error.
 */
#include "tools/samples/theme_folder.h"

#include <algorithm>
#include <map>

#include "mpq/listfile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace tools {
namespace {

// Folders nested deeper than this are a link loop or a mistake, not a theme.
constexpr int kMaxDepth = 32;

struct Entry {
    std::string name;
    bool folder = false;
    uint64_t size = 0;
    // Set only for plain files; walk rejects anything else that is not a folder.
    bool regular = false;
};

bool listFolder(const std::string& dir, std::vector<Entry>* entries, std::string* error) {
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    // FindFirstFileA already returns the first entry, which is why the loop below is a do-while.
    HANDLE h = FindFirstFileA(joinLocal(dir, "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot read the folder " + dir;
        return false;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        Entry e;
        e.name = name;
        e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // On Windows anything that is neither a folder nor a device counts as a regular file.
        e.regular = !e.folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
        // The size arrives as two 32-bit halves.
        e.size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        entries->push_back(e);
    } while (FindNextFileA(h, &found));
    FindClose(h);
#else
    DIR* d = opendir(dir.c_str());
    if (!d) {
        *error = "cannot read the folder " + dir;
        return false;
    }
    while (const dirent* de = readdir(d)) {
        const std::string name = de->d_name;
        if (name == "." || name == "..") continue;
        Entry e;
        e.name = name;
        struct stat st;
        // A link to a file counts as that file; a link to a folder is followed too, and the
        // depth limit stops a loop.
        if (stat(joinLocal(dir, name).c_str(), &st) != 0) {
            // The directory handle is closed before this early return as well.
            closedir(d);
            *error = joinLocal(dir, name) + ": cannot be read (a broken link?)";
            return false;
        }
        e.folder = S_ISDIR(st.st_mode);
        e.regular = S_ISREG(st.st_mode);
        e.size = uint64_t(st.st_size);
        entries->push_back(e);
    }
    closedir(d);
#endif
    return true;
}

bool walk(const std::string& dir, const std::string& prefix, int depth,
          std::vector<FolderFile>* files, std::string* error) {
    // The root is depth 0, so depths 0 to 32 are walked and a 33rd level fails.
    if (depth > kMaxDepth) {
        *error = dir + ": folders nested too deep (a link loop?)";
        return false;
    }
    std::vector<Entry> entries;
    if (!listFolder(dir, &entries, error)) return false;
    for (const Entry& e : entries) {
        const std::string local = joinLocal(dir, e.name);
        // A backslash inside one level would read as a level of its own in the archive.
        if (e.name.find('\\') != std::string::npos) {
            *error = local + ": a file or folder name may not hold a backslash";
            return false;
        }
        // "TerrainArt" and "Ashen_Dirt.blp" become "TerrainArt\Ashen_Dirt.blp"; the local path
        // keeps the system's separator.
        const std::string name = prefix.empty() ? e.name : prefix + "\\" + e.name;
        if (e.folder) {
            if (!walk(local, name, depth + 1, files, error)) return false;
            continue;
        }
        if (!e.regular) {
            *error = local + ": not a regular file";
            return false;
        }
        files->push_back({name, local, e.size});
    }
    return true;
}

}  // namespace

std::string unaddressableReason(const std::string& name) {
    // 259 bytes pass, 260 fail.
    if (name.size() > kMaxMemberNameBytes)
        return "its name is " + std::to_string(name.size()) +
               " bytes long, the game opens at most " + std::to_string(kMaxMemberNameBytes);
    for (unsigned char c : name) {
        // Control bytes and every byte above 0x7E fail, so names in UTF-8 beyond ASCII are
        // rejected too.
        if (c < 0x20 || c > 0x7E) return "its name is not plain ASCII";
        // The (listfile) separates names by it, so such a member could never be listed.
        if (c == ';') return "its name holds ';'";
    }
    return "";
}

bool collectFolder(const std::string& dir, std::vector<FolderFile>* files, std::string* error) {
    files->clear();
    if (!isFolder(dir)) {
        *error = dir + ": no such folder";
        return false;
    }
    if (!walk(dir, "", 0, files, error)) return false;
    // Byte order puts uppercase before lowercase; sorting first makes the error for a colliding
    // pair name the later of the two.
    std::sort(files->begin(), files->end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    std::map<std::string, const FolderFile*> seen;
    for (const FolderFile& f : *files) {
        const std::string why = unaddressableReason(f.name);
        if (!why.empty()) {
            *error = f.localPath + ": " + why;
            return false;
        }
        // The archive ignores letter case: two such files would be one member.
        auto [it, fresh] = seen.emplace(mpq::normalizedMemberName(f.name), &f);
        if (!fresh) {
            *error = f.localPath + ": the same member name as " + it->second->localPath +
                     " (letter case does not count)";
            return false;
        }
    }
    return true;
}

// Windows compares full paths ignoring case without resolving links; POSIX compares device and
// inode, so hard and symbolic links to one file match. A path of MAX_PATH bytes or more gives
// false.
bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    char fullA[MAX_PATH], fullB[MAX_PATH];
    const DWORD la = GetFullPathNameA(a.c_str(), MAX_PATH, fullA, nullptr);
    const DWORD lb = GetFullPathNameA(b.c_str(), MAX_PATH, fullB, nullptr);
    return la > 0 && la < MAX_PATH && lb > 0 && lb < MAX_PATH && lstrcmpiA(fullA, fullB) == 0;
#else
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#endif
}

std::string joinLocal(const std::string& dir, const std::string& name) {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
#else
    constexpr char kSeparator = '/';
#endif
    // An empty folder gives the name alone, and a folder ending in either slash gets no second
    // separator.
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + kSeparator + name;
}

bool isFolder(const std::string& path) {
#ifdef _WIN32
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

bool pathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0;
#endif
}

}  // namespace tools
