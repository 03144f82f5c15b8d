// The few file operations the updater needs, with the durability guarantees it relies on.
//
// This is the only platform-specific part of mpq/: platform_file_posix.cpp and
// platform_file_win32.cpp implement it. Paths are FilePaths: bytes the system opens as they
// are, or on Windows UTF-16 for the wide functions. Every operation reports failure with a
// plain-words reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mpq/file_path.h"

namespace mpq {

class PlatformFile {
  public:
    enum class Mode {
        // Read and write an existing file. Others may read it meanwhile but not write it;
        // a file another process holds open without sharing fails to open.
        Update,
        // Create a new file that must not exist yet; nobody else may open it meanwhile.
        CreateNew,
        // Read an existing file; others may read and write it.
        Read,
    };

    static std::unique_ptr<PlatformFile> open(const FilePath& path, Mode mode, std::string* error);
    ~PlatformFile();
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    // Reads exactly `size` bytes at `offset`; a short read is a failure.
    bool readAt(uint64_t offset, void* data, size_t size, std::string* error);
    // Writes all `size` bytes at `offset` (a full disk is a failure).
    bool writeAt(uint64_t offset, const void* data, size_t size, std::string* error);
    // Everything written so far is on the disk when this returns true.
    bool flush(std::string* error);
    bool truncate(uint64_t size, std::string* error);
    bool size(uint64_t* size, std::string* error);
    // Releases the handle; further calls fail. Also done by the destructor.
    void close();

    const std::string& path() const { return path_; }

  private:
    PlatformFile(std::intptr_t handle, std::string path)
        : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_;
    std::string path_;
};

// The program has these in toolkit/ (safe_replace.h, pathExists); mpq/ includes only itself.
// Moves `from` to `to` as one step and makes the new name durable. With `overwrite` an existing
// `to` is replaced; without it an existing `to` makes this fail. Neither file may be open here
// on Windows.
bool replaceFile(const FilePath& from, const FilePath& to, bool overwrite, std::string* error);
// Best effort: used for clean-up, where there is nothing better to do on failure.
bool removeFile(const FilePath& path);
bool pathExists(const FilePath& path);

// For fault-injection tests: when a hook is set, it is called before every open, read, write,
// flush, truncate and rename with that word; returning true makes the operation fail as the
// system would. The hook may also end the process. An empty function removes it.
void setFaultHook(std::function<bool(const char* op)> hook);
// True when the hook asks `op` to fail (used by the implementations).
bool faultRequested(const char* op);

}  // namespace mpq
