// An archive opened read-only by StormLib, the independent reader the native checks of
// the archives our DLL wrote are made with.
#pragma once

#include <StormLib.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class StormArchive {
  public:
    explicit StormArchive(const std::string& path) {
        if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &handle_)) handle_ = nullptr;
    }
    StormArchive(const StormArchive&) = delete;
    StormArchive& operator=(const StormArchive&) = delete;
    ~StormArchive() {
        if (handle_) SFileCloseArchive(handle_);
    }
    bool isOpen() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }

    bool has(const std::string& name) const { return SFileHasFile(handle_, name.c_str()); }

    // The member's bytes; false when it cannot be opened or does not read whole.
    bool read(const std::string& name, std::vector<uint8_t>* out) const {
        HANDLE file = nullptr;
        if (!SFileOpenFileEx(handle_, name.c_str(), SFILE_OPEN_FROM_MPQ, &file)) return false;
        const DWORD size = SFileGetFileSize(file, nullptr);
        out->assign(size == SFILE_INVALID_SIZE ? 0 : size, 0);
        DWORD got = 0;
        const bool ok = size != SFILE_INVALID_SIZE &&
                        (size == 0 || SFileReadFile(file, out->data(), size, &got, nullptr)) &&
                        got == size;
        SFileCloseFile(file);
        return ok;
    }

    // True when the member's checksums in "(attributes)" (where it has any) match its bytes.
    bool checksumsHold(const std::string& name) const {
        return (SFileVerifyFile(handle_, name.c_str(), SFILE_VERIFY_ALL) &
                VERIFY_FILE_ERROR_MASK) == 0;
    }

    // Every member StormLib finds, by the names the archive's (listfile) gives; a member
    // without a name shows up as StormLib's "FileNNNNNNNN.xxx".
    std::set<std::string> members() const {
        std::set<std::string> names;
        SFILE_FIND_DATA found;
        HANDLE find = SFileFindFirstFile(handle_, "*", &found, nullptr);
        if (!find) return names;
        do {
            names.insert(found.cFileName);
        } while (SFileFindNextFile(find, &found));
        SFileFindClose(find);
        return names;
    }

  private:
    HANDLE handle_ = nullptr;
};
