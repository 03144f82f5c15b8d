// An archive opened for reading: its header and tables, member lookup by name, and readers
// for the members. Each Archive is an object of its own; nothing is shared between them.
// An archive and its readers share one open file and are used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpq/block_table.h"
#include "mpq/file_path.h"
#include "mpq/hash_table.h"
#include "mpq/header.h"

namespace mpq {

class ByteSource;
class FileReader;
struct ArchiveState;

class Archive {
  public:
    // Opens the archive at `path` read-only. Null with a reason in `error` when the file
    // cannot be read or holds no archive.
    static std::unique_ptr<Archive> open(const FilePath& path, std::string* error);
    // The same over bytes in memory.
    static std::unique_ptr<Archive> openMemory(std::vector<uint8_t> bytes, std::string* error);
    ~Archive();

    const Header& header() const { return header_; }
    const HashTable& hashTable() const { return hashTable_; }
    // Entries inside the file (a declared count reaching past its end is cut there).
    const std::vector<BlockEntry>& blockTable() const { return blocks_; }
    uint64_t fileSize() const;
    uint32_t sectorSize() const { return header_.sectorSize(); }
    // Absolute file positions of the tables as they were read.
    uint64_t hashTableFilePos() const { return hashTablePos_; }
    uint64_t blockTableFilePos() const { return blockTablePos_; }
    // Absolute file position of a block's stored bytes.
    uint64_t blockFilePos(const BlockEntry& block) const {
        return header_.archiveOffset + block.offset();
    }

    // Hash slot of the member `name`, or -1. Entries whose block index is out of range, or
    // whose block does not exist or is a delete marker, are passed over.
    int64_t findEntry(const std::string& name, uint16_t locale = kLocaleNeutral) const;
    bool hasFile(const std::string& name) const { return findEntry(name) >= 0; }

    // A reader of the member `name`; null with a reason when it is missing or its stored
    // form is damaged. Readers stay valid after the Archive is destroyed.
    std::unique_ptr<FileReader> openFile(const std::string& name, std::string* error,
                                         uint16_t locale = kLocaleNeutral) const;
    // A reader of block `blockIndex`. `name` gives the key of an encrypted member; with an
    // empty name the key of an encrypted compressed member is found from its sector table.
    std::unique_ptr<FileReader> openBlock(uint32_t blockIndex, const std::string& name,
                                          std::string* error) const;
    // The whole member into `out`.
    bool readFile(const std::string& name, std::vector<uint8_t>* out, std::string* error) const;

    // Names as the (listfile) gives them (possibly naming members that do not exist).
    const std::vector<std::string>& listfileNames() const { return listfile_; }
    // Existing members by name: those of the (listfile) that are present, then the internal
    // files (listfile), (attributes), (signature) when present and not already named.
    std::vector<std::string> listNames() const;
    // Hash slots of members that no name of listNames() reaches.
    std::vector<uint32_t> unnamedSlots() const;

    // Raw stored bytes at an absolute file position (for copying members unchanged).
    bool readRaw(uint64_t filePos, void* buffer, size_t n) const;

  private:
    Archive() = default;
    static std::unique_ptr<Archive> openSource(std::unique_ptr<ByteSource> source,
                                               std::string* error);
    static std::unique_ptr<Archive> openSourceUnguarded(std::unique_ptr<ByteSource> source,
                                                        std::string* error);
    bool usableBlock(uint32_t blockIndex) const;

    std::shared_ptr<ArchiveState> state_;
    Header header_;
    HashTable hashTable_;
    std::vector<BlockEntry> blocks_;
    std::vector<std::string> listfile_;
    uint64_t hashTablePos_ = 0;
    uint64_t blockTablePos_ = 0;
};

}  // namespace mpq
