#pragma once
// The library reports failures in words; callers of the DLL get a Win32 code,
// found by looking at the file the way the failed operation would have.

#include <windows.h>

#include "mpq/file_path.h"
#include "sfmpq/backend.h"

namespace sfmpq {

// Why `path` could not be opened with `access`: the system's own code when the
// file cannot even be opened so (missing, locked, denied), otherwise `fallback`.
inline ErrorCode probeFile(const mpq::FilePath& path, DWORD access, DWORD share,
                           ErrorCode fallback) {
    HANDLE h = path.isWide() ? CreateFileW(path.wide().c_str(), access, share, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                             : CreateFileA(path.bytes().c_str(), access, share, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ErrorCode code = GetLastError();
        return code != ERROR_SUCCESS ? code : fallback;
    }
    CloseHandle(h);
    return fallback;
}

}  // namespace sfmpq
