#pragma once
// The test side of the recording SFmpq.dll beside the test executable: its controls
// are reached by name, the way the program reaches the real exports.

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/files.h"

namespace test_support {

// Holds the stand-in loaded only while a control is called, so the binding under
// test alone decides when the library leaves the process.
class RecorderControls {
  public:
    RecorderControls() : module_(LoadLibraryA(joinTexts(runFolder(), "\\SFmpq.dll").c_str())) {}
    RecorderControls(const RecorderControls&) = delete;
    RecorderControls& operator=(const RecorderControls&) = delete;
    ~RecorderControls() {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    template <class Function>
    Function get(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

inline void resetRecorder() { RecorderControls().get<void(WINAPI*)()>("RecorderReset")(); }

// The `call`-th call (from 1, since the last reset) of `exportName` returns `result`.
inline void setRecordedResult(const char* exportName, DWORD call, DWORD result) {
    RecorderControls().get<void(WINAPI*)(LPCSTR, DWORD, DWORD)>("RecorderSetResult")(exportName,
                                                                                     call, result);
}

// Every call since the last reset, one "Name(arguments) = result" each.
// None when the SFmpq.dll beside the test is the real one.
inline std::vector<std::string> recordedCalls() {
    std::vector<std::string> lines;
    RecorderControls controls;
    auto recorded = controls.get<LPCSTR(WINAPI*)()>("RecorderCalls");
    if (recorded == nullptr) return lines;
    const std::string all = recorded();
    size_t start = 0;
    for (size_t end = all.find('\n'); end != std::string::npos; end = all.find('\n', start)) {
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace test_support
