#pragma once
// Wine's CopyFileExA copies but never reports progress, and its folder browser has no
// field to type a folder into, so these stand-ins report and choose the way Windows
// does. The tests of the copy and of the commands over it install them.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backup/folder_browser.h"
#include "backup/progress_copy.h"
#include "testing/file_bytes.h"
#include "testing/temp_folder.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

namespace test_support {

// A test's ANSI path as the wide path the copy and the browser take.
inline std::wstring wide(const Text& path) { return wideFromSystemText(path); }

// The stand-in for CopyFileExA: copies for real, in chunks of `chunkBytes`, and reports
// as Windows does: a stream switch with nothing copied, then one report per chunk, the
// last with every byte copied. `failAfterBytes` >= 0 makes it stop there and fail,
// leaving what it wrote (read-only when `leftoverReadOnly`).
struct StandInCopy {
    int64_t chunkBytes = 64 * 1024;
    int64_t failAfterBytes = -1;
    bool leftoverReadOnly = false;

    // What the last call was given.
    LPPROGRESS_ROUTINE progress = nullptr;
    DWORD flags = 0;
    bool cancelWasFalse = false;
    bool contextWasZero = false;
    std::vector<DWORD> answers;
};
inline StandInCopy standIn;

inline DWORD report(LPPROGRESS_ROUTINE progress, LPVOID context, int64_t total, int64_t done,
                    DWORD reason) {
    LARGE_INTEGER totalBytes, doneBytes;
    totalBytes.QuadPart = total;
    doneBytes.QuadPart = done;
    return progress(totalBytes, doneBytes, totalBytes, doneBytes, 1, reason, nullptr, nullptr,
                    context);
}

inline BOOL reportingCopy(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID context,
                          LPBOOL cancel, DWORD flags) {
    standIn.progress = progress;
    standIn.flags = flags;
    standIn.cancelWasFalse = cancel != nullptr && *cancel == FALSE;
    standIn.contextWasZero = context != nullptr && *static_cast<int32_t*>(context) == 0;
    standIn.answers.clear();
    const Text bytes = readFile(from);
    const int64_t total = static_cast<int64_t>(bytes.size());
    if (GetFileAttributesA(from) == INVALID_FILE_ATTRIBUTES) return FALSE;
    standIn.answers.push_back(report(progress, context, total, 0, CALLBACK_STREAM_SWITCH));
    int64_t done = 0;
    Text written;
    while (done < total) {
        if (standIn.failAfterBytes >= 0 && done >= standIn.failAfterBytes) {
            writeFile(to, written);
            if (standIn.leftoverReadOnly) SetFileAttributesA(to, FILE_ATTRIBUTE_READONLY);
            return FALSE;
        }
        const int64_t chunk = std::min(standIn.chunkBytes, total - done);
        written.append(bytes, static_cast<size_t>(done), static_cast<size_t>(chunk));
        done += chunk;
        standIn.answers.push_back(report(progress, context, total, done, CALLBACK_CHUNK_FINISHED));
    }
    return writeFile(to, written) ? TRUE : FALSE;
}

// Installs the stand-in copy for one test; the bound CopyFileExA afterwards.
class WithReportingCopy {
  public:
    WithReportingCopy() {
        standIn = StandInCopy();
        copyFileExBinding = reportingCopy;
    }
    WithReportingCopy(const WithReportingCopy&) = delete;
    WithReportingCopy& operator=(const WithReportingCopy&) = delete;
    ~WithReportingCopy() { copyFileExBinding = real_; }

  private:
    CopyFileExFunction real_ = copyFileExBinding;
};

// The stand-in for SHBrowseForFolderW: "chooses" `chosen` (a path, or "" for cancel),
// or the computer's root, which has no file-system path. Keeps what it was given.
struct StandInBrowser {
    Text chosen;
    std::wstring chosenWide;  // instead of `chosen`, when not empty
    bool chooseComputer = false;
    int calls = 0;
    BROWSEINFOW given{};
    Text instruction;
    bool probeDisabled = false;
    HWND probe = nullptr;
};
inline StandInBrowser browser;

inline PIDLIST_ABSOLUTE WINAPI browserStandIn(LPBROWSEINFOW info) {
    ++browser.calls;
    browser.given = *info;
    browser.instruction = info->lpszTitle != nullptr ? textFromWide(info->lpszTitle) : "";
    browser.probeDisabled = browser.probe != nullptr && !IsWindowEnabled(browser.probe);
    if (browser.chooseComputer) {
        PIDLIST_ABSOLUTE computer = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
        return computer;
    }
    if (!browser.chosenWide.empty()) return ILCreateFromPathW(browser.chosenWide.c_str());
    if (browser.chosen.empty()) return nullptr;
    return ILCreateFromPathA(browser.chosen.c_str());
}

// Installs the folder browser stand-in, choosing `chosen`, for one test; the real
// browser afterwards.
class WithBrowserStandIn {
  public:
    explicit WithBrowserStandIn(const Text& chosen) {
        browser = StandInBrowser();
        browser.chosen = chosen;
        folderBrowserBinding = browserStandIn;
    }
    WithBrowserStandIn(const WithBrowserStandIn&) = delete;
    WithBrowserStandIn& operator=(const WithBrowserStandIn&) = delete;
    ~WithBrowserStandIn() { folderBrowserBinding = real_; }

  private:
    FolderBrowserFunction real_ = folderBrowserBinding;
};

inline Text bytesOf(size_t count) {
    Text bytes;
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

}  // namespace test_support
