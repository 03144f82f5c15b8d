#include "mpq/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mpq {
namespace {

int seekTo(FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

int64_t fileLength(FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return ftello(f);
#endif
}

class FileSource : public ByteSource {
  public:
    FileSource(FILE* f, uint64_t size) : file_(f) { size_ = size; }
    ~FileSource() override { std::fclose(file_); }

    size_t readAt(uint64_t offset, void* buffer, size_t n) override {
        if (n == 0 || offset >= size_) return 0;
        if (offset != position_ || !positionKnown_) {
            if (seekTo(file_, offset) != 0) {
                positionKnown_ = false;
                return 0;
            }
        }
        const size_t got = std::fread(buffer, 1, n, file_);
        position_ = offset + got;
        positionKnown_ = got == n;
        if (got != n) std::clearerr(file_);
        return got;
    }

  private:
    FILE* file_;
    uint64_t position_ = 0;
    bool positionKnown_ = false;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        size_ = bytes_.size();
    }
    size_t readAt(uint64_t offset, void* buffer, size_t n) override {
        if (offset >= size_) return 0;
        const size_t got = size_t(std::min<uint64_t>(n, size_ - offset));
        if (got) std::memcpy(buffer, bytes_.data() + offset, got);
        return got;
    }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const FilePath& path, std::string* error) {
#ifdef _WIN32
    FILE* f = path.isWide() ? _wfopen(path.wide().c_str(), L"rb")
                            : std::fopen(path.bytes().c_str(), "rb");
#else
    FILE* f = std::fopen(path.bytes().c_str(), "rb");
#endif
    if (!f) {
        if (error) *error = "cannot open " + path.shown() + ": " + std::strerror(errno);
        return nullptr;
    }
    const int64_t length = fileLength(f);
    if (length < 0) {
        std::fclose(f);
        if (error) *error = "cannot determine the size of " + path.shown();
        return nullptr;
    }
    return std::make_unique<FileSource>(f, uint64_t(length));
}

std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace mpq
