// Reading archives and members for the SFile* exports, over mpq/.
#include <string>

#include "mpq/archive.h"
#include "mpq/file_reader.h"
#include "sfmpq/backend.h"
#include "sfmpq/probe.h"

namespace sfmpq {
namespace {

class Member final : public MemberReader {
  public:
    explicit Member(std::unique_ptr<mpq::FileReader> reader) : reader_(std::move(reader)) {}

    uint32_t size() const override { return reader_->size(); }

    bool read(void* buffer, uint32_t count, uint32_t* got, ErrorCode* error) override {
        size_t n = 0;
        bool ok = count == 0 || reader_->read(buffer, count, &n);
        *got = static_cast<uint32_t>(n);
        if (!ok) *error = ERROR_FILE_CORRUPT;
        return ok;
    }

  private:
    std::unique_ptr<mpq::FileReader> reader_;
};

class Reading final : public ReadArchive {
  public:
    explicit Reading(std::unique_ptr<mpq::Archive> archive) : archive_(std::move(archive)) {}

    std::unique_ptr<MemberReader> openMember(const char* name, ErrorCode* error) override {
        if (!archive_->hasFile(name)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        std::string why;
        std::unique_ptr<mpq::FileReader> reader = archive_->openFile(name, &why);
        if (!reader) {
            *error = ERROR_FILE_CORRUPT;
            return nullptr;
        }
        return std::unique_ptr<MemberReader>(new Member(std::move(reader)));
    }

  private:
    std::unique_ptr<mpq::Archive> archive_;
};

}  // namespace

std::unique_ptr<ReadArchive> openReadArchive(const mpq::FilePath& path, ErrorCode* error) {
    std::string why;
    std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(path, &why);
    if (!archive) {
        *error =
            probeFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_FILE_CORRUPT);
        return nullptr;
    }
    return std::unique_ptr<ReadArchive>(new Reading(std::move(archive)));
}

}  // namespace sfmpq
