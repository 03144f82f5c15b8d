#pragma once
// What the archive-step tests share: a log that keeps every append as it came, and a
// scratch working folder (from the shared test support) that the steps' relative paths
// land in.

#include <windows.h>

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/tests/recorder/recorder_client.h"
#include "testing/file_bytes.h"
#include "testing/temp_folder.h"
#include "toolkit/files.h"
#include "toolkit/wide_text.h"

namespace test_support {

// Keeps every append, and how many calls the recording library had seen by then, so
// a test can tell which came first.
class RecordingLog : public ActivityLog {
  public:
    void append(const Text& text) override {
        appends.push_back(text);
        callsBefore_.push_back(test_support::recordedCalls().size());
    }
    Text whole() const {
        Text all;
        for (const Text& text : appends) all += text;
        return all;
    }
    // The library's calls and the appends ("log: " and the text) in the order they came.
    std::vector<std::string> timeline() const {
        const std::vector<std::string> calls = test_support::recordedCalls();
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

using Calls = std::vector<std::string>;

// The results the step lines end with, spelled out rather than taken from the code
// under test.
inline const char* const kOk = "->>成功!\r\n";
inline const char* const kFailed = "->>失败!\r\n";

inline NameList nameList(std::initializer_list<const char*> names) {
    NameList list;
    for (const char* name : names) list.append(name);
    return list;
}

}  // namespace test_support
