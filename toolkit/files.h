#pragma once

#include <windows.h>

#include <initializer_list>

#include "toolkit/byte_buffer.h"
#include "toolkit/text.h"

// File and folder operations over the ANSI Win32 functions. Failures are results.

// Creates this one folder (never its parents). False when it exists already, its
// parent is missing, or the system refuses.
bool createFolder(const Text& path);

// Deletes the folder with everything in it except entries whose names begin with a
// dot. Never touches a drive root. A folder junction or symbolic link inside is
// removed as a link; what it points to is left alone. True when the folder is gone.
bool deleteFolderTree(const Text& path);

// pathExists of wide_paths.h for a path in the system's code page, read as the ANSI
// calls read it.
bool pathExists(const Text& path);

// Creates or truncates the file, shared with nobody while open, and writes every
// non-empty buffer in order. False when it cannot be opened or a write or close fails.
bool writeBufferList(const Text& path, std::initializer_list<const ByteBuffer*> buffers);

template <class... Buffers>
bool writeBytesToFile(const Text& path, const Buffers&... buffers) {
    return writeBufferList(path, {&buffers...});
}

// The state of one folder search: none, or one open system search.
class EntrySearch {
  public:
    EntrySearch() = default;
    EntrySearch(const EntrySearch&) = delete;
    EntrySearch& operator=(const EntrySearch&) = delete;
    ~EntrySearch() { close(); }

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    friend Text findEntry(const Text& pattern, DWORD filter, EntrySearch& search);
    friend void closeEntrySearch(EntrySearch& search);

    void close() {
        if (isOpen()) FindClose(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// With a pattern: starts a new search (closing any open one). With the empty pattern:
// goes on with the open search. Returns the bare name of the next entry whose
// attributes share a bit with the filter (read-only 1, hidden 2, system 4, directory
// 16, archive 32), or empty with the search closed when none is left.
Text findEntry(const Text& pattern, DWORD filter, EntrySearch& search);
void closeEntrySearch(EntrySearch& search);

// The folder holding the running executable, without a trailing backslash.
Text runFolder();
