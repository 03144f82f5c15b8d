/*
 * Binds the program's outside functions from SFmpq.dll, Skin.dll and kernel32.dll on first call,
 * and forwards each wrapper to the cached address. kFunctions maps each FunctionId to its library
 * and to an export name or ordinal. library() caches module handles in loadedLibraries and bound()
 * caches addresses in boundFunctions; a failure in either ends in cannotBind's fatal report. Three
 * SFmpq.dll wide exports are looked up separately and may be absent. The std::wstring overloads
 * try the path's code-page bytes, then the wide export, then the short form. releaseLibraries
 * clears every cache, so later calls bind afresh.
 */
#include "extlib/extlib.h"

#include <cstdio>
#include <type_traits>

#include "contract/outside_libraries.h"
#include "toolkit/fatal.h"
#include "toolkit/files.h"
#include "toolkit/language.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

namespace extlib {
namespace {

// Indexes kLibraryFiles and loadedLibraries; kLibraryCount must stay last because it sizes both
// arrays.
enum LibraryId { kSfmpq, kSkin, kKernel32, kLibraryCount };

const char* const kLibraryFiles[kLibraryCount] = {"SFmpq.dll", "Skin.dll", "kernel32.dll"};

// Module handles by LibraryId; null means not loaded yet or the last load failed, and library()
// then tries again.
HMODULE loadedLibraries[kLibraryCount] = {};

// Indexes kFunctions and boundFunctions, so its order must match the rows of kFunctions one for
// one; kFunctionCount sizes both.
enum FunctionId {
    kSFileDestroy,
    kSFileOpenArchive,
    kSFileCloseArchive,
    kSFileOpenFileEx,
    kSFileGetFileSize,
    kSFileReadFile,
    kSFileCloseFile,
    kMpqOpenArchiveForUpdate,
    kMpqAddFileToArchiveEx,
    kMpqCloseUpdatedArchive,
    kMpqCompactArchive,
    kMpqDeleteFile,
    kSkinH_AttachEx,
    kSkinH_SetAero,
    kCopyFileExA,
    kFunctionCount
};

// Where one function comes from: exportName when set, otherwise ordinal, which named entries leave
// at 0 and which is then ignored.
struct FunctionEntry {
    LibraryId library;
    const char* exportName;  // null: bound by `ordinal`
    WORD ordinal;
};

// One row per FunctionId in the enum's order; kMpqDeleteFile is the only row bound by ordinal.
const FunctionEntry kFunctions[kFunctionCount] = {
    {kSfmpq, "SFileDestroy", 0},          {kSfmpq, "SFileOpenArchive", 0},
    {kSfmpq, "SFileCloseArchive", 0},     {kSfmpq, "SFileOpenFileEx", 0},
    {kSfmpq, "SFileGetFileSize", 0},      {kSfmpq, "SFileReadFile", 0},
    {kSfmpq, "SFileCloseFile", 0},        {kSfmpq, "MpqOpenArchiveForUpdate", 0},
    {kSfmpq, "MpqAddFileToArchiveEx", 0}, {kSfmpq, "MpqCloseUpdatedArchive", 0},
    {kSfmpq, "MpqCompactArchive", 0},     {kSfmpq, nullptr, contract::kDeleteFileOrdinal},
    {kSkin, "SkinH_AttachEx", 0},         {kSkin, "SkinH_SetAero", 0},
    {kKernel32, "CopyFileExA", 0},
};

// Cached addresses by FunctionId; a null slot is bound on its next use by bound().
FARPROC boundFunctions[kFunctionCount] = {};

// Exports of SFmpq.dll that the program uses only where the library has them.
enum OptionalId {
    kSFileOpenArchiveW,
    kMpqOpenArchiveForUpdateW,
    kMpqAddFileToArchiveExW,
    kOptionalCount
};

const char* const kOptionalExports[kOptionalCount] = {
    "SFileOpenArchiveW", "MpqOpenArchiveForUpdateW", "MpqAddFileToArchiveExW"};

FARPROC optionalFunctions[kOptionalCount] = {};
// A null in optionalFunctions is a valid answer, so this flag records that the lookup was done and
// keeps it from being repeated until releaseLibraries.
bool optionalLookedUp[kOptionalCount] = {};

// The system's own declaration must agree with the type the program binds.
static_assert(std::is_same_v<decltype(&::CopyFileExA), contract::CopyFileExAFn>);

// Declared noreturn and ends in fatalError. The message names the export, or "ordinal N" for an
// ordinal row, and says whether the library failed to load or only lacks the export.
[[noreturn]] void cannotBind(const FunctionEntry& function, bool libraryMissing) {
    char exportLabel[64];
    if (function.exportName != nullptr) {
        // snprintf cuts an over-long label to the buffer instead of writing past it; the same
        // holds for condition below.
        std::snprintf(exportLabel, sizeof exportLabel, "%s", function.exportName);
    } else {
        std::snprintf(exportLabel, sizeof exportLabel, "ordinal %u", function.ordinal);
    }
    char condition[256];
    if (libraryMissing) {
        // say picks one of the three wordings; each has two %s, filled with the library file and
        // the label.
        std::snprintf(
            condition, sizeof condition,
            say("无法加载库文件 %s，函数 %s 不可用。", "無法載入程式庫檔案 %s，函式 %s 無法使用。",
                "Cannot load the library file %s: function %s is not available."),
            kLibraryFiles[function.library], exportLabel);
    } else {
        std::snprintf(condition, sizeof condition,
                      say("库文件 %s 中找不到函数 %s。", "程式庫檔案 %s 中找不到函式 %s。",
                          "The library file %s has no function %s."),
                      kLibraryFiles[function.library], exportLabel);
    }
    fatalError(condition);
}

HMODULE library(LibraryId id) {
    if (loadedLibraries[id] == nullptr) {
        HMODULE module = nullptr;
        if (id != kKernel32) {
            // The run folder by full path first, so that a library of that name in some
            // other current folder never stands in for ours.
            // Taken in UTF-16, so a folder the system code page cannot spell works too.
            const std::wstring besideProgram =
                runFolderWide() + L"\\" + wideFromText(kLibraryFiles[id]);
            module = LoadLibraryW(besideProgram.c_str());
        }
        // The system's own library comes only from the system's search: a file named
        // kernel32.dll beside the program must never take its place.
        if (module == nullptr) module = LoadLibraryA(kLibraryFiles[id]);
        // A failed load stores null, so the next call retries instead of remembering the failure.
        loadedLibraries[id] = module;
    }
    return loadedLibraries[id];
}

template <class Function>
Function bound(FunctionId id) {
    // Binds on first use. A library that will not load goes to cannotBind with libraryMissing
    // true, and a missing export with false. Otherwise the address is cached for every later call.
    if (boundFunctions[id] == nullptr) {
        const FunctionEntry& function = kFunctions[id];
        HMODULE module = library(function.library);
        if (module == nullptr) cannotBind(function, true);
        LPCSTR name = function.exportName != nullptr ? function.exportName
                                                     : MAKEINTRESOURCEA(function.ordinal);
        FARPROC address = GetProcAddress(module, name);
        if (address == nullptr) cannotBind(function, false);
        boundFunctions[id] = address;
    }
    // Through void* so the compiler accepts a change of function type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(boundFunctions[id]));
}

// The optional export, or null when SFmpq.dll lacks it (or cannot be loaded: then the ANSI
// call that follows gives the fatal report, as without the wide entries).
template <class Function>
Function optionalBound(OptionalId id) {
    // Looked up at most once per id between releases. A null result, from a missing export or an
    // unloaded library, is cached as well, so a library that loads later is not searched again for
    // it until releaseLibraries.
    if (!optionalLookedUp[id]) {
        HMODULE module = library(kSfmpq);
        optionalFunctions[id] =
            module != nullptr ? GetProcAddress(module, kOptionalExports[id]) : nullptr;
        optionalLookedUp[id] = true;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(optionalFunctions[id]));
}

// What a path the code page cannot spell becomes for an ANSI call: its short form, if any.
std::optional<std::string> shortFormFor(const std::wstring& path) {
    // Every caller has already failed spelledPath. What this can add is the path's short form, or
    // for a file not there yet the short form of its folder joined with the name.
    std::optional<std::string> bytes = ansiPathFor(path, CP_ACP);
    // Nothing carries the path: the library would not find it either.
    if (!bytes) SetLastError(ERROR_PATH_NOT_FOUND);
    return bytes;
}

}  // namespace

void bindArchiveFunctions() {
    // The run's order: extraction, then the update, then the read-back of the result.
    const FunctionId order[] = {
        kSFileDestroy,           kSFileOpenArchive,        kSFileOpenFileEx,
        kSFileGetFileSize,       kSFileReadFile,           kSFileCloseFile,
        kSFileCloseArchive,      kMpqOpenArchiveForUpdate, kMpqAddFileToArchiveEx,
        kMpqCloseUpdatedArchive, kMpqDeleteFile,           kMpqCompactArchive};
    // Instantiating with FARPROC only fills the cache. A missing library or export stops the run
    // at the first one in this list, before any archive call is made.
    for (FunctionId id : order) bound<FARPROC>(id);
    // Optional lookups only record null for a missing export, so they never stop the run.
    for (int id = 0; id < kOptionalCount; ++id) optionalBound<FARPROC>(static_cast<OptionalId>(id));
}

// Each wrapper from here on binds on its first call and passes its arguments unchanged to the
// export.
BOOL SFileDestroy() { return bound<contract::SFileDestroyFn>(kSFileDestroy)(); }

BOOL SFileOpenArchive(LPCSTR archivePath, DWORD priority, DWORD flags, HANDLE* archive) {
    return bound<contract::SFileOpenArchiveFn>(kSFileOpenArchive)(archivePath, priority, flags,
                                                                  archive);
}

BOOL SFileCloseArchive(HANDLE archive) {
    return bound<contract::SFileCloseArchiveFn>(kSFileCloseArchive)(archive);
}

BOOL SFileOpenFileEx(HANDLE archive, LPCSTR memberName, DWORD scope, HANDLE* member) {
    return bound<contract::SFileOpenFileExFn>(kSFileOpenFileEx)(archive, memberName, scope, member);
}

DWORD SFileGetFileSize(HANDLE member, LPDWORD sizeHigh) {
    return bound<contract::SFileGetFileSizeFn>(kSFileGetFileSize)(member, sizeHigh);
}

BOOL SFileReadFile(HANDLE member, LPVOID buffer, DWORD count, LPDWORD read,
                   LPOVERLAPPED overlapped) {
    return bound<contract::SFileReadFileFn>(kSFileReadFile)(member, buffer, count, read,
                                                            overlapped);
}

BOOL SFileCloseFile(HANDLE member) {
    return bound<contract::SFileCloseFileFn>(kSFileCloseFile)(member);
}

HANDLE MpqOpenArchiveForUpdate(LPCSTR archivePath, DWORD flags, DWORD maxMembers) {
    return bound<contract::MpqOpenArchiveForUpdateFn>(kMpqOpenArchiveForUpdate)(archivePath, flags,
                                                                                maxMembers);
}

BOOL MpqAddFileToArchiveEx(HANDLE archive, LPCSTR localPath, LPCSTR memberName, DWORD flags,
                           DWORD compression, DWORD level) {
    return bound<contract::MpqAddFileToArchiveExFn>(kMpqAddFileToArchiveEx)(
        archive, localPath, memberName, flags, compression, level);
}

BOOL MpqCloseUpdatedArchive(HANDLE archive, DWORD unused) {
    return bound<contract::MpqCloseUpdatedArchiveFn>(kMpqCloseUpdatedArchive)(archive, unused);
}

BOOL MpqCompactArchive(HANDLE archive) {
    return bound<contract::MpqCompactArchiveFn>(kMpqCompactArchive)(archive);
}

BOOL MpqDeleteFile(HANDLE archive, LPCSTR memberName, DWORD locale) {
    return bound<contract::MpqDeleteFileFn>(kMpqDeleteFile)(archive, memberName, locale);
}

BOOL SFileOpenArchive(const std::wstring& archivePath, DWORD priority, DWORD flags,
                      HANDLE* archive) {
    // A path the code page spells goes as its own bytes first. The test's game folder takes this
    // route under code page 936; under 1252 it falls to the wide export, and without that to the
    // short form.
    if (std::optional<std::string> bytes = spelledPath(archivePath))
        return SFileOpenArchive(bytes->c_str(), priority, flags, archive);
    if (auto wide = optionalBound<contract::SFileOpenArchiveWFn>(kSFileOpenArchiveW))
        return wide(archivePath.c_str(), priority, flags, archive);
    if (std::optional<std::string> bytes = shortFormFor(archivePath))
        return SFileOpenArchive(bytes->c_str(), priority, flags, archive);
    // Clears the out handle so the caller sees no archive, as when the library itself fails.
    if (archive != nullptr) *archive = nullptr;
    return FALSE;
}

HANDLE MpqOpenArchiveForUpdate(const std::wstring& archivePath, DWORD flags, DWORD maxMembers) {
    if (std::optional<std::string> bytes = spelledPath(archivePath))
        return MpqOpenArchiveForUpdate(bytes->c_str(), flags, maxMembers);
    if (auto wide = optionalBound<contract::MpqOpenArchiveForUpdateWFn>(kMpqOpenArchiveForUpdateW))
        return wide(archivePath.c_str(), flags, maxMembers);
    if (std::optional<std::string> bytes = shortFormFor(archivePath))
        return MpqOpenArchiveForUpdate(bytes->c_str(), flags, maxMembers);
    // A null handle reports the failure, with ERROR_PATH_NOT_FOUND already set by shortFormFor.
    return nullptr;
}

BOOL MpqAddFileToArchiveEx(HANDLE archive, const std::wstring& localPath, LPCSTR memberName,
                           DWORD flags, DWORD compression, DWORD level) {
    // Only localPath is converted; memberName is a name inside the archive and reaches either
    // export unchanged.
    if (std::optional<std::string> bytes = spelledPath(localPath))
        return MpqAddFileToArchiveEx(archive, bytes->c_str(), memberName, flags, compression,
                                     level);
    if (auto wide = optionalBound<contract::MpqAddFileToArchiveExWFn>(kMpqAddFileToArchiveExW))
        return wide(archive, localPath.c_str(), memberName, flags, compression, level);
    if (std::optional<std::string> bytes = shortFormFor(localPath))
        return MpqAddFileToArchiveEx(archive, bytes->c_str(), memberName, flags, compression,
                                     level);
    return FALSE;
}

int SkinH_AttachEx(LPCSTR skinPath, LPCSTR password) {
    return bound<contract::SkinH_AttachExFn>(kSkinH_AttachEx)(skinPath, password);
}

int SkinH_SetAero(int enable) { return bound<contract::SkinH_SetAeroFn>(kSkinH_SetAero)(enable); }

BOOL CopyFileExA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID context, LPBOOL cancel,
                 DWORD copyFlags) {
    return bound<contract::CopyFileExAFn>(kCopyFileExA)(from, to, progress, context, cancel,
                                                        copyFlags);
}

// Addresses are dropped before their modules are freed, so no wrapper can jump into an unloaded
// library. The next call to any wrapper loads and binds again.
void releaseLibraries() {
    for (FARPROC& function : boundFunctions) function = nullptr;
    for (int id = 0; id < kOptionalCount; ++id) {
        optionalFunctions[id] = nullptr;
        optionalLookedUp[id] = false;
    }
    for (HMODULE& module : loadedLibraries) {
        if (module != nullptr) FreeLibrary(module);
        module = nullptr;
    }
}

}  // namespace extlib
