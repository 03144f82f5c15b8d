/*
 * Opens an MPQ archive from a file or from bytes in memory and answers lookups against it.
 * openSourceUnguarded finds the header, reads the hash and block tables as far as they lie inside
 * the file, applies the high block table, and loads member names from (listfile). openSource turns
 * a failed allocation into an error message. Lookups go through the hash table, filtered by
 * usableBlock, and openBlock passes the shared ArchiveState to a FileReader for the member's
 * bytes. listNames and unnamedSlots split the occupied slots into those a known name reaches and
 * the rest.
 */
#include "mpq/archive.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "mpq/archive_state.h"
#include "mpq/byte_source.h"
#include "mpq/crypto.h"
#include "mpq/file_reader.h"
#include "mpq/limits.h"
#include "mpq/listfile.h"

namespace mpq {
namespace {

// Reads the part of a table that lies inside the file. A last entry cut by the end of the
// file is completed with zeros, as the game reads it; entries wholly past the end are left
// out (the table classes treat them as absent).
std::vector<uint8_t> readTablePart(ByteSource& source, uint64_t pos, uint64_t declaredBytes,
                                   size_t entrySize) {
    const uint64_t end = source.size();
    // A table that starts at or past the end of the file yields no entries.
    if (pos >= end) return {};
    const uint64_t inFile = std::min<uint64_t>(declaredBytes, end - pos);
    // Rounds up to whole entries. With entrySize 16 and 40 bytes inside the file, entries is 3 and
    // the vector holds 48 bytes, the last 8 staying zero.
    const uint64_t entries = (inFile + entrySize - 1) / entrySize;
    std::vector<uint8_t> bytes(size_t(entries * entrySize), 0);
    const size_t got = source.readAt(pos, bytes.data(), size_t(inFile));
    // A short read keeps only the whole entries actually read: 20 bytes got of 40 leaves one
    // 16-byte entry.
    if (got < inFile) bytes.resize((got / entrySize) * entrySize);
    return bytes;
}

// A table position with its high word when that keeps it inside the file; the game knows
// only the low 32 bits, and protectors fill the rest with anything.
uint64_t tablePos(uint64_t archiveOffset, uint64_t full, uint32_t low, uint64_t fileSize) {
    // With archiveOffset 0, a full position of 0x100000200 and a 0x10000-byte file, withHigh lies
    // past the end, so the low word gives 0x200.
    const uint64_t withHigh = archiveOffset + full;
    return withHigh < fileSize ? withHigh : archiveOffset + low;
}

}  // namespace

Archive::~Archive() = default;

// Size of the whole source, not measured from the archive's header offset.
uint64_t Archive::fileSize() const { return state_->source->size(); }

std::unique_ptr<Archive> Archive::open(const FilePath& path, std::string* error) {
    std::unique_ptr<ByteSource> source = openFileSource(path, error);
    if (!source) return nullptr;
    return openSource(std::move(source), error);
}

std::unique_ptr<Archive> Archive::openMemory(std::vector<uint8_t> bytes, std::string* error) {
    return openSource(memorySource(std::move(bytes)), error);
}

std::unique_ptr<Archive> Archive::openSource(std::unique_ptr<ByteSource> source,
                                             std::string* error) {
    // Only allocation failure is caught here; every other failure is reported through error by
    // openSourceUnguarded.
    try {
        return openSourceUnguarded(std::move(source), error);
    } catch (const std::bad_alloc&) {
        // Tables are capped, but a 32-bit process may still lack the room for them.
        if (error) *error = "not enough memory to open the archive";
        return nullptr;
    }
}

std::unique_ptr<Archive> Archive::openSourceUnguarded(std::unique_ptr<ByteSource> source,
                                                      std::string* error) {
    std::unique_ptr<Archive> a(new Archive());
    // state_ is the shared_ptr that openBlock later hands to each FileReader::create.
    a->state_ = std::make_shared<ArchiveState>();
    a->state_->source = std::move(source);
    ByteSource& src = *a->state_->source;
    if (!findHeader(src, &a->header_, error)) return nullptr;
    const Header& h = a->header_;
    const uint64_t fileSize = src.size();

    // An oversized hash table is refused outright, while an oversized block table count below is
    // only clamped to its limit.
    if (h.hashTableCount > limits::kMaxHashTableEntries) {
        if (error) *error = "the archive's hash table is impossibly large";
        return nullptr;
    }
    a->hashTablePos_ = tablePos(h.archiveOffset, h.hashTableOffset(), h.hashTablePos, fileSize);
    // HashTable gets the declared count even when fewer entries could be read from the file.
    a->hashTable_ = HashTable(
        h.hashTableCount,
        HashTable::decode(readTablePart(
            src, a->hashTablePos_, uint64_t(h.hashTableCount) * kHashEntrySize, kHashEntrySize)));

    const uint32_t blockCount = std::min(h.blockTableCount, limits::kMaxBlockTableEntries);
    a->blockTablePos_ = tablePos(h.archiveOffset, h.blockTableOffset(), h.blockTablePos, fileSize);
    a->blocks_ = BlockTable::decode(readTablePart(
        src, a->blockTablePos_, uint64_t(blockCount) * kBlockEntrySize, kBlockEntrySize));

    // The high block table holds 16 bits per block, hence two bytes each. It is applied only when
    // it lies wholly inside the file and reads in full; otherwise it is ignored.
    if (h.hasV1Fields() && h.hiBlockTablePos != 0) {
        const uint64_t pos = h.archiveOffset + h.hiBlockTablePos;
        const uint64_t bytes = uint64_t(a->blocks_.size()) * 2;
        // Comparing against fileSize - pos, with pos already below fileSize, keeps pos + bytes
        // from wrapping.
        if (pos < fileSize && bytes <= fileSize - pos) {
            std::vector<uint8_t> hi(static_cast<size_t>(bytes));
            if (src.readExact(pos, hi.data(), hi.size())) {
                BlockTable::applyHiBlockTable(hi, &a->blocks_);
            }
        }
        // A high word that points outside the file is one the game never saw.
        for (BlockEntry& b : a->blocks_) {
            if (b.filePosHi != 0 && a->blockFilePos(b) >= fileSize) b.filePosHi = 0;
        }
    }

    // The names: a missing or unreadable (listfile) only leaves the archive without them.
    std::vector<uint8_t> list;
    std::string ignored;
    const int64_t slot = a->findEntry(kListfileName);
    if (slot >= 0) {
        // findEntry accepts only slots whose block passes usableBlock, so blockIndex is within
        // blocks_ here.
        const BlockEntry& b = a->blocks_[a->hashTable_.entry(uint32_t(slot)).blockIndex];
        // The size cap is checked before reading, so an oversized (listfile) is skipped rather
        // than allocated; read errors are dropped into ignored.
        if (b.fileSize <= limits::kMaxListfileSize && a->readFile(kListfileName, &list, &ignored)) {
            a->listfile_ = parseListfile(std::string(list.begin(), list.end()));
        }
    }
    return a;
}

// An index past the table, a block whose exists() is false, or one carrying the delete marker is
// not usable.
bool Archive::usableBlock(uint32_t blockIndex) const {
    if (blockIndex >= blocks_.size()) return false;
    const BlockEntry& b = blocks_[blockIndex];
    return b.exists() && (b.flags & blockflags::kDeleteMarker) == 0;
}

int64_t Archive::findEntry(const std::string& name, uint16_t locale) const {
    return hashTable_.find(name, locale, [this](uint32_t bi) { return usableBlock(bi); });
}

std::unique_ptr<FileReader> Archive::openBlock(uint32_t blockIndex, const std::string& name,
                                               std::string* error) const {
    if (blockIndex >= blocks_.size()) {
        if (error) *error = "no such block in the archive";
        return nullptr;
    }
    const BlockEntry& b = blocks_[blockIndex];
    // With an empty name there is no key: haveKey is false and key is 0. Otherwise the key comes
    // from the name, the block's position and size, and its fix-key flag.
    const bool haveKey = !name.empty();
    const uint32_t key = haveKey ? fileKey(name, b.filePos, b.fileSize, b.hasFixKey()) : 0;
    return FileReader::create(state_, b, blockFilePos(b), sectorSize(), haveKey, key, error);
}

std::unique_ptr<FileReader> Archive::openFile(const std::string& name, std::string* error,
                                              uint16_t locale) const {
    const int64_t slot = findEntry(name, locale);
    if (slot < 0) {
        if (error) *error = "no member named " + name;
        return nullptr;
    }
    return openBlock(hashTable_.entry(uint32_t(slot)).blockIndex, name, error);
}

bool Archive::readFile(const std::string& name, std::vector<uint8_t>* out,
                       std::string* error) const {
    std::unique_ptr<FileReader> r = openFile(name, error);
    if (!r) return false;
    // readAll's failure text goes to error; when openFile fails, it has already set error itself.
    if (!r->readAll(out)) {
        if (error) *error = r->error();
        return false;
    }
    return true;
}

std::vector<std::string> Archive::listNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // Lists only names with a usable entry. Duplicates are judged by normalizedMemberName, keeping
    // the first spelling the listfile gives.
    for (const std::string& name : listfile_) {
        if (findEntry(name) >= 0 && seen.insert(normalizedMemberName(name)).second) {
            names.push_back(name);
        }
    }
    // The three internal members are added when present, even if the listfile leaves them out,
    // unless already listed under a name that normalizes the same.
    for (const char* internal : {kListfileName, kAttributesName, kSignatureName}) {
        if (findEntry(internal) >= 0 && seen.insert(normalizedMemberName(internal)).second) {
            names.push_back(internal);
        }
    }
    return names;
}

std::vector<uint32_t> Archive::unnamedSlots() const {
    // A slot is named when its two hashes are those of a known name, in whatever locale.
    std::unordered_set<uint64_t> named;
    for (const std::string& name : listNames()) {
        uint32_t a;
        uint32_t b;
        nameHashes(name, &a, &b);
        // Both 32-bit hashes are packed into one 64-bit key, and slots are compared in the same
        // packing below.
        named.insert(uint64_t(a) << 32 | b);
    }
    std::vector<uint32_t> slots;
    const std::vector<HashEntry>& entries = hashTable_.entries();
    for (uint32_t slot = 0; slot < entries.size(); ++slot) {
        const HashEntry& e = entries[slot];
        // Free, deleted and unusable slots count as neither named nor unnamed and are skipped.
        if (e.isFree() || e.isDeleted() || !usableBlock(e.blockIndex)) continue;
        if (!named.count(uint64_t(e.nameA) << 32 | e.nameB)) slots.push_back(slot);
    }
    return slots;
}

// filePos counts from the start of the source, not from the archive offset; the result is
// readExact's.
bool Archive::readRaw(uint64_t filePos, void* buffer, size_t n) const {
    return state_->source->readExact(filePos, buffer, n);
}

}  // namespace mpq
