#pragma once
// The archive work behind the exports, over our mpq/ library. Everything here
// reports failure as a Win32 error code, which the exports hand to SetLastError.

#include <cstdint>
#include <memory>

#include "mpq/file_path.h"

namespace sfmpq {

using ErrorCode = uint32_t;

// One open member of a read archive: its size and a read position.
class MemberReader {
  public:
    virtual ~MemberReader() = default;
    virtual uint32_t size() const = 0;
    // Reads up to `count` bytes at the current position; `*got` is what was
    // delivered even on failure. False with the error on a damaged member.
    virtual bool read(void* buffer, uint32_t count, uint32_t* got, ErrorCode* error) = 0;
};

class ReadArchive {
  public:
    virtual ~ReadArchive() = default;
    virtual std::unique_ptr<MemberReader> openMember(const char* name, ErrorCode* error) = 0;
};

class UpdateArchive {
  public:
    virtual ~UpdateArchive() = default;
    virtual bool addFile(const mpq::FilePath& localPath, const char* name, uint32_t flags,
                         uint32_t compression, uint32_t level, ErrorCode* error) = 0;
    virtual bool deleteFile(const char* name, uint32_t locale, ErrorCode* error) = 0;
    virtual bool compact(ErrorCode* error) = 0;
    // Makes the changes durable; the object is finished afterwards either way.
    virtual bool close(ErrorCode* error) = 0;
};

// Paths come as the caller gave them: bytes from the ANSI exports, UTF-16 from the wide ones.
std::unique_ptr<ReadArchive> openReadArchive(const mpq::FilePath& path, ErrorCode* error);
std::unique_ptr<UpdateArchive> openUpdateArchive(const mpq::FilePath& path, uint32_t flags,
                                                 ErrorCode* error);

}  // namespace sfmpq
