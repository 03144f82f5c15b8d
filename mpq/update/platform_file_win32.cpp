// The file layer on Windows: the ANSI functions for byte paths, so they open as the system's
// code page spells them, and the wide functions for the names that code page cannot spell.
#include <windows.h>

#include "mpq/update/platform_file.h"

namespace mpq {

namespace {

std::string reason(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such file";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "the file is in use by another program";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "the file already exists";
        case ERROR_HANDLE_EOF:
            return "it ends early";
        default:
            return "system error " + std::to_string(code);
    }
}

bool fail(std::string* error, const std::string& what, const std::string& path, DWORD code) {
    if (error) *error = what + " \"" + path + "\": " + reason(code);
    return false;
}

HANDLE h(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Positions the handle for the next read or write. An offset passed in an OVERLAPPED does
// the same on a synchronous handle, but under Wine it costs a server round trip per call,
// some thirty times a seek and a plain read.
bool seekTo(HANDLE file, uint64_t offset) {
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, pos, nullptr, FILE_BEGIN) != 0;
}

// A byte path as the system's code page reads it, for a call that must take both as wide.
std::wstring wideOf(const FilePath& path) {
    if (path.isWide()) return path.wide();
    const std::string& bytes = path.bytes();
    const int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
    return wide;
}

// Large requests go in pieces a DWORD count can hold with room to spare.
constexpr size_t kMaxPiece = 64u << 20;

}  // namespace

std::unique_ptr<PlatformFile> PlatformFile::open(const FilePath& filePath, Mode mode,
                                                 std::string* error) {
    const std::string& path = filePath.shown();
    if (faultRequested("open")) {
        fail(error, "cannot open", path, ERROR_ACCESS_DENIED);
        return nullptr;
    }
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE,
          disposition = OPEN_EXISTING;
    switch (mode) {
        case Mode::Update:
            // The game reads its archive while it runs: then this open must fail, and while
            // we update, nobody else may write it.
            access = GENERIC_READ | GENERIC_WRITE;
            share = FILE_SHARE_READ;
            break;
        case Mode::CreateNew:
            access = GENERIC_READ | GENERIC_WRITE;
            share = 0;
            disposition = CREATE_NEW;
            break;
        case Mode::Read:
            break;
    }
    HANDLE f = filePath.isWide() ? CreateFileW(filePath.wide().c_str(), access, share, nullptr,
                                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : CreateFileA(filePath.bytes().c_str(), access, share, nullptr,
                                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        fail(error, "cannot open", path, GetLastError());
        return nullptr;
    }
    return std::unique_ptr<PlatformFile>(
        new PlatformFile(reinterpret_cast<std::intptr_t>(f), path));
}

PlatformFile::~PlatformFile() { close(); }

void PlatformFile::close() {
    if (h(handle_) != INVALID_HANDLE_VALUE && handle_ != 0) CloseHandle(h(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

bool PlatformFile::readAt(uint64_t offset, void* data, size_t size, std::string* error) {
    if (h(handle_) == INVALID_HANDLE_VALUE)
        return fail(error, "cannot read", path_, ERROR_INVALID_HANDLE);
    if (faultRequested("read")) return fail(error, "cannot read", path_, ERROR_READ_FAULT);
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        DWORD piece = static_cast<DWORD>(size < kMaxPiece ? size : kMaxPiece), got = 0;
        if (!seekTo(h(handle_), offset) || !ReadFile(h(handle_), p, piece, &got, nullptr))
            return fail(error, "cannot read", path_, GetLastError());
        if (got == 0) return fail(error, "cannot read", path_, ERROR_HANDLE_EOF);
        p += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool PlatformFile::writeAt(uint64_t offset, const void* data, size_t size, std::string* error) {
    if (h(handle_) == INVALID_HANDLE_VALUE)
        return fail(error, "cannot write", path_, ERROR_INVALID_HANDLE);
    if (faultRequested("write")) return fail(error, "cannot write", path_, ERROR_DISK_FULL);
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        DWORD piece = static_cast<DWORD>(size < kMaxPiece ? size : kMaxPiece), put = 0;
        if (!seekTo(h(handle_), offset) || !WriteFile(h(handle_), p, piece, &put, nullptr))
            return fail(error, "cannot write", path_, GetLastError());
        if (put == 0) return fail(error, "cannot write", path_, ERROR_DISK_FULL);
        p += put;
        size -= put;
        offset += put;
    }
    return true;
}

bool PlatformFile::flush(std::string* error) {
    if (h(handle_) == INVALID_HANDLE_VALUE)
        return fail(error, "cannot flush", path_, ERROR_INVALID_HANDLE);
    if (faultRequested("flush")) return fail(error, "cannot flush", path_, ERROR_WRITE_FAULT);
    if (!FlushFileBuffers(h(handle_))) return fail(error, "cannot flush", path_, GetLastError());
    return true;
}

bool PlatformFile::truncate(uint64_t size, std::string* error) {
    if (h(handle_) == INVALID_HANDLE_VALUE)
        return fail(error, "cannot truncate", path_, ERROR_INVALID_HANDLE);
    if (faultRequested("truncate")) return fail(error, "cannot truncate", path_, ERROR_WRITE_FAULT);
    LARGE_INTEGER pos;
    pos.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(h(handle_), pos, nullptr, FILE_BEGIN) || !SetEndOfFile(h(handle_)))
        return fail(error, "cannot truncate", path_, GetLastError());
    return true;
}

bool PlatformFile::size(uint64_t* size, std::string* error) {
    LARGE_INTEGER s;
    if (h(handle_) == INVALID_HANDLE_VALUE || !GetFileSizeEx(h(handle_), &s))
        return fail(error, "cannot read", path_, GetLastError());
    *size = static_cast<uint64_t>(s.QuadPart);
    return true;
}

bool replaceFile(const FilePath& from, const FilePath& to, bool overwrite, std::string* error) {
    if (faultRequested("rename"))
        return fail(error, "cannot replace", to.shown(), ERROR_ACCESS_DENIED);
    DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
    // The temporary file is always named like its archive, so both are wide or neither is.
    const BOOL moved = from.isWide() || to.isWide()
                           ? MoveFileExW(wideOf(from).c_str(), wideOf(to).c_str(), flags)
                           : MoveFileExA(from.bytes().c_str(), to.bytes().c_str(), flags);
    if (!moved) return fail(error, "cannot replace", to.shown(), GetLastError());
    return true;
}

bool removeFile(const FilePath& path) {
    return (path.isWide() ? DeleteFileW(path.wide().c_str()) : DeleteFileA(path.bytes().c_str())) !=
           0;
}

bool pathExists(const FilePath& path) {
    const DWORD attributes = path.isWide() ? GetFileAttributesW(path.wide().c_str())
                                           : GetFileAttributesA(path.bytes().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
}

}  // namespace mpq
