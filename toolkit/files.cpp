#include "toolkit/files.h"

#include <cstring>

#include "toolkit/folder_tree.h"
#include "toolkit/paths.h"
#include "toolkit/wide_paths.h"

namespace {

class Win32FolderSystem : public FolderSystem {
  public:
    std::vector<FolderEntry> list(const Text& pattern) override {
        std::vector<FolderEntry> entries;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return entries;
        do {
            entries.push_back(
                {makeText(found.cFileName, std::strlen(found.cFileName)), found.dwFileAttributes});
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return entries;
    }
    uint32_t attributes(const Text& path) override { return GetFileAttributesA(path.c_str()); }
    bool removeFolder(const Text& path) override { return RemoveDirectoryA(path.c_str()) != 0; }
    bool deleteFile(const Text& path) override { return DeleteFileA(path.c_str()) != 0; }
};

}  // namespace

bool createFolder(const Text& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool deleteFolderTree(const Text& path) {
    Win32FolderSystem system;
    return deleteFolderTreeOn(path, system);
}

bool pathExists(const Text& path) { return pathExists(wideFromSystemText(path)); }

bool writeBufferList(const Text& path, std::initializer_list<const ByteBuffer*> buffers) {
    if (path.empty()) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    for (const ByteBuffer* buffer : buffers) {
        const unsigned char* next = buffer->data();
        DWORD left = buffer->length() > 0 ? static_cast<DWORD>(buffer->length()) : 0;
        while (written && left > 0) {
            DWORD done = 0;
            written = WriteFile(file, next, left, &done, nullptr) != 0 && done > 0;
            next += done;
            left -= done;
        }
    }
    bool closed = CloseHandle(file) != 0;
    return written && closed;
}

Text findEntry(const Text& pattern, DWORD filter, EntrySearch& search) {
    WIN32_FIND_DATAA found;
    if (!pattern.empty()) {
        search.close();
        search.handle_ = FindFirstFileA(pattern.c_str(), &found);
        if (!search.isOpen()) return Text();
    } else {
        if (!search.isOpen()) return Text();
        if (!FindNextFileA(search.handle_, &found)) {
            search.close();
            return Text();
        }
    }
    constexpr DWORD kKnownBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;
    const DWORD wanted = filter & kKnownBits;
    for (;;) {
        // Windows reports FILE_ATTRIBUTE_NORMAL exactly when an entry has no other bits.
        DWORD attributes = found.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
        bool qualifies = wanted != 0 ? (attributes & wanted) != 0 : attributes == 0;
        if (qualifies) return makeText(found.cFileName, std::strlen(found.cFileName));
        if (!FindNextFileA(search.handle_, &found)) {
            search.close();
            return Text();
        }
    }
}

void closeEntrySearch(EntrySearch& search) { search.close(); }

Text runFolder() {
    // The ANSI path can exceed MAX_PATH on long-path systems; grow until it fits.
    for (DWORD size = MAX_PATH;; size *= 2) {
        Text path(size, '\0');
        DWORD length = GetModuleFileNameA(nullptr, &path[0], size);
        if (length == 0) return Text();
        if (length < size || size >= 32768) {
            path.resize(length < size ? length : size);
            return folderOfPath(path, [](unsigned char byte) { return IsDBCSLeadByte(byte) != 0; });
        }
    }
}
