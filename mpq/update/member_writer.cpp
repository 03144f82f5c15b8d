#include "mpq/update/member_writer.h"

#include <zlib.h>

#include <cstring>

#include "mpq/compression/compression.h"
#include "mpq/crypto.h"
#include "mpq/limits.h"
#include "mpq/update/buffered_io.h"

namespace mpq {

bool MemorySource::read(uint8_t* data, size_t n, std::string* error) {
    if (n > bytes_.size() - pos_) {
        if (error) *error = "member data ends early";
        return false;
    }
    std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
}

std::unique_ptr<LocalFileSource> LocalFileSource::open(const FilePath& path, std::string* error) {
    std::unique_ptr<LocalFileSource> s(new LocalFileSource);
    s->file_ = PlatformFile::open(path, PlatformFile::Mode::Read, error);
    if (!s->file_ || !s->file_->size(&s->size_, error)) return nullptr;
    return s;
}

bool LocalFileSource::read(uint8_t* data, size_t n, std::string* error) {
    if (!file_->readAt(pos_, data, n, error)) return false;
    pos_ += n;
    return true;
}

namespace {

// Checksum the format keeps per stored sector: Adler-32 started at 0, over the sector as
// stored before encryption.
uint32_t sectorChecksum(const uint8_t* data, size_t n) {
    return static_cast<uint32_t>(adler32(0, data, static_cast<uInt>(n)));
}

// Stored sectors gather here before they go to the file in large writes.
constexpr size_t kWriteChunk = 1u << 20;

}  // namespace

bool storeMember(PlatformFile& out, uint64_t filePos, uint32_t blockPos, const std::string& name,
                 MemberSource& source, const StoreOptions& options, BlockEntry* block,
                 MemberChecksums* checksums, std::string* error) {
    const uint64_t size64 = source.size();
    if (size64 > limits::kMaxMemberSize) {
        if (error) *error = "the file is too large for an archive member";
        return false;
    }
    const uint32_t fileSize = uint32_t(size64);
    uint32_t flags = options.flags | blockflags::kExists;
    if (!(flags & blockflags::kEncrypted)) flags &= ~blockflags::kFixKey;
    // A checksum table belongs to compressed sectors only.
    if (!(flags & blockflags::kCompress) || (flags & blockflags::kSingleUnit))
        flags &= ~blockflags::kSectorCrc;
    if (fileSize == 0) flags &= ~(blockflags::kCompress | blockflags::kSectorCrc);
    if ((flags & blockflags::kSingleUnit) && fileSize > kMaxSingleUnitSize) {
        if (error) *error = "the file is too large to be stored as a single unit";
        return false;
    }
    const bool encrypted = flags & blockflags::kEncrypted;
    const bool compressed = flags & blockflags::kCompress;
    const uint32_t key =
        encrypted ? fileKey(name, blockPos, fileSize, flags & blockflags::kFixKey) : 0;
    const uint32_t unit =
        (flags & blockflags::kSingleUnit) ? (fileSize ? fileSize : 1) : options.sectorSize;
    const uint32_t sectors = fileSize == 0 ? 0 : (fileSize + unit - 1) / unit;
    const bool crc = flags & blockflags::kSectorCrc;
    const bool hasTable = compressed && !(flags & blockflags::kSingleUnit);
    const uint32_t tableEntries = hasTable ? sectors + 1 + (crc ? 1 : 0) : 0;
    const uint64_t tableBytes = uint64_t(tableEntries) * 4;

    std::vector<uint32_t> table(tableEntries);
    std::vector<uint32_t> sums;
    ChecksumBuilder checksum;
    std::vector<uint8_t> raw(unit), packed;
    AppendWriter writer(out, filePos + tableBytes, kWriteChunk);
    uint64_t storedSize = tableBytes;
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint32_t n = i + 1 < sectors ? unit : fileSize - i * unit;
        if (!source.read(raw.data(), n, error)) return false;
        checksum.update(raw.data(), n);
        // Encrypted in place in whichever buffer holds the stored form: with 16 MiB sectors
        // every extra copy counts.
        uint8_t* data = raw.data();
        size_t dataSize = n;
        if (compressed && compressSectorDeflate(raw.data(), n, options.level, packed)) {
            data = packed.data();
            dataSize = packed.size();
        }
        if (crc) sums.push_back(sectorChecksum(data, dataSize));
        if (encrypted) encryptBytes(data, dataSize, key + i);
        if (hasTable) table[i] = uint32_t(storedSize);
        if (!writer.write(data, dataSize, error)) return false;
        storedSize += dataSize;
        if (storedSize > 0xFFFFFFFFu) {
            if (error) *error = "the member's stored size is too large";
            return false;
        }
    }
    if (hasTable) table[sectors] = uint32_t(storedSize);
    if (crc) {
        // Stored plain after the last sector; the table gives its end.
        std::vector<uint8_t> bytes(sums.size() * 4);
        for (size_t i = 0; i < sums.size(); ++i)
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(sums[i] >> (8 * b));
        if (!writer.write(bytes.data(), bytes.size(), error)) return false;
        storedSize += bytes.size();
        table[sectors + 1] = uint32_t(storedSize);
    }
    if (!writer.drain(error)) return false;
    if (hasTable) {
        std::vector<uint8_t> bytes(tableBytes);
        for (size_t i = 0; i < table.size(); ++i)
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(table[i] >> (8 * b));
        if (encrypted) encryptBytes(bytes.data(), bytes.size(), key - 1);
        if (!out.writeAt(filePos, bytes.data(), bytes.size(), error)) return false;
    }
    block->filePos = blockPos;
    block->filePosHi = 0;
    block->compressedSize = uint32_t(storedSize);
    block->fileSize = fileSize;
    block->flags = flags;
    *checksums = checksum.finish(currentFileTime());
    return true;
}

}  // namespace mpq
