// A file held open the way the running game holds its archive, for as long as the holder
// lives: on Windows without sharing, elsewhere by the update lock another process would
// take.
#pragma once

#include <memory>
#include <string>

#include "mpq/update/platform_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace mpq::test_support {

class HeldFile {
  public:
    explicit HeldFile(const std::string& path) {
#ifdef _WIN32
        handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) error_ = "CreateFileA failed";
#else
        file_ = PlatformFile::open(path, PlatformFile::Mode::Update, &error_);
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { release(); }

    bool held() const {
#ifdef _WIN32
        return handle_ != INVALID_HANDLE_VALUE;
#else
        return file_ != nullptr;
#endif
    }
    const std::string& error() const { return error_; }

    void release() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        file_.reset();
#endif
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    std::unique_ptr<PlatformFile> file_;
#endif
    std::string error_;
};

}  // namespace mpq::test_support
