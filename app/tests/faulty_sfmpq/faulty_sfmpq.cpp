// Stands in for SFmpq.dll in the run's failure tests: every call goes on to the real
// library, copied beside it as SFmpqReal.dll, except the one call that the file
// sfmpq-fault.txt beside it names, which it spoils. One line, "Export call mode":
//   fail   the call returns failure without reaching the real library; for a failed
//          commit (MpqCloseUpdatedArchive N), the N-th update is kept from the real library
//          altogether, as by a library that writes nothing before its commit
//   short  SFileReadFile reads, then reports one byte fewer than asked
//   wrong  MpqAddFileToArchiveEx stores the local file with its last byte changed
// The call is counted from 1 over the life of the process.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "contract/outside_libraries.h"

namespace {

struct Fault {
    std::string exportName;
    DWORD call = 0;
    std::string mode;
};

std::wstring besideThisLibrary(const wchar_t* name) {
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&besideThisLibrary), &self);
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring folder = path;
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + name;
}

const Fault& fault() {
    static const Fault chosen = [] {
        Fault f;
        FILE* file = _wfopen(besideThisLibrary(L"sfmpq-fault.txt").c_str(), L"r");
        if (file == nullptr) return f;
        char name[64] = "";
        char mode[16] = "";
        unsigned long call = 0;
        if (std::fscanf(file, "%63s %lu %15s", name, &call, mode) == 3) {
            f.exportName = name;
            f.call = call;
            f.mode = mode;
        }
        std::fclose(file);
        return f;
    }();
    return chosen;
}

// The mode when this is the spoiled call of `exportName`, else empty.
std::string spoiled(const char* exportName) {
    static std::map<std::string, DWORD> counts;
    const DWORD call = ++counts[exportName];
    const Fault& f = fault();
    return f.exportName == exportName && f.call == call ? f.mode : std::string();
}

HMODULE realLibrary = nullptr;

// The handle of an update that never reaches the real library.
HANDLE const kHeldInMemory = reinterpret_cast<HANDLE>(0x7E57);

template <class Function>
Function real(const char* exportName) {
    if (realLibrary == nullptr)
        realLibrary = LoadLibraryW(besideThisLibrary(L"SFmpqReal.dll").c_str());
    FARPROC address = realLibrary != nullptr ? GetProcAddress(realLibrary, exportName) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

#define REAL(name) real<contract::name##Fn>(#name)

BOOL failed() {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI SFileDestroy() {
    if (!spoiled("SFileDestroy").empty()) return failed();
    return REAL(SFileDestroy)();
}

BOOL WINAPI SFileOpenArchive(LPCSTR path, DWORD priority, DWORD flags, HANDLE* archive) {
    if (!spoiled("SFileOpenArchive").empty()) {
        if (archive != nullptr) *archive = nullptr;
        return failed();
    }
    return REAL(SFileOpenArchive)(path, priority, flags, archive);
}

BOOL WINAPI SFileCloseArchive(HANDLE archive) {
    if (!spoiled("SFileCloseArchive").empty()) return failed();
    return REAL(SFileCloseArchive)(archive);
}

BOOL WINAPI SFileOpenFileEx(HANDLE archive, LPCSTR name, DWORD scope, HANDLE* member) {
    if (!spoiled("SFileOpenFileEx").empty()) {
        if (member != nullptr) *member = nullptr;
        return failed();
    }
    return REAL(SFileOpenFileEx)(archive, name, scope, member);
}

DWORD WINAPI SFileGetFileSize(HANDLE member, LPDWORD sizeHigh) {
    if (!spoiled("SFileGetFileSize").empty()) return 0xFFFFFFFF;
    return REAL(SFileGetFileSize)(member, sizeHigh);
}

BOOL WINAPI SFileReadFile(HANDLE member, LPVOID buffer, DWORD count, LPDWORD read,
                          LPOVERLAPPED overlapped) {
    const std::string mode = spoiled("SFileReadFile");
    if (mode == "fail") return failed();
    const BOOL result = REAL(SFileReadFile)(member, buffer, count, read, overlapped);
    if (mode == "short" && result && read != nullptr && *read > 0) *read -= 1;
    return result;
}

BOOL WINAPI SFileCloseFile(HANDLE member) {
    if (!spoiled("SFileCloseFile").empty()) return failed();
    return REAL(SFileCloseFile)(member);
}

HANDLE WINAPI MpqOpenArchiveForUpdate(LPCSTR path, DWORD flags, DWORD maxMembers) {
    static DWORD opened = 0;
    ++opened;
    if (!spoiled("MpqOpenArchiveForUpdate").empty()) {
        failed();
        return nullptr;
    }
    // The update whose commit is to fail is held in memory only, as a library that writes
    // nothing before its commit would: the failed commit leaves the archive as it was.
    const Fault& f = fault();
    if (f.exportName == "MpqCloseUpdatedArchive" && f.call == opened) return kHeldInMemory;
    return REAL(MpqOpenArchiveForUpdate)(path, flags, maxMembers);
}

BOOL WINAPI MpqAddFileToArchiveEx(HANDLE archive, LPCSTR localPath, LPCSTR name, DWORD flags,
                                  DWORD compression, DWORD level) {
    const std::string mode = spoiled("MpqAddFileToArchiveEx");
    if (mode == "fail") return failed();
    if (archive == kHeldInMemory) return TRUE;
    if (mode != "wrong" || localPath == nullptr) {
        return REAL(MpqAddFileToArchiveEx)(archive, localPath, name, flags, compression, level);
    }
    // The same file with its last byte changed, stored under the same name.
    std::string bytes;
    if (FILE* in = std::fopen(localPath, "rb")) {
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            bytes.append(chunk, got);
        std::fclose(in);
    }
    if (!bytes.empty()) bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    const std::string changed = std::string(localPath) + ".wrong";
    if (FILE* out = std::fopen(changed.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    const BOOL result =
        REAL(MpqAddFileToArchiveEx)(archive, changed.c_str(), name, flags, compression, level);
    DeleteFileA(changed.c_str());
    return result;
}

BOOL WINAPI MpqCloseUpdatedArchive(HANDLE archive, DWORD unused) {
    if (!spoiled("MpqCloseUpdatedArchive").empty() || archive == kHeldInMemory) return failed();
    return REAL(MpqCloseUpdatedArchive)(archive, unused);
}

BOOL WINAPI MpqCompactArchive(HANDLE archive) {
    if (!spoiled("MpqCompactArchive").empty()) return failed();
    return REAL(MpqCompactArchive)(archive);
}

BOOL WINAPI MpqDeleteFileWithLocale(HANDLE archive, LPCSTR name, LCID locale) {
    if (!spoiled("MpqDeleteFileWithLocale").empty()) return failed();
    return real<contract::MpqDeleteFileFn>("MpqDeleteFileWithLocale")(archive, name, locale);
}

CONTRACT_CHECK_SFMPQ_EXPORTS();
}
