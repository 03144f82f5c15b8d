#pragma once
// A whole file's bytes for a test to compare, found by its UTF-16 path.

#include <windows.h>

#include <string>

namespace test_support {

// The file's bytes, or `missing` when it cannot be opened.
inline std::string fileBytes(const std::wstring& path, const std::string& missing = "<missing>") {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return missing;
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

}  // namespace test_support
