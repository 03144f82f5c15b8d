#pragma once
// Binds SFmpq.dll the way the program does: LoadLibraryA with the full path of
// the DLL beside the executable, GetProcAddress by name, and by ordinal 29 for
// the member deletion; calls go through stdcall function pointers.

#include <windows.h>

#include <string>

#include "contract/outside_libraries.h"

namespace test_support {

// The exports' types and the values the program passes, as the tests call them.
using namespace contract;

// The folder of the running executable, without a trailing backslash.
inline std::string runFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\'));
}

struct Sfmpq {
    HMODULE module = nullptr;
    std::string missing;  // the first export that could not be bound

    SFileDestroyFn SFileDestroy = nullptr;
    SFileOpenArchiveFn SFileOpenArchive = nullptr;
    SFileCloseArchiveFn SFileCloseArchive = nullptr;
    SFileOpenFileExFn SFileOpenFileEx = nullptr;
    SFileGetFileSizeFn SFileGetFileSize = nullptr;
    SFileReadFileFn SFileReadFile = nullptr;
    SFileCloseFileFn SFileCloseFile = nullptr;
    MpqOpenArchiveForUpdateFn MpqOpenArchiveForUpdate = nullptr;
    MpqAddFileToArchiveExFn MpqAddFileToArchiveEx = nullptr;
    MpqCloseUpdatedArchiveFn MpqCloseUpdatedArchive = nullptr;
    MpqCompactArchiveFn MpqCompactArchive = nullptr;
    MpqDeleteFileFn MpqDeleteFile = nullptr;  // ordinal 29
    // Optional for the program, but ours has them.
    SFileOpenArchiveWFn SFileOpenArchiveW = nullptr;
    MpqOpenArchiveForUpdateWFn MpqOpenArchiveForUpdateW = nullptr;
    MpqAddFileToArchiveExWFn MpqAddFileToArchiveExW = nullptr;

    bool load() {
        module = LoadLibraryA((runFolder() + "\\SFmpq.dll").c_str());
        if (!module) {
            missing = "SFmpq.dll";
            return false;
        }
        bind(SFileDestroy, "SFileDestroy");
        bind(SFileOpenArchive, "SFileOpenArchive");
        bind(SFileCloseArchive, "SFileCloseArchive");
        bind(SFileOpenFileEx, "SFileOpenFileEx");
        bind(SFileGetFileSize, "SFileGetFileSize");
        bind(SFileReadFile, "SFileReadFile");
        bind(SFileCloseFile, "SFileCloseFile");
        bind(MpqOpenArchiveForUpdate, "MpqOpenArchiveForUpdate");
        bind(MpqAddFileToArchiveEx, "MpqAddFileToArchiveEx");
        bind(MpqCloseUpdatedArchive, "MpqCloseUpdatedArchive");
        bind(MpqCompactArchive, "MpqCompactArchive");
        bind(MpqDeleteFile, MAKEINTRESOURCEA(kDeleteFileOrdinal), "ordinal 29");
        bind(SFileOpenArchiveW, "SFileOpenArchiveW");
        bind(MpqOpenArchiveForUpdateW, "MpqOpenArchiveForUpdateW");
        bind(MpqAddFileToArchiveExW, "MpqAddFileToArchiveExW");
        return missing.empty();
    }

    ~Sfmpq() {
        if (module) FreeLibrary(module);
    }

  private:
    template <typename Fn>
    void bind(Fn& fn, LPCSTR exportName, const char* label = nullptr) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, exportName)));
        if (!fn && missing.empty()) missing = label ? label : exportName;
    }
};

}  // namespace test_support
