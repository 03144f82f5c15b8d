// Updating an archive in place: add, replace and delete members, then close (commit) or
// compact. At every moment the file at the archive's path is a valid archive holding either
// its old contents or the finished result:
// - during a session new member data only goes after everything the current header reaches;
// - close appends the new tables, flushes them to disk, then rewrites the header alone in one
//   write and flushes again;
// - compaction writes a complete compacted copy beside the archive, flushes it and renames it
//   over the archive.
// Any failure leaves the archive as it was (bytes appended by this session are cut off again)
// and reports a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mpq/block_table.h"
#include "mpq/header.h"
#include "mpq/update/archive_tables.h"
#include "mpq/update/platform_file.h"

namespace mpq {

// Flags of UpdateSession::open. Other bits are refused.
namespace openflags {
constexpr uint32_t kKeepListfile = 0x01;     // rewrite (listfile) to name every member
constexpr uint32_t kCreateIfMissing = 0x20;  // an archive that does not exist is created
}  // namespace openflags

// Flags of UpdateSession::addFile. Other bits (such as the old imploded flag, which needs a
// compressor we do not have) are refused.
namespace addflags {
constexpr uint32_t kReplaceExisting = 0x00000001;
constexpr uint32_t kCompress = blockflags::kCompress;
constexpr uint32_t kEncrypted = blockflags::kEncrypted;
constexpr uint32_t kFixKey = blockflags::kFixKey;  // meaningful with kEncrypted only
constexpr uint32_t kSingleUnit = blockflags::kSingleUnit;
constexpr uint32_t kSectorCrc = blockflags::kSectorCrc;
constexpr uint32_t kExists = blockflags::kExists;  // implied
}  // namespace addflags

// The compression argument of addFile with kCompress: the method byte. Deflate only.
constexpr uint32_t kCompressionDeflate = 0x02;

class UpdateSession {
  public:
    static std::unique_ptr<UpdateSession> open(const FilePath& path, uint32_t openFlags,
                                               std::string* error);
    // A session that was not closed drops its changes: the archive keeps its old contents.
    ~UpdateSession();
    UpdateSession(const UpdateSession&) = delete;
    UpdateSession& operator=(const UpdateSession&) = delete;

    // Stores the local file as member `name` (neutral locale). `level` is deflate's 0..9;
    // values outside are taken as 9. A failed add changes nothing and the session goes on.
    bool addFile(const FilePath& localPath, const std::string& name, uint32_t flags,
                 uint32_t compression, int level, std::string* error);
    // The same from bytes in memory.
    bool addBytes(const std::vector<uint8_t>& data, const std::string& name, uint32_t flags,
                  uint32_t compression, int level, std::string* error);
    // Deletes the member `name` of exactly `locale`.
    bool deleteFile(const std::string& name, uint16_t locale, std::string* error);
    // Makes the changes durable and ends the session (also when it fails).
    bool close(std::string* error);
    // Rewrites the archive, with the changes so far, without free space. The session stays
    // usable. On failure the archive and the session are as they were.
    bool compact(std::string* error);

    // For tests and tools.
    bool hasMember(const std::string& name) const;
    uint32_t hashTableSize() const { return tables_.hash.count(); }
    const std::string& path() const { return path_.shown(); }

  private:
    UpdateSession() = default;
    bool load(std::string* error);
    bool usable(std::string* error) const;
    bool addFrom(class MemberSource& source, const std::string& name, uint32_t flags,
                 uint32_t compression, int level, std::string* error);
    // Whether closing or compacting rewrites (listfile) to name every member.
    bool rewritesListfile() const {
        return (openFlags_ & openflags::kKeepListfile) && !listfileDeleted_;
    }
    void rememberName(const std::string& name);
    void rollback();

    FilePath path_{std::string()};
    uint32_t openFlags_ = 0;
    std::unique_ptr<PlatformFile> file_;
    Header header_;
    std::vector<uint8_t> headerBytes_;  // as the file holds them, to restore after a failure
    ArchiveTables tables_;
    bool listfileDeleted_ = false;
    std::vector<std::string> names_;  // every member name we know, in (listfile) order
    std::unordered_map<std::string, size_t> nameIndex_;  // normalized name -> names_ index
    uint64_t originalSize_ = 0;  // file size when the session (or the last compaction) began
    uint64_t appendPos_ = 0;     // where the next member's bytes go
    uint64_t fileEnd_ = 0;       // end of what this session wrote (or the old file's size)
    bool dirty_ = false;
    bool finished_ = false;
    std::string brokenReason_;
};

}  // namespace mpq
