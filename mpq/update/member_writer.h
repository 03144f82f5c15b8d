// Storing one member: its data cut into sectors, each compressed with deflate when that makes
// it smaller, the sector offset table and sectors encrypted with the member's key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpq/block_table.h"
#include "mpq/update/attributes.h"
#include "mpq/update/platform_file.h"

namespace mpq {

// The bytes of a member being stored, read once from start to end.
class MemberSource {
  public:
    virtual ~MemberSource() = default;
    virtual uint64_t size() const = 0;
    virtual bool read(uint8_t* data, size_t n, std::string* error) = 0;
};

class MemorySource : public MemberSource {
  public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint8_t* data, size_t n, std::string* error) override;

  private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

class LocalFileSource : public MemberSource {
  public:
    // Null with a reason when the file cannot be opened.
    static std::unique_ptr<LocalFileSource> open(const FilePath& path, std::string* error);
    uint64_t size() const override { return size_; }
    bool read(uint8_t* data, size_t n, std::string* error) override;

  private:
    std::unique_ptr<PlatformFile> file_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

struct StoreOptions {
    // Block flags: kCompress, kEncrypted, kFixKey, kSingleUnit, kSectorCrc (kExists is added).
    uint32_t flags = blockflags::kCompress;
    int level = 9;
    uint32_t sectorSize = 4096;
};

// A single unit is compressed in one piece in memory, so it is bounded.
constexpr uint32_t kMaxSingleUnitSize = 16u << 20;

// Writes the member `name` (its key comes from the bare name) at file position `filePos`,
// which is `blockPos` relative to the archive. On success `*block` describes it and
// `*checksums` holds the CRC32 and MD5 of its data. The bytes written may be partial on
// failure; the caller owns their clean-up.
bool storeMember(PlatformFile& out, uint64_t filePos, uint32_t blockPos, const std::string& name,
                 MemberSource& source, const StoreOptions& options, BlockEntry* block,
                 MemberChecksums* checksums, std::string* error);

}  // namespace mpq
