#pragma once
// A test's own folder under the system's temporary folder, removed with everything in it
// when the test is done.

#include <windows.h>

#include <string>

#include "toolkit/text.h"

namespace test_support {

// Removes a folder and everything in it by the W calls, so that entries whose names the
// system's code page cannot spell go with it; read-only files too.
inline void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                removeTree(path);
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(path.c_str());
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// The same for a folder named in the system's code page.
inline void removeTree(const std::string& folder) {
    const int count =
        MultiByteToWideChar(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0);
    if (count <= 0) return;
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, folder.data(), static_cast<int>(folder.size()), &wide[0], count);
    removeTree(wide);
}

// A fresh, empty folder "tp-<name>-<process>-<serial>" under the system's temporary
// folder; with `kWorking`, also the working folder for its lifetime, so relative paths
// land in it.
class TempFolder {
  public:
    static constexpr bool kWorking = true;

    explicit TempFolder(const char* name = "scratch", bool working = false) {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        static int serial = 0;
        path_ = joinTexts(temp, "tp-", name, "-", std::to_string(GetCurrentProcessId()), "-",
                          std::to_string(++serial));
        removeTree(path_);
        CreateDirectoryA(path_.c_str(), nullptr);
        if (working) {
            char previous[MAX_PATH] = {};
            GetCurrentDirectoryA(MAX_PATH, previous);
            previous_ = previous;
            SetCurrentDirectoryA(path_.c_str());
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
        removeTree(path_);  // also what a test named in any script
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

}  // namespace test_support
