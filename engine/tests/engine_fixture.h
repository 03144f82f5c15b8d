#pragma once
// What the archive-step tests share: a log that keeps every append as it came, and a
// scratch working folder that the steps' relative paths land in.

#include <windows.h>

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/tests/recorder/recorder_client.h"
#include "toolkit/files.h"

namespace engine_test {

// Keeps every append, and how many calls the recording library had seen by then, so
// a test can tell which came first.
class RecordingLog : public ActivityLog {
  public:
    void append(const Text& text) override {
        appends.push_back(text);
        callsBefore_.push_back(recorder::calls().size());
    }
    Text whole() const {
        Text all;
        for (const Text& text : appends) all += text;
        return all;
    }
    // The library's calls and the appends ("log: " and the text) in the order they came.
    std::vector<std::string> timeline() const {
        const std::vector<std::string> calls = recorder::calls();
        std::vector<std::string> merged;
        size_t call = 0;
        for (size_t i = 0; i < appends.size(); ++i) {
            while (call < callsBefore_[i]) merged.push_back(calls[call++]);
            merged.push_back("log: " + appends[i]);
        }
        while (call < calls.size()) merged.push_back(calls[call++]);
        return merged;
    }

    std::vector<Text> appends;

  private:
    std::vector<size_t> callsBefore_;
};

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
        deleteFolderTree(path_);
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

inline NameList nameList(std::initializer_list<const char*> names) {
    NameList list;
    for (const char* name : names) list.append(name);
    return list;
}

}  // namespace engine_test
