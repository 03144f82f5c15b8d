#pragma once
// What crosses the boundary to the outside libraries, stated once: the function types of
// the exports the program binds (SFmpq.dll, Skin.dll, CopyFileExA of kernel32.dll), the
// ordinal the member deletion is bound by, and the argument values the patch update
// passes. The program binds these types, SFmpq.dll and Skin.dll implement them (checked
// when they compile), and the tools, benchmarks and tests that act as the program pass
// the same values. The values are plain integers, so portable code can use them too.

#include <cstdint>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace contract {

// Flags of MpqOpenArchiveForUpdate.
constexpr uint32_t kOpenKeepListfile = 0x01;     // rewrite (listfile) to name every member
constexpr uint32_t kOpenCreateIfMissing = 0x20;  // a missing archive is created
// What the patch update opens with.
constexpr uint32_t kOpenForUpdate = kOpenKeepListfile | kOpenCreateIfMissing;
static_assert(kOpenForUpdate == 0x21, "the update's open flags");

// Flags of MpqAddFileToArchiveEx.
constexpr uint32_t kAddReplaceExisting = 0x00000001;
constexpr uint32_t kAddCompress = 0x00000200;
constexpr uint32_t kAddEncrypt = 0x00010000;
constexpr uint32_t kAddFixKey = 0x00020000;  // the key depends on the member's position
// What the patch update stores each member with: replaced, compressed, encrypted with the
// position-keyed key.
constexpr uint32_t kAddFlags = kAddReplaceExisting | kAddCompress | kAddEncrypt | kAddFixKey;
static_assert(kAddFlags == 0x30201, "the update's add flags");

// The compression and level arguments of MpqAddFileToArchiveEx: deflate at level 9.
constexpr uint32_t kCompressionDeflate = 2;
constexpr uint32_t kDeflateLevel = 9;

// The member deletion is bound by this ordinal of SFmpq.dll, never by name.
constexpr uint16_t kDeleteFileOrdinal = 29;

#ifdef _WIN32
// SFmpq.dll: reading.
using SFileDestroyFn = BOOL(WINAPI*)();
using SFileOpenArchiveFn = BOOL(WINAPI*)(LPCSTR path, DWORD priority, DWORD flags, HANDLE* archive);
using SFileCloseArchiveFn = BOOL(WINAPI*)(HANDLE archive);
using SFileOpenFileExFn = BOOL(WINAPI*)(HANDLE archive, LPCSTR name, DWORD scope, HANDLE* member);
using SFileGetFileSizeFn = DWORD(WINAPI*)(HANDLE member, LPDWORD sizeHigh);
using SFileReadFileFn = BOOL(WINAPI*)(HANDLE member, LPVOID buffer, DWORD count, LPDWORD read,
                                      LPOVERLAPPED overlapped);
using SFileCloseFileFn = BOOL(WINAPI*)(HANDLE member);

// SFmpq.dll: updating.
using MpqOpenArchiveForUpdateFn = HANDLE(WINAPI*)(LPCSTR path, DWORD flags, DWORD maxMembers);
using MpqAddFileToArchiveExFn = BOOL(WINAPI*)(HANDLE update, LPCSTR localPath, LPCSTR name,
                                              DWORD flags, DWORD compression, DWORD level);
using MpqCloseUpdatedArchiveFn = BOOL(WINAPI*)(HANDLE update, DWORD unused);
using MpqCompactArchiveFn = BOOL(WINAPI*)(HANDLE update);
// Exported as MpqDeleteFileWithLocale at kDeleteFileOrdinal.
using MpqDeleteFileFn = BOOL(WINAPI*)(HANDLE update, LPCSTR name, LCID locale);

// SFmpq.dll, optional: the calls that take a file path, with the path in UTF-16, for names the
// system's code page cannot spell. Our SFmpq.dll offers them; another SFmpq.dll may not, so
// the program binds them only where present and never depends on them (the member name of
// the add stays bytes, as inside the archive).
using SFileOpenArchiveWFn = BOOL(WINAPI*)(LPCWSTR path, DWORD priority, DWORD flags,
                                          HANDLE* archive);
using MpqOpenArchiveForUpdateWFn = HANDLE(WINAPI*)(LPCWSTR path, DWORD flags, DWORD maxMembers);
using MpqAddFileToArchiveExWFn = BOOL(WINAPI*)(HANDLE update, LPCWSTR localPath, LPCSTR name,
                                               DWORD flags, DWORD compression, DWORD level);

// Skin.dll.
using SkinH_AttachExFn = int(WINAPI*)(LPCSTR skinPath, LPCSTR password);
using SkinH_SetAeroFn = int(WINAPI*)(int enable);

// kernel32.dll.
using CopyFileExAFn = BOOL(WINAPI*)(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress,
                                    LPVOID context, LPBOOL cancel, DWORD copyFlags);

// One line in each library that implements the twelve exports: every export it defines has
// exactly the type the program binds, or it does not compile.
#define CONTRACT_CHECK_SFMPQ_EXPORTS()                                                            \
    static_assert(std::is_same_v<decltype(&SFileDestroy), contract::SFileDestroyFn>);             \
    static_assert(std::is_same_v<decltype(&SFileOpenArchive), contract::SFileOpenArchiveFn>);     \
    static_assert(std::is_same_v<decltype(&SFileCloseArchive), contract::SFileCloseArchiveFn>);   \
    static_assert(std::is_same_v<decltype(&SFileOpenFileEx), contract::SFileOpenFileExFn>);       \
    static_assert(std::is_same_v<decltype(&SFileGetFileSize), contract::SFileGetFileSizeFn>);     \
    static_assert(std::is_same_v<decltype(&SFileReadFile), contract::SFileReadFileFn>);           \
    static_assert(std::is_same_v<decltype(&SFileCloseFile), contract::SFileCloseFileFn>);         \
    static_assert(                                                                                \
        std::is_same_v<decltype(&MpqOpenArchiveForUpdate), contract::MpqOpenArchiveForUpdateFn>); \
    static_assert(                                                                                \
        std::is_same_v<decltype(&MpqAddFileToArchiveEx), contract::MpqAddFileToArchiveExFn>);     \
    static_assert(                                                                                \
        std::is_same_v<decltype(&MpqCloseUpdatedArchive), contract::MpqCloseUpdatedArchiveFn>);   \
    static_assert(std::is_same_v<decltype(&MpqCompactArchive), contract::MpqCompactArchiveFn>);   \
    static_assert(std::is_same_v<decltype(&MpqDeleteFileWithLocale), contract::MpqDeleteFileFn>)

// The same for the optional wide entries, in a library that offers them.
#define CONTRACT_CHECK_SFMPQ_WIDE_EXPORTS()                                                     \
    static_assert(std::is_same_v<decltype(&SFileOpenArchiveW), contract::SFileOpenArchiveWFn>); \
    static_assert(std::is_same_v<decltype(&MpqOpenArchiveForUpdateW),                           \
                                 contract::MpqOpenArchiveForUpdateWFn>);                        \
    static_assert(                                                                              \
        std::is_same_v<decltype(&MpqAddFileToArchiveExW), contract::MpqAddFileToArchiveExWFn>)
#endif

}  // namespace contract
