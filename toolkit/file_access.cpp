#include "toolkit/file_access.h"

#include <windows.h>

ReplaceAccess replaceAccessOf(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH
                   ? ReplaceAccess::kMissing
                   : ReplaceAccess::kDenied;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReplaceAccess::kNotAFile;
    if (attributes & FILE_ATTRIBUTE_READONLY) return ReplaceAccess::kDenied;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return ReplaceAccess::kHeldOpen;
        if (error == ERROR_FILE_NOT_FOUND) return ReplaceAccess::kMissing;
        return ReplaceAccess::kDenied;
    }
    CloseHandle(file);
    return ReplaceAccess::kAllowed;
}

bool folderAcceptsNewFiles(const std::wstring& folder) {
    // A name no one else uses; the system removes the file as the handle closes, so even a
    // kill right here leaves at most this small empty file.
    const std::wstring probe = folder + L"\\~tp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount()) + L".tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileW(probe.c_str());  // in case the system kept it
    return true;
}

std::optional<uint64_t> freeBytesFor(const std::wstring& folder) {
    ULARGE_INTEGER available{};
    // The folder itself, with a trailing backslash as the call asks for a directory.
    std::wstring directory = folder;
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    if (!GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

std::optional<uint64_t> fileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint64_t wholeMegabytesUp(uint64_t bytes) {
    constexpr uint64_t kMegabyte = 1024 * 1024;
    return bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0);
}
