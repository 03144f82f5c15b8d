#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "backup/copy_display.h"
#include "toolkit/text.h"

// One copy with progress: the caption over the bar while it runs, the two paths, and
// the outcome box's texts and title.
struct CopyJob {
    Text caption;
    std::wstring sourcePath;
    std::wstring destinationPath;  // replaced when it exists, unless keepExisting
    Text successText;
    Text failureText;
    Text title;
    // Where the copy is made and flushed before one move puts it at the destination, so
    // the destination is never a cut copy; empty: the destination path + ".partial".
    std::wstring partialPath;
    // An existing destination fails the job instead of being replaced.
    bool keepExisting = false;
};

// Shows the label with the caption and the bar, copies (copyIntoPlace), shows the
// outcome box (no icon, the job's title), then hides label and bar. A copy that cannot
// be made (diagnoseCopy) is not begun; a failed one's box says why under the failure
// text. True when the copy succeeded.
bool runCopyJob(CopyDisplay& display, const CopyJob& job);

// Copies the source to `partialPath` with copyWithProgress, replacing a leftover there,
// then puts it in place with commitPartialFile (toolkit/safe_replace.h): flushed to disk,
// moved over the destination in one write-through step. An existing destination must be
// writable and not held open by anyone, or is refused (`keepExisting`: any existing
// destination is refused). On failure the destination is
// as it was, nothing is left at `partialPath`, and the system's last error is the
// failed step's.
bool copyIntoPlace(CopyDisplay& display, const std::wstring& sourcePath,
                   const std::wstring& partialPath, const std::wstring& destinationPath,
                   bool keepExisting);

// One copy call, overwriting, with onCopyProgress moving the display's bar: the bound
// CopyFileExA when the system's code page spells both paths, else the system's own
// CopyFileExW with the same arguments. True exactly when the copy function reports
// success.
bool copyWithProgress(CopyDisplay& display, const std::wstring& sourcePath,
                      const std::wstring& destinationPath);

// The progress routine: writes the whole percentage of bytes copied so far to the bar
// of the display whose copy is running, and always lets the copy go on.
DWORD CALLBACK onCopyProgress(LARGE_INTEGER totalFileSize, LARGE_INTEGER totalBytesTransferred,
                              LARGE_INTEGER streamSize, LARGE_INTEGER streamBytesTransferred,
                              DWORD streamNumber, DWORD callbackReason, HANDLE sourceFile,
                              HANDLE destinationFile, LPVOID context);

// The whole number of x for the bar: NaN gives 0; a fraction within 1e-12 of the next
// integer rounds up (so 28.999999999999996 shows as 29), any other fraction is cut off.
// The low 32 bits of the 64-bit result. Infinities and values beyond 64 bits give 0.
int32_t toWholeNumber(double x);

// The copy function copyWithProgress calls: the bound CopyFileExA. Wine's copy never
// reports progress, so the tests put a stand-in here that reports like Windows.
using CopyFileExFunction = BOOL (*)(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress,
                                    LPVOID context, LPBOOL cancel, DWORD copyFlags);
extern CopyFileExFunction copyFileExBinding;

// The copy function for paths the code page cannot spell: kernel32's CopyFileExW.
using CopyFileExWideFunction = BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress,
                                             LPVOID context, LPBOOL cancel, DWORD copyFlags);
extern CopyFileExWideFunction copyFileExWideBinding;
