// A theme as a folder: every file under it is a member named by its path relative to the
// folder, with backslashes between the levels and the letter case kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Longest member name the game opens (its path buffers hold 260 bytes with the end zero).
constexpr size_t kMaxMemberNameBytes = 259;

struct FolderFile {
    std::string name;       // the member name, e.g. "TerrainArt\\Ashenvale\\Ashen_Dirt.blp"
    std::string localPath;  // where the file is
    uint64_t size = 0;
};

// Every regular file under `dir`, sorted by member name. False with a one-line reason when
// the folder cannot be read, or a name could not be stored as a member the game addresses.
bool collectFolder(const std::string& dir, std::vector<FolderFile>* files, std::string* error);

// Empty when `name` is a member name the game can address; otherwise why not.
std::string unaddressableReason(const std::string& name);

// `name` in the folder `dir`, after the system's separator unless `dir` ends in a slash or
// a backslash already.
std::string joinLocal(const std::string& dir, const std::string& name);

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b);
bool isFolder(const std::string& path);
// Anything at the path, as stat sees it. The tools run natively too, so they keep this byte
// form beside the program's (toolkit/wide_paths.h, Windows only, a find-first-file search).
bool pathExists(const std::string& path);

}  // namespace tools
