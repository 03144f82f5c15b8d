#include "toolkit/safe_replace.h"

#include <windows.h>

namespace {

bool flushToDisk(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool flushed = false;
    if (file != INVALID_HANDLE_VALUE) {
        flushed = FlushFileBuffers(file) != 0;
        CloseHandle(file);
    }
    if (readOnly) SetFileAttributesW(path.c_str(), attributes);
    return flushed;
}

// An absent file, or one that may be written and that nobody holds open.
bool isFree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

std::wstring partialPathOf(const std::wstring& path) { return path + L".partial"; }

bool removeFileAt(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path.c_str()) != 0;
}

bool commitPartialFile(const std::wstring& partial, const std::wstring& destination,
                       ExistingFile existing) {
    const DWORD move =
        MOVEFILE_WRITE_THROUGH | (existing == ExistingFile::kKeep ? 0 : MOVEFILE_REPLACE_EXISTING);
    const bool placed = flushToDisk(partial) &&
                        (existing != ExistingFile::kReplaceWhenFree || isFree(destination)) &&
                        MoveFileExW(partial.c_str(), destination.c_str(), move) != 0;
    if (!placed) {
        // The reason the caller may report is the failed step's, not the clean-up's.
        const DWORD error = GetLastError();
        removeFileAt(partial);
        SetLastError(error);
    }
    return placed;
}
