#pragma once
// A whole file's bytes for a test to read or write, by its path in the system's code page
// or in UTF-16 (for names the code page cannot spell). Reads share the file with a
// writer, so a test may look at what a running program is writing.

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The whole of an opened file (closed afterwards), or `missing` when it did not open.
inline std::string readOpened(HANDLE file, const std::string& missing) {
    if (file == INVALID_HANDLE_VALUE) return missing;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Writes all of `bytes` to an opened file and closes it.
inline bool writeOpened(HANDLE file, const void* bytes, size_t size) {
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        size == 0 ||
        (WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size);
    return CloseHandle(file) && ok;
}

// The file's bytes, or `missing` when it cannot be opened.
inline std::string readFile(const std::string& path, const std::string& missing = "") {
    return readOpened(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr),
                      missing);
}
inline std::string readFile(const std::wstring& path, const std::string& missing = "") {
    return readOpened(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr),
                      missing);
}

// Replaces the file with `bytes`; false when it cannot be written whole.
inline bool writeFile(const std::string& path, const std::string& bytes) {
    return writeOpened(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        bytes.data(), bytes.size());
}
inline bool writeFile(const std::wstring& path, const std::string& bytes) {
    return writeOpened(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        bytes.data(), bytes.size());
}
inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeOpened(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
        bytes.data(), bytes.size());
}

// Puts a file back as it was when the test ends: its bytes, or no file when there was none.
// For files outside the test's own folders, such as the settings beside the test.
class KeptFile {
  public:
    explicit KeptFile(std::wstring path)
        : path_(std::move(path)),
          there_(GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES),
          bytes_(readFile(path_)) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile() {
        if (there_) {
            writeFile(path_, bytes_);
        } else {
            DeleteFileW(path_.c_str());
        }
    }

  private:
    std::wstring path_;
    bool there_;
    std::string bytes_;
};

// The bytes as the sample data maker hands them out, to compare with what it made.
inline std::vector<uint8_t> asBytes(const std::string& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace test_support
