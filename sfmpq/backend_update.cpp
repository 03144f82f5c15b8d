// Updating archives for the Mpq* exports, over mpq/update/.
#include <algorithm>
#include <string>

#include "contract/outside_libraries.h"
#include "mpq/update/update_session.h"
#include "sfmpq/backend.h"
#include "sfmpq/probe.h"

namespace sfmpq {
namespace {

// The flags and the compression pass through to the updater unchanged, so the bits the
// program sends must mean the same to it.
static_assert(contract::kOpenKeepListfile == mpq::openflags::kKeepListfile);
static_assert(contract::kOpenCreateIfMissing == mpq::openflags::kCreateIfMissing);
static_assert(contract::kAddReplaceExisting == mpq::addflags::kReplaceExisting);
static_assert(contract::kAddCompress == mpq::addflags::kCompress);
static_assert(contract::kAddEncrypt == mpq::addflags::kEncrypted);
static_assert(contract::kAddFixKey == mpq::addflags::kFixKey);
static_assert(contract::kCompressionDeflate == mpq::kCompressionDeflate);

class Updating final : public UpdateArchive {
  public:
    explicit Updating(std::unique_ptr<mpq::UpdateSession> session) : session_(std::move(session)) {}

    bool addFile(const mpq::FilePath& localPath, const char* name, uint32_t flags,
                 uint32_t compression, uint32_t level, ErrorCode* error) override {
        std::string why;
        if (session_->addFile(localPath, name, flags, compression,
                              static_cast<int>(std::min<uint32_t>(level, 9)), &why))
            return true;
        // A missing or unreadable local file explains itself; anything else is the archive.
        *error = probeFile(localPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           ERROR_WRITE_FAULT);
        return false;
    }

    bool deleteFile(const char* name, uint32_t locale, ErrorCode* error) override {
        std::string why;
        if (session_->deleteFile(name, static_cast<uint16_t>(locale), &why)) return true;
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }

    bool compact(ErrorCode* error) override {
        std::string why;
        if (session_->compact(&why)) return true;
        *error = ERROR_WRITE_FAULT;
        return false;
    }

    bool close(ErrorCode* error) override {
        std::string why;
        if (session_->close(&why)) return true;
        *error = ERROR_WRITE_FAULT;
        return false;
    }

  private:
    std::unique_ptr<mpq::UpdateSession> session_;
};

}  // namespace

std::unique_ptr<UpdateArchive> openUpdateArchive(const mpq::FilePath& path, uint32_t flags,
                                                 ErrorCode* error) {
    std::string why;
    std::unique_ptr<mpq::UpdateSession> session = mpq::UpdateSession::open(path, flags, &why);
    if (!session) {
        // Refused (not an archive, damaged, a newer format) or held by another program; the
        // file is left as it was either way. The updater wants the file to itself apart from
        // readers, as the probe asks, so a held file reports the system's own code.
        *error = probeFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, ERROR_FILE_CORRUPT);
        return nullptr;
    }
    return std::unique_ptr<UpdateArchive>(new Updating(std::move(session)));
}

}  // namespace sfmpq
