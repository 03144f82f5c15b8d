// The stdcall entry points of SFmpq.dll. Every argument from the caller is
// checked here; no C++ exception ever crosses into the caller.

#include <windows.h>

#include <mutex>
#include <new>
#include <type_traits>

#include "contract/outside_libraries.h"
#include "mpq/file_path.h"
#include "sfmpq/backend.h"
#include "sfmpq/handle_table.h"

namespace {

using sfmpq::ErrorCode;
using sfmpq::HandleKind;
using sfmpq::HandleTable;

struct OpenMember {
    uint32_t archive;  // handle of the read archive it was opened from
    std::unique_ptr<sfmpq::MemberReader> reader;
};

struct State {
    std::mutex mutex;
    HandleTable<sfmpq::ReadArchive> archives{HandleKind::ReadArchive};
    HandleTable<OpenMember> members{HandleKind::Member};
    HandleTable<sfmpq::UpdateArchive> updates{HandleKind::UpdateArchive};
};

State& state() {
    static State s;
    return s;
}

// Handles are 32-bit values carried in a HANDLE; anything with bits above 32
// (possible only in a 64-bit caller) is not one of ours.
uint32_t toValue(HANDLE handle) {
    uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    return raw > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(raw);
}

HANDLE toHandle(uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

BOOL fail(ErrorCode code) {
    SetLastError(code);
    return FALSE;
}

// Runs body under the lock; a failed allocation or any other exception becomes
// a failure result.
template <typename Result, typename Body>
Result guarded(Result onFailure, Body body) {
    try {
        std::lock_guard<std::mutex> lock(state().mutex);
        return body(state());
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_INTERNAL_ERROR);
    }
    return onFailure;
}

// The bodies the ANSI exports and their wide forms share: only how the path arrives differs.
// The path is made inside the guard, where a failed allocation becomes a failure result.
mpq::FilePath pathOf(LPCSTR path) { return mpq::FilePath(path); }
mpq::FilePath pathOf(LPCWSTR path) { return mpq::FilePath::fromWide(path); }

template <typename Chars>
BOOL openArchive(Chars rawPath, HANDLE* archive) {
    return guarded(FALSE, [&](State& s) {
        const mpq::FilePath path = pathOf(rawPath);
        ErrorCode error = ERROR_SUCCESS;
        std::unique_ptr<sfmpq::ReadArchive> opened = sfmpq::openReadArchive(path, &error);
        if (!opened) return fail(error);
        uint32_t handle = s.archives.add(std::move(opened));
        if (!handle) return fail(ERROR_TOO_MANY_OPEN_FILES);
        *archive = toHandle(handle);
        return TRUE;
    });
}

template <typename Chars>
HANDLE openForUpdate(Chars rawPath, DWORD flags) {
    return guarded<HANDLE>(nullptr, [&](State& s) -> HANDLE {
        const mpq::FilePath path = pathOf(rawPath);
        ErrorCode error = ERROR_SUCCESS;
        std::unique_ptr<sfmpq::UpdateArchive> opened =
            sfmpq::openUpdateArchive(path, flags, &error);
        if (!opened) {
            SetLastError(error);
            return nullptr;
        }
        uint32_t handle = s.updates.add(std::move(opened));
        if (!handle) {
            // The table dropped the session, which released the archive unchanged.
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return nullptr;
        }
        return toHandle(handle);
    });
}

template <typename Chars>
BOOL addFile(HANDLE update, Chars rawLocalPath, LPCSTR name, DWORD flags, DWORD compression,
             DWORD level) {
    if (!rawLocalPath || !name) return fail(ERROR_INVALID_PARAMETER);
    return guarded(FALSE, [&](State& s) {
        sfmpq::UpdateArchive* opened = s.updates.find(toValue(update));
        if (!opened) return fail(ERROR_INVALID_HANDLE);
        const mpq::FilePath localPath = pathOf(rawLocalPath);
        ErrorCode error = ERROR_SUCCESS;
        if (!opened->addFile(localPath, name, flags, compression, level, &error)) {
            return fail(error);
        }
        return TRUE;
    });
}

}  // namespace

extern "C" {

BOOL WINAPI SFileDestroy() {
    return guarded(FALSE, [](State& s) {
        // Members first: they read through their archive.
        s.members.clear();
        s.archives.clear();
        return TRUE;
    });
}

BOOL WINAPI SFileOpenArchive(LPCSTR path, DWORD priority, DWORD flags, HANDLE* archive) {
    (void)priority;  // one archive at a time: search order has no meaning here
    (void)flags;
    if (archive) *archive = nullptr;
    if (!path || !archive) return fail(ERROR_INVALID_PARAMETER);
    return openArchive(path, archive);
}

// The same for a path in UTF-16, which the system's code page need not be able to spell.
BOOL WINAPI SFileOpenArchiveW(LPCWSTR path, DWORD priority, DWORD flags, HANDLE* archive) {
    (void)priority;
    (void)flags;
    if (archive) *archive = nullptr;
    if (!path || !archive) return fail(ERROR_INVALID_PARAMETER);
    return openArchive(path, archive);
}

BOOL WINAPI SFileCloseArchive(HANDLE archive) {
    return guarded(FALSE, [&](State& s) {
        uint32_t value = toValue(archive);
        if (!s.archives.find(value)) return fail(ERROR_INVALID_HANDLE);
        // Its members cannot outlive it; their handles go stale with it.
        s.members.removeIf([value](const OpenMember& m) { return m.archive == value; });
        s.archives.remove(value);
        return TRUE;
    });
}

BOOL WINAPI SFileOpenFileEx(HANDLE archive, LPCSTR name, DWORD scope, HANDLE* file) {
    if (file) *file = nullptr;
    if (!name || !file) return fail(ERROR_INVALID_PARAMETER);
    // Only members of the given archive: no search through local files.
    if (scope != 0) return fail(ERROR_INVALID_PARAMETER);
    return guarded(FALSE, [&](State& s) {
        uint32_t value = toValue(archive);
        sfmpq::ReadArchive* opened = s.archives.find(value);
        if (!opened) return fail(ERROR_INVALID_HANDLE);
        ErrorCode error = ERROR_SUCCESS;
        std::unique_ptr<sfmpq::MemberReader> reader = opened->openMember(name, &error);
        if (!reader) return fail(error);
        uint32_t handle =
            s.members.add(std::unique_ptr<OpenMember>(new OpenMember{value, std::move(reader)}));
        if (!handle) return fail(ERROR_TOO_MANY_OPEN_FILES);
        *file = toHandle(handle);
        return TRUE;
    });
}

DWORD WINAPI SFileGetFileSize(HANDLE file, LPDWORD sizeHigh) {
    return guarded<DWORD>(INVALID_FILE_SIZE, [&](State& s) -> DWORD {
        OpenMember* member = s.members.find(toValue(file));
        if (!member) {
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_FILE_SIZE;
        }
        if (sizeHigh) *sizeHigh = 0;  // members are at most 4 GiB - 1
        return member->reader->size();
    });
}

// Succeeds only when all `count` bytes were read. At the end of the member it
// still delivers what is left and reports the count, but fails with
// ERROR_HANDLE_EOF, so a caller that trusts the result never uses a short buffer.
BOOL WINAPI SFileReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                          LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    if (overlapped || (!buffer && count > 0)) return fail(ERROR_INVALID_PARAMETER);
    return guarded(FALSE, [&](State& s) {
        OpenMember* member = s.members.find(toValue(file));
        if (!member) return fail(ERROR_INVALID_HANDLE);
        uint32_t got = 0;
        ErrorCode error = ERROR_SUCCESS;
        bool ok = member->reader->read(buffer, count, &got, &error);
        if (read) *read = got;
        if (!ok) return fail(error);
        if (got < count) return fail(ERROR_HANDLE_EOF);
        return TRUE;
    });
}

BOOL WINAPI SFileCloseFile(HANDLE file) {
    return guarded(FALSE, [&](State& s) {
        if (!s.members.remove(toValue(file))) return fail(ERROR_INVALID_HANDLE);
        return TRUE;
    });
}

HANDLE WINAPI MpqOpenArchiveForUpdate(LPCSTR path, DWORD flags, DWORD maxFiles) {
    (void)maxFiles;  // the table size of a new archive is the library's own choice
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return openForUpdate(path, flags);
}

HANDLE WINAPI MpqOpenArchiveForUpdateW(LPCWSTR path, DWORD flags, DWORD maxFiles) {
    (void)maxFiles;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return openForUpdate(path, flags);
}

BOOL WINAPI MpqAddFileToArchiveEx(HANDLE update, LPCSTR localPath, LPCSTR name, DWORD flags,
                                  DWORD compression, DWORD level) {
    return addFile(update, localPath, name, flags, compression, level);
}

// The local file's path in UTF-16; the member name stays bytes, as inside the archive.
BOOL WINAPI MpqAddFileToArchiveExW(HANDLE update, LPCWSTR localPath, LPCSTR name, DWORD flags,
                                   DWORD compression, DWORD level) {
    return addFile(update, localPath, name, flags, compression, level);
}

BOOL WINAPI MpqDeleteFileWithLocale(HANDLE update, LPCSTR name, LCID locale) {
    if (!name) return fail(ERROR_INVALID_PARAMETER);
    return guarded(FALSE, [&](State& s) {
        sfmpq::UpdateArchive* opened = s.updates.find(toValue(update));
        if (!opened) return fail(ERROR_INVALID_HANDLE);
        ErrorCode error = ERROR_SUCCESS;
        if (!opened->deleteFile(name, locale, &error)) return fail(error);
        return TRUE;
    });
}

BOOL WINAPI MpqCompactArchive(HANDLE update) {
    return guarded(FALSE, [&](State& s) {
        sfmpq::UpdateArchive* opened = s.updates.find(toValue(update));
        if (!opened) return fail(ERROR_INVALID_HANDLE);
        ErrorCode error = ERROR_SUCCESS;
        if (!opened->compact(&error)) return fail(error);
        return TRUE;
    });
}

BOOL WINAPI MpqCloseUpdatedArchive(HANDLE update, DWORD reserved) {
    (void)reserved;
    return guarded(FALSE, [&](State& s) {
        std::unique_ptr<sfmpq::UpdateArchive> opened = s.updates.remove(toValue(update));
        if (!opened) return fail(ERROR_INVALID_HANDLE);
        ErrorCode error = ERROR_SUCCESS;
        if (!opened->close(&error)) return fail(error);
        return TRUE;
    });
}

}  // extern "C"

// Every export has exactly the type the program binds it with.
CONTRACT_CHECK_SFMPQ_EXPORTS();
CONTRACT_CHECK_SFMPQ_WIDE_EXPORTS();
