#include "mpq/update/update_session.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "mpq/archive.h"
#include "mpq/crypto.h"
#include "mpq/limits.h"
#include "mpq/listfile.h"
#include "mpq/update/buffered_io.h"
#include "mpq/update/member_mover.h"
#include "mpq/update/member_writer.h"

namespace mpq {

namespace {

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

constexpr uint32_t kKnownOpenFlags = openflags::kKeepListfile | openflags::kCreateIfMissing;
constexpr uint32_t kKnownAddFlags =
    addflags::kReplaceExisting | addflags::kCompress | addflags::kEncrypted | addflags::kFixKey |
    addflags::kSingleUnit | addflags::kSectorCrc | addflags::kExists;

// Slots of a new archive: room for a few hundred members before the table has to grow.
constexpr uint32_t kNewHashTableSize = 1024;
constexpr uint16_t kNewSectorShift = 3;

// The old header's tables may reach past the end of the file (the game tolerates that). New
// data must not land inside them, so it goes after them; this bounds the gap that leaves.
constexpr uint64_t kMaxTableOverhang = 64u << 20;

// Buffers for moving members during compaction: peak memory stays a few megabytes.
constexpr size_t kCopyWindow = 1u << 20;

bool isInternalName(const std::string& name) {
    return sameMemberName(name, kListfileName) || sameMemberName(name, kAttributesName) ||
           sameMemberName(name, kSignatureName);
}

bool liveBlock(const std::vector<BlockEntry>& blocks, uint32_t index) {
    return index < blocks.size() && blocks[index].exists() &&
           !(blocks[index].flags & blockflags::kDeleteMarker);
}

bool inUse(const HashEntry& e) { return !e.isFree() && !e.isDeleted(); }

// Slot of `name` in `locale` (any locale when `anyLocale`), or -1.
int64_t findSlot(const std::vector<HashEntry>& hash, const std::string& name, uint16_t locale,
                 bool anyLocale) {
    const uint32_t count = uint32_t(hash.size());
    if (count == 0) return -1;
    uint32_t a, b;
    nameHashes(name, &a, &b);
    uint32_t slot = hashStartSlot(name, count);
    for (uint32_t steps = 0; steps < count; ++steps) {
        const HashEntry& e = hash[slot];
        if (e.isFree()) return -1;
        if (!e.isDeleted() && e.nameA == a && e.nameB == b && (anyLocale || e.locale == locale))
            return slot;
        slot = slot + 1 == count ? 0 : slot + 1;
    }
    return -1;
}

// First slot a new entry for `name` may take, or -1 when the table is full.
int64_t insertSlot(const std::vector<HashEntry>& hash, const std::string& name) {
    const uint32_t count = uint32_t(hash.size());
    if (count == 0) return -1;
    uint32_t slot = hashStartSlot(name, count);
    for (uint32_t steps = 0; steps < count; ++steps) {
        if (!inUse(hash[slot])) return slot;
        slot = slot + 1 == count ? 0 : slot + 1;
    }
    return -1;
}

uint32_t references(const std::vector<HashEntry>& hash, uint32_t block) {
    uint32_t n = 0;
    for (const HashEntry& e : hash)
        if (inUse(e) && e.blockIndex == block) ++n;
    return n;
}

// A deleted slot whose next slot is free ends no probe that could go on: it becomes free too,
// and so does the run of deleted slots before it.
void tidyDeleted(std::vector<HashEntry>& hash, uint32_t slot) {
    const uint32_t count = uint32_t(hash.size());
    for (uint32_t steps = 0; steps < count; ++steps) {
        uint32_t next = slot + 1 == count ? 0 : slot + 1;
        if (!hash[slot].isDeleted() || !hash[next].isFree()) return;
        hash[slot] = HashEntry();
        slot = slot == 0 ? count - 1 : slot - 1;
    }
}

// Beside the archive, under a name of our own: a leftover from a crash is ours to remove.
std::string tempPathFor(const std::string& path) { return path + ".mpqtmp"; }

// Writes a new empty archive to `path` through a file beside it, so that a crash never
// leaves a half-made archive under the name.
bool createEmptyArchive(const std::string& path, std::string* error) {
    const std::string temp = tempPathFor(path);
    removeFile(temp);
    Header h;
    h.headerSize = kHeaderSizeV0;
    h.formatVersion = 0;
    h.sectorShift = kNewSectorShift;
    h.hashTablePos = kHeaderSizeV0;
    h.hashTableCount = kNewHashTableSize;
    h.blockTablePos = kHeaderSizeV0 + kNewHashTableSize * uint32_t(kHashEntrySize);
    h.blockTableCount = 0;
    h.archiveSize = h.blockTablePos;
    std::vector<uint8_t> bytes = serializeHeader(h);
    std::vector<uint8_t> table = HashTable::encode(std::vector<HashEntry>(kNewHashTableSize));
    bytes.insert(bytes.end(), table.begin(), table.end());
    {
        auto f = PlatformFile::open(temp, PlatformFile::Mode::CreateNew, error);
        if (!f) return false;
        if (!f->writeAt(0, bytes.data(), bytes.size(), error) || !f->flush(error)) {
            f.reset();
            removeFile(temp);
            return false;
        }
    }
    if (!replaceFile(temp, path, false, error)) {
        removeFile(temp);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<UpdateSession> UpdateSession::open(const std::string& path, uint32_t openFlags,
                                                   std::string* error) {
    if (openFlags & ~kKnownOpenFlags) {
        fail(
            error, "unsupported open flags 0x" + [&] {
                char buf[16];
                snprintf(buf, sizeof buf, "%X", openFlags & ~kKnownOpenFlags);
                return std::string(buf);
            }());
        return nullptr;
    }
    if (!pathExists(path)) {
        if (!(openFlags & openflags::kCreateIfMissing)) {
            fail(error, "no archive \"" + path + "\"");
            return nullptr;
        }
        if (!createEmptyArchive(path, error)) return nullptr;
    }
    std::unique_ptr<UpdateSession> s(new UpdateSession);
    s->path_ = path;
    s->openFlags_ = openFlags;
    s->file_ = PlatformFile::open(path, PlatformFile::Mode::Update, error);
    if (!s->file_ || !s->load(error)) {
        // Nothing is written yet; a rollback would cut the file to a size load never read.
        s->finished_ = true;
        return nullptr;
    }
    return s;
}

UpdateSession::~UpdateSession() {
    if (!finished_) rollback();
}

bool UpdateSession::load(std::string* error) {
    std::unique_ptr<Archive> archive = Archive::open(path_, error);
    if (!archive) return false;
    header_ = archive->header();
    if (header_.formatVersion >= 2 && header_.headerSize > kHeaderSizeV1)
        return fail(error, "\"" + path_ + "\" has a newer archive format that cannot be updated");
    Tables t;
    t.blocks = archive->blockTable();
    for (const BlockEntry& b : t.blocks)
        if (b.filePosHi != 0)
            return fail(error, "\"" + path_ + "\" is larger than 4 GiB and cannot be updated");
    const HashTable& hash = archive->hashTable();
    t.hash.resize(hash.count());
    for (uint32_t i = 0; i < hash.count(); ++i) t.hash[i] = hash.entry(i);

    names_.clear();
    nameIndex_.clear();
    for (const std::string& name : archive->listNames()) rememberName(name);
    if (archive->hasFile(kAttributesName)) {
        std::vector<uint8_t> bytes;
        AttributesTable table;
        // One we cannot read is left as it is rather than rewritten from guesses.
        if (archive->readFile(kAttributesName, &bytes, nullptr) &&
            AttributesTable::parse(bytes.data(), bytes.size(), uint32_t(t.blocks.size()), &table))
            t.attributes = std::move(table);
    }
    tables_ = std::move(t);
    listfileDeleted_ = false;

    if (!file_->size(&originalSize_, error)) return false;
    headerBytes_.assign(header_.serializedSize(), 0);
    if (!file_->readAt(header_.archiveOffset, headerBytes_.data(), headerBytes_.size(), error))
        return false;
    // New data goes after the file and after anything the old tables claim, so that the old
    // header keeps reading exactly what it read before.
    uint64_t end = originalSize_;
    end = std::max(end, header_.archiveOffset + archive->header().hashTableOffset() +
                            uint64_t(header_.hashTableCount) * kHashEntrySize);
    end = std::max(end, header_.archiveOffset + archive->header().blockTableOffset() +
                            uint64_t(header_.blockTableCount) * kBlockEntrySize);
    if (end - originalSize_ > kMaxTableOverhang)
        return fail(error, "\"" + path_ + "\" is damaged: its tables reach far past its end");
    appendPos_ = end;
    fileEnd_ = originalSize_;
    dirty_ = false;
    return true;
}

void UpdateSession::rememberName(const std::string& name) {
    std::string key = normalizedMemberName(name);
    if (nameIndex_.count(key)) return;
    nameIndex_[key] = names_.size();
    names_.push_back(name);
}

bool UpdateSession::usable(std::string* error) const {
    if (finished_) return fail(error, "the archive was already closed");
    if (!brokenReason_.empty()) return fail(error, brokenReason_);
    return true;
}

bool UpdateSession::hasMember(const std::string& name) const {
    int64_t slot = findSlot(tables_.hash, name, 0, true);
    return slot >= 0 && liveBlock(tables_.blocks, tables_.hash[slot].blockIndex);
}

void UpdateSession::rollback() {
    uint64_t size = 0;
    if (file_ && file_->size(&size, nullptr) && size > originalSize_)
        file_->truncate(originalSize_, nullptr);
    file_.reset();
}

bool UpdateSession::addFile(const std::string& localPath, const std::string& name, uint32_t flags,
                            uint32_t compression, int level, std::string* error) {
    if (!usable(error)) return false;
    std::string why;
    auto source = LocalFileSource::open(localPath, &why);
    if (!source) return fail(error, why);
    return addFrom(*source, name, flags, compression, level, error);
}

bool UpdateSession::addBytes(const std::vector<uint8_t>& data, const std::string& name,
                             uint32_t flags, uint32_t compression, int level, std::string* error) {
    if (!usable(error)) return false;
    MemorySource source(data);
    return addFrom(source, name, flags, compression, level, error);
}

bool UpdateSession::placeFor(Tables& t, const std::string& name, int64_t* slot, uint32_t* block,
                             std::string* error) const {
    *slot = findSlot(t.hash, name, kLocaleNeutral, false);
    if (*slot >= 0) {
        uint32_t old = t.hash[*slot].blockIndex;
        // A block that other entries share (seen in protected archives) is left to them.
        if (old < t.blocks.size() && references(t.hash, old) == 1) {
            *block = old;
            return true;
        }
    } else {
        *slot = insertSlot(t.hash, name);
        if (*slot < 0) {
            if (!growHashTable(t, error)) return false;
            *slot = insertSlot(t.hash, name);
            if (*slot < 0) return fail(error, "the hash table is full");
        }
    }
    std::vector<bool> referenced(t.blocks.size(), false);
    for (const HashEntry& e : t.hash)
        if (inUse(e) && e.blockIndex < t.blocks.size()) referenced[e.blockIndex] = true;
    for (uint32_t i = 0; i < t.blocks.size(); ++i) {
        if (!referenced[i] && !t.blocks[i].exists()) {
            *block = i;
            return true;
        }
    }
    if (t.blocks.size() >= limits::kMaxBlockTableEntries)
        return fail(error, "the archive holds too many members");
    *block = uint32_t(t.blocks.size());
    t.blocks.push_back(BlockEntry());
    if (t.attributes) t.attributes->resize(t.blocks.size());
    return true;
}

bool UpdateSession::growHashTable(Tables& t, std::string* error) const {
    // Entries are placed by their names, which the table itself does not keep.
    std::unordered_map<uint64_t, const std::string*> byHash;
    for (const std::string& name : names_) {
        uint32_t a, b;
        nameHashes(name, &a, &b);
        byHash[uint64_t(a) << 32 | b] = &name;
    }
    uint32_t count = 1;
    while (count <= t.hash.size()) count <<= 1;
    if (count < 16) count = 16;
    if (count > limits::kMaxHashTableEntries) return fail(error, "the hash table is full");
    std::vector<HashEntry> grown(count);
    for (const HashEntry& e : t.hash) {
        if (!inUse(e)) continue;
        auto it = byHash.find(uint64_t(e.nameA) << 32 | e.nameB);
        if (it == byHash.end())
            return fail(error,
                        "the hash table is full and cannot grow: a member's name is unknown");
        uint32_t slot = hashStartSlot(*it->second, count);
        while (inUse(grown[slot])) slot = slot + 1 == count ? 0 : slot + 1;
        grown[slot] = e;
    }
    t.hash = std::move(grown);
    return true;
}

bool UpdateSession::addFrom(MemberSource& source, const std::string& name, uint32_t flags,
                            uint32_t compression, int level, std::string* error) {
    if (name.empty() || name.size() > 1023)
        return fail(error, "a member name must have 1 to 1023 bytes");
    // (listfile) separates names by these; a name holding one could never be listed.
    if (name.find_first_of(std::string("\r\n;\0", 4)) != std::string::npos)
        return fail(error, "a member name may not hold line breaks or ';'");
    if (flags & ~kKnownAddFlags) {
        char buf[64];
        snprintf(buf, sizeof buf, "unsupported flags 0x%X", unsigned(flags & ~kKnownAddFlags));
        return fail(error, buf);
    }
    if ((flags & addflags::kCompress) && compression != kCompressionDeflate) {
        char buf[64];
        snprintf(buf, sizeof buf, "unsupported compression 0x%X", unsigned(compression));
        return fail(error, buf);
    }
    Tables t = tables_;
    int64_t existing = findSlot(t.hash, name, kLocaleNeutral, false);
    if (existing >= 0 && !(flags & addflags::kReplaceExisting))
        return fail(error, "\"" + name + "\" is already in the archive");
    int64_t slot;
    uint32_t block;
    if (!placeFor(t, name, &slot, &block, error)) return false;

    StoreOptions options;
    options.flags = flags & (addflags::kCompress | addflags::kEncrypted | addflags::kFixKey |
                             addflags::kSingleUnit | addflags::kSectorCrc);
    options.level = level >= 0 && level <= 9 ? level : 9;
    options.sectorSize = header_.sectorSize();
    const uint64_t pos = appendPos_;
    if (pos - header_.archiveOffset > 0xFFFFFFFFu)
        return fail(error, "the archive cannot grow past 4 GiB");
    BlockEntry entry;
    MemberChecksums sums;
    std::string why;
    if (!storeMember(*file_, pos, uint32_t(pos - header_.archiveOffset), name, source, options,
                     &entry, &sums, &why) ||
        pos - header_.archiveOffset + entry.compressedSize > 0xFFFFFFFFu) {
        if (why.empty()) why = "the archive cannot grow past 4 GiB";
        file_->truncate(fileEnd_, nullptr);
        return fail(error, "cannot store \"" + name + "\": " + why);
    }
    t.blocks[block] = entry;
    HashEntry& h = t.hash[slot];
    nameHashes(name, &h.nameA, &h.nameB);
    h.locale = kLocaleNeutral;
    h.platform = 0;
    h.blockIndex = block;
    if (t.attributes) t.attributes->set(block, sums);
    tables_ = std::move(t);
    appendPos_ = pos + entry.compressedSize;
    fileEnd_ = std::max(fileEnd_, appendPos_);
    rememberName(name);
    if (sameMemberName(name, kListfileName)) listfileDeleted_ = false;
    dirty_ = true;
    return true;
}

bool UpdateSession::deleteFile(const std::string& name, uint16_t locale, std::string* error) {
    if (!usable(error)) return false;
    int64_t slot = findSlot(tables_.hash, name, locale, false);
    if (slot < 0) return fail(error, "no member \"" + name + "\"");
    HashEntry& h = tables_.hash[slot];
    uint32_t block = h.blockIndex;
    h = HashEntry();
    h.blockIndex = kHashEntryDeleted;
    tidyDeleted(tables_.hash, uint32_t(slot));
    if (block < tables_.blocks.size() && references(tables_.hash, block) == 0) {
        tables_.blocks[block] = BlockEntry();
        if (tables_.attributes) tables_.attributes->clear(block);
    }
    if (sameMemberName(name, kListfileName)) listfileDeleted_ = true;
    if (sameMemberName(name, kAttributesName)) tables_.attributes.reset();
    dirty_ = true;
    return true;
}

std::vector<std::string> UpdateSession::liveNames(const Tables& t) const {
    // One pass over the table rather than a probe per name: in a damaged table without a free
    // slot every probe walks all of it, and a (listfile) may name tens of thousands of files.
    std::unordered_set<uint64_t> live;
    for (const HashEntry& e : t.hash)
        if (inUse(e) && liveBlock(t.blocks, e.blockIndex))
            live.insert(uint64_t(e.nameA) << 32 | e.nameB);
    std::vector<std::string> out;
    for (const std::string& name : names_) {
        if (isInternalName(name)) continue;
        uint32_t a, b;
        nameHashes(name, &a, &b);
        if (live.count(uint64_t(a) << 32 | b)) out.push_back(name);
    }
    return out;
}

bool UpdateSession::storeInternal(PlatformFile& out, uint64_t* pos, Tables& t,
                                  const std::string& name, const std::vector<uint8_t>& data,
                                  std::string* error) const {
    int64_t slot;
    uint32_t block;
    if (!placeFor(t, name, &slot, &block, error)) return false;
    StoreOptions options;
    // Keep the way the archive stored it before (encrypted or not).
    options.flags = blockflags::kCompress;
    const HashEntry& h = t.hash[slot];
    if (inUse(h) && h.blockIndex < t.blocks.size())
        options.flags |=
            t.blocks[h.blockIndex].flags & (blockflags::kEncrypted | blockflags::kFixKey);
    options.level = 9;
    options.sectorSize = header_.sectorSize();
    if (*pos - header_.archiveOffset > 0xFFFFFFFFu)
        return fail(error, "the archive cannot grow past 4 GiB");
    MemorySource source(data);
    BlockEntry entry;
    MemberChecksums sums;
    if (!storeMember(out, *pos, uint32_t(*pos - header_.archiveOffset), name, source, options,
                     &entry, &sums, error))
        return false;
    t.blocks[block] = entry;
    HashEntry& e = t.hash[slot];
    nameHashes(name, &e.nameA, &e.nameB);
    e.locale = kLocaleNeutral;
    e.platform = 0;
    e.blockIndex = block;
    if (t.attributes) {
        if (sameMemberName(name, kAttributesName))
            t.attributes->clear(block);
        else
            t.attributes->set(block, sums);
    }
    *pos += entry.compressedSize;
    return true;
}

bool UpdateSession::storeMetadata(PlatformFile& out, uint64_t* pos, Tables& t,
                                  std::string* error) const {
    if ((openFlags_ & openflags::kKeepListfile) && !listfileDeleted_) {
        std::string text = buildListfile(liveNames(t));
        if (!storeInternal(out, pos, t, kListfileName,
                           std::vector<uint8_t>(text.begin(), text.end()), error))
            return false;
    }
    if (t.attributes) {
        // Its own entry is placed first, so the table it holds has its final length.
        int64_t slot;
        uint32_t block;
        if (!placeFor(t, kAttributesName, &slot, &block, error)) return false;
        t.attributes->resize(t.blocks.size());
        t.attributes->clear(block);
        if (!storeInternal(out, pos, t, kAttributesName, t.attributes->serialize(), error))
            return false;
    }
    return true;
}

bool UpdateSession::writeTables(PlatformFile& out, uint64_t pos, const Tables& t, Header* header,
                                std::string* error) const {
    Header h = header_;
    const uint64_t rel = pos - h.archiveOffset;
    const uint64_t end = rel + (t.hash.size() + t.blocks.size()) * 16;
    if (end > 0xFFFFFFFFu) return fail(error, "the archive cannot grow past 4 GiB");
    std::vector<uint8_t> bytes = HashTable::encode(t.hash);
    std::vector<uint8_t> blocks = BlockTable::encode(t.blocks);
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    if (!out.writeAt(pos, bytes.data(), bytes.size(), error)) return false;
    h.hashTablePos = uint32_t(rel);
    h.hashTableCount = uint32_t(t.hash.size());
    h.blockTablePos = uint32_t(rel + t.hash.size() * 16);
    h.blockTableCount = uint32_t(t.blocks.size());
    h.archiveSize = uint32_t(end);
    h.hiBlockTablePos = 0;
    h.hashTablePosHi = 0;
    h.blockTablePosHi = 0;
    *header = h;
    return true;
}

bool UpdateSession::close(std::string* error) {
    if (finished_) return fail(error, "the archive was already closed");
    finished_ = true;
    if (!brokenReason_.empty()) {
        // Only when a compaction could not reopen the archive it had finished: what it wrote
        // is complete, so there is nothing left to commit unless changes came after it.
        file_.reset();
        return dirty_ ? fail(error, brokenReason_) : true;
    }
    if (!dirty_) {
        file_.reset();
        return true;
    }
    Tables t = tables_;
    uint64_t pos = appendPos_;
    Header h;
    bool ok = storeMetadata(*file_, &pos, t, error) && writeTables(*file_, pos, t, &h, error) &&
              file_->flush(error);
    if (ok) {
        std::vector<uint8_t> bytes = serializeHeader(h);
        ok = file_->writeAt(h.archiveOffset, bytes.data(), bytes.size(), error);
        if (ok && file_->flush(error)) {
            file_.reset();
            return true;
        }
        // The header write may have half happened: put the old one back.
        file_->writeAt(header_.archiveOffset, headerBytes_.data(), headerBytes_.size(), nullptr);
        ok = false;
    }
    file_->truncate(originalSize_, nullptr);
    file_->flush(nullptr);
    file_.reset();
    return false;
}

bool UpdateSession::compact(std::string* error) {
    if (!usable(error)) return false;
    Tables t = tables_;
    const bool rewriteListfile = (openFlags_ & openflags::kKeepListfile) && !listfileDeleted_;

    // Which blocks stay, under which name; the internal files we rewrite are not copied.
    std::unordered_map<uint64_t, const std::string*> byHash;
    for (const std::string& name : names_) {
        uint32_t a, b;
        nameHashes(name, &a, &b);
        byHash[uint64_t(a) << 32 | b] = &name;
    }
    std::vector<const std::string*> nameOf(t.blocks.size(), nullptr);
    std::vector<bool> keep(t.blocks.size(), false);
    for (HashEntry& e : t.hash) {
        if (!inUse(e)) continue;
        if (!liveBlock(t.blocks, e.blockIndex)) {
            // An entry without a member behind it is dropped with the free space.
            e = HashEntry();
            e.blockIndex = kHashEntryDeleted;
            continue;
        }
        auto it = byHash.find(uint64_t(e.nameA) << 32 | e.nameB);
        const std::string* name = it == byHash.end() ? nullptr : it->second;
        if (name && ((rewriteListfile && sameMemberName(*name, kListfileName)) ||
                     (t.attributes && sameMemberName(*name, kAttributesName)))) {
            e = HashEntry();
            e.blockIndex = kHashEntryDeleted;
            continue;
        }
        keep[e.blockIndex] = true;
        if (name) nameOf[e.blockIndex] = name;
    }
    std::vector<uint32_t> oldIndexOfNew, newIndex(t.blocks.size(), 0xFFFFFFFF);
    for (uint32_t i = 0; i < t.blocks.size(); ++i) {
        if (!keep[i]) continue;
        newIndex[i] = uint32_t(oldIndexOfNew.size());
        oldIndexOfNew.push_back(i);
    }
    // Members go in the order they lie in the file, so the old file is read straight through.
    std::vector<uint32_t> order = oldIndexOfNew;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return t.blocks[x].filePos != t.blocks[y].filePos
                   ? t.blocks[x].filePos < t.blocks[y].filePos
                   : x < y;
    });

    const std::string temp = tempPathFor(path_);
    removeFile(temp);
    std::unique_ptr<PlatformFile> out =
        PlatformFile::open(temp, PlatformFile::Mode::CreateNew, error);
    if (!out) return false;
    auto abandon = [&](std::string*) {
        out.reset();
        removeFile(temp);
        return false;
    };

    uint64_t fileSize = 0;
    if (!file_->size(&fileSize, error)) return abandon(error);
    ReadWindow in(*file_, fileSize, kCopyWindow);
    Tables nt;
    nt.blocks.resize(oldIndexOfNew.size());
    {
        AppendWriter writer(*out, 0, kCopyWindow);
        // Whatever precedes the archive (a user-data block) stays as it is.
        for (uint64_t p = 0; p < header_.archiveOffset;) {
            size_t n = size_t(std::min<uint64_t>(kCopyWindow, header_.archiveOffset - p));
            const uint8_t* bytes = in.get(p, n, error);
            if (!bytes || !writer.write(bytes, n, error)) return abandon(error);
            p += n;
        }
        const std::vector<uint8_t> placeholder(header_.serializedSize(), 0);
        if (!writer.write(placeholder.data(), placeholder.size(), error)) return abandon(error);
        for (uint32_t old : order) {
            MoveRequest r;
            r.block = t.blocks[old];
            r.oldFilePos = header_.archiveOffset + r.block.filePos;
            const uint64_t rel = writer.position() - header_.archiveOffset;
            if (rel + r.block.compressedSize > 0xFFFFFFFFu) {
                fail(error, "the archive cannot grow past 4 GiB");
                return abandon(error);
            }
            r.newBlockPos = uint32_t(rel);
            r.sectorSize = header_.sectorSize();
            if (nameOf[old]) r.name = *nameOf[old];
            if (!moveMember(in, writer, r, error)) return abandon(error);
            BlockEntry b = r.block;
            b.filePos = r.newBlockPos;
            nt.blocks[newIndex[old]] = b;
        }
        if (!writer.drain(error)) return abandon(error);
        uint64_t pos = writer.position();
        nt.hash = t.hash;
        for (HashEntry& e : nt.hash)
            if (inUse(e)) e.blockIndex = newIndex[e.blockIndex];
        if (t.attributes) {
            nt.attributes = *t.attributes;
            nt.attributes->remap(oldIndexOfNew);
        }
        Header h;
        std::vector<uint8_t> headerBytes;
        if (!storeMetadata(*out, &pos, nt, error) || !writeTables(*out, pos, nt, &h, error))
            return abandon(error);
        headerBytes = serializeHeader(h);
        if (!out->writeAt(h.archiveOffset, headerBytes.data(), headerBytes.size(), error) ||
            !out->flush(error))
            return abandon(error);
    }
    out.reset();
    // Windows cannot replace a file that is open; POSIX would not mind.
    file_.reset();
    std::string why;
    bool replaced = replaceFile(temp, path_, true, &why);
    if (!replaced) removeFile(temp);
    if (replaced) dirty_ = false;  // all of it is in the archive now
    std::string reopenWhy;
    file_ = PlatformFile::open(path_, PlatformFile::Mode::Update, &reopenWhy);
    if (!file_) {
        brokenReason_ = "cannot reopen \"" + path_ + "\": " + reopenWhy;
        finished_ = !replaced;  // nothing left to roll back either way
        return replaced ? true : fail(error, why);
    }
    if (!replaced) return fail(error, why);
    // Names the new (listfile) may not hold (when it is not kept up to date) stay known.
    std::vector<std::string> known = std::move(names_);
    if (!load(&reopenWhy)) {
        brokenReason_ = "cannot reread \"" + path_ + "\": " + reopenWhy;
        file_.reset();
    }
    for (const std::string& name : known) rememberName(name);
    return true;
}

}  // namespace mpq
