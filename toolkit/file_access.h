#pragma once
// What stands between the program and a change to a file of the game folder, asked before
// anything is changed, so a command can say why it cannot go on instead of failing halfway.

#include <cstdint>
#include <optional>
#include <string>

enum class ReplaceAccess {
    kAllowed,   // a file the program may open for writing, held by nobody
    kMissing,   // nothing at the path
    kNotAFile,  // a folder stands at the path
    kHeldOpen,  // another program (the game) has it open
    kDenied,    // read-only, or the program lacks the rights
};

// Opens the file for reading and writing, sharing nothing, and closes it again at once.
ReplaceAccess replaceAccessOf(const std::wstring& path);

// True when a new file can be made in `folder`: one is created there and removed again.
bool folderAcceptsNewFiles(const std::wstring& folder);

// Bytes this program may still write on the volume holding `folder`; none when the
// system cannot tell.
std::optional<uint64_t> freeBytesFor(const std::wstring& folder);

// The size of the file at `path`; none when it cannot be read.
std::optional<uint64_t> fileSizeOf(const std::wstring& path);

// Whole megabytes for a player, rounded up: 1 byte short is "1 MB".
uint64_t wholeMegabytesUp(uint64_t bytes);
