// Sequential access over PlatformFile with few system calls: a read window that serves
// ranges of a file in increasing order, and a writer that gathers appended bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpq/update/platform_file.h"

namespace mpq {

class ReadWindow {
  public:
    ReadWindow(PlatformFile& file, uint64_t fileSize, size_t capacity)
        : file_(file), fileSize_(fileSize), buffer_(capacity) {}
    size_t capacity() const { return buffer_.size(); }
    uint64_t fileSize() const { return fileSize_; }
    // Bytes [pos, pos + n) of the file (n <= capacity); null with a reason when they are not
    // all in the file or cannot be read.
    const uint8_t* get(uint64_t pos, size_t n, std::string* error) {
        if (n > buffer_.size() || pos > fileSize_ || n > fileSize_ - pos) {
            if (error) *error = "\"" + file_.path() + "\" is damaged: data past its end";
            return nullptr;
        }
        if (pos < start_ || pos + n > start_ + filled_) {
            uint64_t left = fileSize_ - pos;
            size_t want = left < buffer_.size() ? size_t(left) : buffer_.size();
            if (!file_.readAt(pos, buffer_.data(), want, error)) {
                filled_ = 0;
                return nullptr;
            }
            start_ = pos;
            filled_ = want;
        }
        return buffer_.data() + (pos - start_);
    }

  private:
    PlatformFile& file_;
    uint64_t fileSize_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

class AppendWriter {
  public:
    AppendWriter(PlatformFile& file, uint64_t pos, size_t capacity) : file_(file), pos_(pos) {
        buffer_.reserve(capacity);
    }
    // File position the next byte goes to.
    uint64_t position() const { return pos_ + buffer_.size(); }
    bool write(const void* data, size_t n, std::string* error) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (buffer_.size() + n > buffer_.capacity() && !drain(error)) return false;
        if (n >= buffer_.capacity()) {
            if (!file_.writeAt(pos_, p, n, error)) return false;
            pos_ += n;
            return true;
        }
        buffer_.insert(buffer_.end(), p, p + n);
        return true;
    }
    bool drain(std::string* error) {
        if (buffer_.empty()) return true;
        if (!file_.writeAt(pos_, buffer_.data(), buffer_.size(), error)) return false;
        pos_ += buffer_.size();
        buffer_.clear();
        return true;
    }

  private:
    PlatformFile& file_;
    uint64_t pos_;
    std::vector<uint8_t> buffer_;
};

}  // namespace mpq
