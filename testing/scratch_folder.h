#pragma once
// A scratch working folder for a test, and whole-file reads and writes in it.

#include <windows.h>

#include "testing/wide_tree.h"
#include "toolkit/files.h"

namespace test_support {

// A fresh folder under the system's temporary folder, made the working folder for
// the test's lifetime, then removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        char previous[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        static int serial = 0;
        path_ = joinTexts(temp, "engine_tests_", std::to_string(GetCurrentProcessId()), "_",
                          std::to_string(++serial));
        CreateDirectoryA(path_.c_str(), nullptr);
        SetCurrentDirectoryA(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        SetCurrentDirectoryA(previous_.c_str());
        removeTreeWide(path_);  // also what a test named in any script
    }

    const Text& path() const { return path_; }
    Text file(const Text& relative) const { return joinTexts(path_, "\\", relative); }

  private:
    Text previous_;
    Text path_;
};

inline bool isFolder(const Text& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline Text fileText(const Text& path) {
    Text bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

inline bool writeText(const Text& path, const Text& bytes) {
    return writeBytesToFile(path, ByteBuffer(bytes.data(), byteLength(bytes)));
}

}  // namespace test_support
