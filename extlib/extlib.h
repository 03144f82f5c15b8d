#pragma once
// The fifteen outside functions the program calls. Each is bound by name (the member
// deletion by ordinal 29) the first time it is called and stays bound until
// releaseLibraries. A library is loaded from the run folder by its full path first,
// then along the system's standard search. A library or export that cannot be had is
// the fatal error report, naming the library file and the export.

#include <windows.h>

#include <string>

namespace extlib {

// SFmpq.dll: reading.
BOOL SFileDestroy();
BOOL SFileOpenArchive(LPCSTR archivePath, DWORD priority, DWORD flags, HANDLE* archive);
BOOL SFileCloseArchive(HANDLE archive);
BOOL SFileOpenFileEx(HANDLE archive, LPCSTR memberName, DWORD scope, HANDLE* member);
DWORD SFileGetFileSize(HANDLE member, LPDWORD sizeHigh);
BOOL SFileReadFile(HANDLE member, LPVOID buffer, DWORD count, LPDWORD read,
                   LPOVERLAPPED overlapped);
BOOL SFileCloseFile(HANDLE member);

// SFmpq.dll: updating.
HANDLE MpqOpenArchiveForUpdate(LPCSTR archivePath, DWORD flags, DWORD maxMembers);
BOOL MpqAddFileToArchiveEx(HANDLE archive, LPCSTR localPath, LPCSTR memberName, DWORD flags,
                           DWORD compression, DWORD level);
BOOL MpqCloseUpdatedArchive(HANDLE archive, DWORD unused);
BOOL MpqCompactArchive(HANDLE archive);
// Ordinal 29.
BOOL MpqDeleteFile(HANDLE archive, LPCSTR memberName, DWORD locale);

// The three calls that take a file path, for a path in UTF-16. A path the system's code page
// spells goes to the ANSI export as those bytes; otherwise to the library's wide entry
// (SFileOpenArchiveW, MpqOpenArchiveForUpdateW, MpqAddFileToArchiveExW) when it has one,
// else as the path's short form (toolkit/wide_paths.h). When none of these can carry the path the
// call fails as the library would (FALSE, or a null handle) and the library is not called.
// The wide entries are optional: a library without them is never an error.
BOOL SFileOpenArchive(const std::wstring& archivePath, DWORD priority, DWORD flags,
                      HANDLE* archive);
HANDLE MpqOpenArchiveForUpdate(const std::wstring& archivePath, DWORD flags, DWORD maxMembers);
BOOL MpqAddFileToArchiveEx(HANDLE archive, const std::wstring& localPath, LPCSTR memberName,
                           DWORD flags, DWORD compression, DWORD level);

// Skin.dll.
int SkinH_AttachEx(LPCSTR skinPath, LPCSTR password);
int SkinH_SetAero(int enable);

// kernel32.dll.
BOOL CopyFileExA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID context, LPBOOL cancel,
                 DWORD copyFlags);

// Binds every SFmpq.dll function a modification run calls, in the order the run calls
// them, and looks up the optional wide entries. A library lacking any of them is the
// fatal report naming the first one missing, before the run has changed any file.
void bindArchiveFunctions();

// Frees every library loaded so far; a later call binds afresh. Called once at program end.
void releaseLibraries();

}  // namespace extlib
