// Where an archive's bytes come from: a file opened read-only, or a block of memory (tests
// and the fuzzer). Reads are positional; the source remembers its file position so that
// consecutive reads do not seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mpq/file_path.h"

namespace mpq {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    uint64_t size() const { return size_; }
    // Reads up to `n` bytes at `offset`; returns how many were read (fewer only at the end of
    // the source or on a read error).
    virtual size_t readAt(uint64_t offset, void* buffer, size_t n) = 0;
    // Reads exactly `n` bytes; false when they are not all there.
    bool readExact(uint64_t offset, void* buffer, size_t n) {
        return readAt(offset, buffer, n) == n;
    }

  protected:
    uint64_t size_ = 0;
};

// A file opened for reading in binary mode (fopen, or _wfopen for a wide path on Windows).
std::unique_ptr<ByteSource> openFileSource(const FilePath& path, std::string* error);
std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes);

}  // namespace mpq
