// The file layer on POSIX systems (the native build and its tests).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mpq/update/platform_file.h"

namespace mpq {

namespace {

bool fail(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " \"" + path + "\": " + strerror(err);
    return false;
}

// An injected fault looks like the disk refusing the operation.
bool injected(const char* op, int* err) {
    if (!faultRequested(op)) return false;
    *err = EIO;
    return true;
}

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::unique_ptr<PlatformFile> PlatformFile::open(const FilePath& filePath, Mode mode,
                                                 std::string* error) {
    const std::string& path = filePath.bytes();
    int err = 0;
    if (injected("open", &err)) {
        fail(error, "cannot open", path, err);
        return nullptr;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Update:
            flags |= O_RDWR;
            break;
        case Mode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case Mode::Read:
            flags |= O_RDONLY;
            break;
    }
    int f = ::open(path.c_str(), flags, 0644);
    if (f < 0) {
        fail(error, "cannot open", path, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        fail(error, "cannot open", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return nullptr;
    }
    // Two updaters on one archive would overwrite each other's appended data.
    if (mode != Mode::Read && flock(f, LOCK_EX | LOCK_NB) != 0) {
        ::close(f);
        if (error) *error = "\"" + path + "\" is in use by another program";
        return nullptr;
    }
    return std::unique_ptr<PlatformFile>(new PlatformFile(f, path));
}

PlatformFile::~PlatformFile() { close(); }

void PlatformFile::close() {
    if (handle_ >= 0) ::close(fd(handle_));
    handle_ = -1;
}

bool PlatformFile::readAt(uint64_t offset, void* data, size_t size, std::string* error) {
    int err = 0;
    if (handle_ < 0) return fail(error, "cannot read", path_, EBADF);
    if (injected("read", &err)) return fail(error, "cannot read", path_, err);
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = pread(fd(handle_), p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error, "cannot read", path_, errno);
        if (n == 0) {
            if (error) *error = "cannot read \"" + path_ + "\": it ends early";
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool PlatformFile::writeAt(uint64_t offset, const void* data, size_t size, std::string* error) {
    int err = 0;
    if (handle_ < 0) return fail(error, "cannot write", path_, EBADF);
    if (injected("write", &err)) return fail(error, "cannot write", path_, ENOSPC);
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd(handle_), p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error, "cannot write", path_, errno);
        if (n == 0) return fail(error, "cannot write", path_, ENOSPC);
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool PlatformFile::flush(std::string* error) {
    int err = 0;
    if (handle_ < 0) return fail(error, "cannot flush", path_, EBADF);
    if (injected("flush", &err)) return fail(error, "cannot flush", path_, err);
    if (fsync(fd(handle_)) != 0) return fail(error, "cannot flush", path_, errno);
    return true;
}

bool PlatformFile::truncate(uint64_t size, std::string* error) {
    int err = 0;
    if (handle_ < 0) return fail(error, "cannot truncate", path_, EBADF);
    if (injected("truncate", &err)) return fail(error, "cannot truncate", path_, err);
    if (ftruncate(fd(handle_), static_cast<off_t>(size)) != 0)
        return fail(error, "cannot truncate", path_, errno);
    return true;
}

bool PlatformFile::size(uint64_t* size, std::string* error) {
    struct stat st;
    if (handle_ < 0) return fail(error, "cannot read", path_, EBADF);
    if (fstat(fd(handle_), &st) != 0) return fail(error, "cannot read", path_, errno);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool replaceFile(const FilePath& fromPath, const FilePath& toPath, bool overwrite,
                 std::string* error) {
    const std::string& from = fromPath.bytes();
    const std::string& to = toPath.bytes();
    int err = 0;
    if (injected("rename", &err)) return fail(error, "cannot replace", to, err);
    int r;
    if (overwrite) {
        r = rename(from.c_str(), to.c_str());
    } else {
        r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace form: a hard link refuses existing names.
            r = link(from.c_str(), to.c_str());
            if (r == 0) unlink(from.c_str());
        }
    }
    if (r != 0) return fail(error, "cannot replace", to, errno);
    // The rename itself is only durable once the folder is on disk.
    int dir = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

bool removeFile(const FilePath& path) { return unlink(path.bytes().c_str()) == 0; }

bool pathExists(const FilePath& path) {
    struct stat st;
    return stat(path.bytes().c_str(), &st) == 0;
}

}  // namespace mpq
