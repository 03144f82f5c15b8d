/*
 * Updates an archive in place. open checks the flags, creates an empty archive when asked, opens
 * the file for update, and loads the header, tables, known names and attributes into memory. Each
 * add writes the member's bytes past the end of the file at once but changes only the in-memory
 * tables; delete touches only those tables. close stores the special files and new tables after
 * the data, flushes, and writes the new header last, so until then the old header still reads the
 * old archive; on failure the old header bytes go back and the file is cut to its original size.
 * compact writes a whole new archive to a temporary file, replaces the original with it, and
 * reloads; a session destroyed unclosed truncates away what it appended.
 */
#include "mpq/update/update_session.h"

#include <algorithm>
#include <cstdio>

#include "mpq/archive.h"
#include "mpq/listfile.h"
#include "mpq/update/compaction.h"
#include "mpq/update/member_writer.h"
#include "mpq/update/new_archive.h"
#include "mpq/update/special_files.h"

namespace mpq {

namespace {

// Sets the message only when the caller gave a place for it, and returns false so callers can
// write return fail(...).
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

constexpr uint32_t kKnownOpenFlags = openflags::kKeepListfile | openflags::kCreateIfMissing;
constexpr uint32_t kKnownAddFlags =
    addflags::kReplaceExisting | addflags::kCompress | addflags::kEncrypted | addflags::kFixKey |
    addflags::kSingleUnit | addflags::kSectorCrc | addflags::kExists;

// The old header's tables may reach past the end of the file (the game tolerates that). New
// data must not land inside them, so it goes after them; this bounds the gap that leaves.
constexpr uint64_t kMaxTableOverhang = 64u << 20;

}  // namespace

std::unique_ptr<UpdateSession> UpdateSession::open(const FilePath& path, uint32_t openFlags,
                                                   std::string* error) {
    // Only the unknown bits appear in the message, in hex: open flags 0x40 give "unsupported open
    // flags 0x40".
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
            fail(error, "no archive \"" + path.shown() + "\"");
            return nullptr;
        }
        // The new empty archive is then opened and loaded like any other.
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

// A session neither closed nor failed at open truncates away whatever its adds appended.
UpdateSession::~UpdateSession() {
    if (!finished_) rollback();
}

bool UpdateSession::load(std::string* error) {
    std::unique_ptr<Archive> archive = Archive::open(path_, error);
    if (!archive) return false;
    header_ = archive->header();
    // Only headers of the first format's size are updated; a version-2 file whose header is no
    // larger still passes.
    if (header_.formatVersion >= 2 && header_.headerSize > kHeaderSizeV1)
        return fail(error,
                    "\"" + path_.shown() + "\" has a newer archive format that cannot be updated");
    ArchiveTables t;
    t.blocks = archive->blockTable();
    // Any block with a nonzero high position part is refused, because every position below is kept
    // within 32 bits of archiveOffset.
    for (const BlockEntry& b : t.blocks)
        if (b.filePosHi != 0)
            return fail(error,
                        "\"" + path_.shown() + "\" is larger than 4 GiB and cannot be updated");
    t.hash = archive->hashTable();
    t.hash.storeWhole();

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
    // Keeps the old header's exact bytes so that close can put them back if its own header write
    // fails.
    headerBytes_.assign(header_.serializedSize(), 0);
    if (!file_->readAt(header_.archiveOffset, headerBytes_.data(), headerBytes_.size(), error))
        return false;
    // New data goes after the file and after anything the old tables claim, so that the old
    // header keeps reading exactly what it read before.
    uint64_t end = originalSize_;
    // Example from the overhang test: the file is 288 bytes and its block table at 288 claims 8 *
    // 16 bytes. end becomes 416, and the first add lands there.
    end = std::max(end, header_.archiveOffset + archive->header().hashTableOffset() +
                            uint64_t(header_.hashTableCount) * kHashEntrySize);
    end = std::max(end, header_.archiveOffset + archive->header().blockTableOffset() +
                            uint64_t(header_.blockTableCount) * kBlockEntrySize);
    // end never falls below originalSize_, so the subtraction cannot wrap. More than 64 MiB of
    // claimed table past the end is reported as damage.
    if (end - originalSize_ > kMaxTableOverhang)
        return fail(error,
                    "\"" + path_.shown() + "\" is damaged: its tables reach far past its end");
    // appendPos_ is where the next member goes. fileEnd_ is the furthest byte written, which a
    // failed store truncates back to.
    appendPos_ = end;
    fileEnd_ = originalSize_;
    dirty_ = false;
    return true;
}

// The first spelling of each normalized name wins and later ones are ignored. names_ therefore
// holds no two alike, and nameIndex_ maps each key to its position there.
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
    // Any locale counts, but the slot must also point at a block that liveBlock accepts.
    int64_t slot = tables_.hash.findAnyLocale(name);
    return slot >= 0 && tables_.liveBlock(tables_.hash.entry(uint32_t(slot)).blockIndex);
}

void UpdateSession::rollback() {
    uint64_t size = 0;
    // Only shrinks the file, and only to the size load saw; before close nothing but appended
    // member data is written, so that cut restores the old bytes.
    if (file_ && file_->size(&size, nullptr) && size > originalSize_)
        file_->truncate(originalSize_, nullptr);
    file_.reset();
}

bool UpdateSession::addFile(const FilePath& localPath, const std::string& name, uint32_t flags,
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
    // Works on a copy of the tables, so every failure below leaves tables_ as it was. The copy is
    // committed only once the member's bytes are stored.
    ArchiveTables t = tables_;
    // The replace check looks at the neutral locale only, unlike delete, which matches the locale
    // given.
    int64_t existing = t.hash.findExact(name, kLocaleNeutral);
    if (existing >= 0 && !(flags & addflags::kReplaceExisting))
        return fail(error, "\"" + name + "\" is already in the archive");
    int64_t slot;
    uint32_t block;
    // placeFor receives the known names, which the full-table tests show are needed when the hash
    // table has to grow.
    if (!t.placeFor(name, names_, &slot, &block, error)) return false;

    StoreOptions options;
    options.flags = flags & (addflags::kCompress | addflags::kEncrypted | addflags::kFixKey |
                             addflags::kSingleUnit | addflags::kSectorCrc);
    // Levels outside 0..9 become 9.
    options.level = level >= 0 && level <= 9 ? level : 9;
    options.sectorSize = header_.sectorSize();
    const uint64_t pos = appendPos_;
    // Block positions are stored as 32-bit offsets from archiveOffset, so a start beyond
    // 0xFFFFFFFF cannot be recorded.
    if (pos - header_.archiveOffset > 0xFFFFFFFFu)
        return fail(error, "the archive cannot grow past 4 GiB");
    BlockEntry entry;
    MemberChecksums sums;
    std::string why;
    // The member's end is checked as well: a start at 0xFFFFF000 with 8192 stored bytes passes the
    // first test but fails here and is undone.
    if (!storeMember(*file_, pos, uint32_t(pos - header_.archiveOffset), name, source, options,
                     &entry, &sums, &why) ||
        pos - header_.archiveOffset + entry.compressedSize > 0xFFFFFFFFu) {
        if (why.empty()) why = "the archive cannot grow past 4 GiB";
        // Cuts off what this attempt wrote past fileEnd_ while keeping the session's earlier adds;
        // the length is what it was before the call.
        file_->truncate(fileEnd_, nullptr);
        return fail(error, "cannot store \"" + name + "\": " + why);
    }
    t.blocks[block] = entry;
    t.setEntry(uint32_t(slot), name, block);
    if (t.attributes) t.attributes->set(block, sums);
    tables_ = std::move(t);
    appendPos_ = pos + entry.compressedSize;
    fileEnd_ = std::max(fileEnd_, appendPos_);
    rememberName(name);
    // Adding (listfile) again cancels an earlier delete of it.
    if (sameMemberName(name, kListfileName)) listfileDeleted_ = false;
    dirty_ = true;
    return true;
}

bool UpdateSession::deleteFile(const std::string& name, uint16_t locale, std::string* error) {
    if (!usable(error)) return false;
    int64_t slot = tables_.hash.findExact(name, locale);
    if (slot < 0) return fail(error, "no member \"" + name + "\"");
    const uint32_t block = tables_.hash.entry(uint32_t(slot)).blockIndex;
    tables_.hash.erase(uint32_t(slot));
    // The block is cleared only when no other hash slot still points at it, as with the shared
    // block in the listing test; its attributes entry goes with it.
    if (block < tables_.blocks.size() && tables_.hash.references(block) == 0) {
        tables_.blocks[block] = BlockEntry();
        if (tables_.attributes) tables_.attributes->clear(block);
    }
    if (sameMemberName(name, kListfileName)) listfileDeleted_ = true;
    // Deleting (attributes) drops the session's table, so nothing is kept to update for it.
    if (sameMemberName(name, kAttributesName)) tables_.attributes.reset();
    dirty_ = true;
    return true;
}

bool UpdateSession::close(std::string* error) {
    if (finished_) return fail(error, "the archive was already closed");
    // Set first, so even a failed close is final and the destructor does not roll back again; the
    // failure path below does its own cleanup.
    finished_ = true;
    if (!brokenReason_.empty()) {
        // Only when a compaction could not reopen the archive it had finished: what it wrote
        // is complete, so there is nothing left to commit unless changes came after it.
        file_.reset();
        return dirty_ ? fail(error, brokenReason_) : true;
    }
    // Nothing changed since load or the last compaction, so no tables or header are written.
    if (!dirty_) {
        file_.reset();
        return true;
    }
    ArchiveTables t = tables_;
    uint64_t pos = appendPos_;
    Header h;
    // Special files and tables go after the data and are flushed before the header is written.
    // Until the header changes, the file still opens as the old archive with extra bytes at its
    // end.
    bool ok = storeSpecialFiles(*file_, &pos, header_, t, names_, rewritesListfile(), error) &&
              writeTables(*file_, pos, header_, t, &h, error) && file_->flush(error);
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
    // Cutting back to originalSize_ removes every appended member and table. With the old header
    // back, the file matches its bytes from before the session.
    file_->truncate(originalSize_, nullptr);
    file_->flush(nullptr);
    file_.reset();
    return false;
}

bool UpdateSession::compact(std::string* error) {
    if (!usable(error)) return false;
    const FilePath temp = tempPathFor(path_);
    // Builds the new archive from the open file and the in-memory tables, including adds and
    // deletes not yet closed; the original file is only read.
    if (!writeCompactedArchive(*file_, header_, tables_, names_, rewritesListfile(), temp, error))
        return false;
    // Windows cannot replace a file that is open; POSIX would not mind.
    file_.reset();
    std::string why;
    bool replaced = replaceFile(temp, path_, true, &why);
    if (!replaced) removeFile(temp);
    if (replaced) dirty_ = false;  // all of it is in the archive now
    std::string reopenWhy;
    file_ = PlatformFile::open(path_, PlatformFile::Mode::Update, &reopenWhy);
    if (!file_) {
        brokenReason_ = "cannot reopen \"" + path_.shown() + "\": " + reopenWhy;
        // When replaced, finished_ stays false so close still runs; close succeeds unless changes
        // came after, while usable() refuses further changes through brokenReason_.
        finished_ = !replaced;  // nothing left to roll back either way
        return replaced ? true : fail(error, why);
    }
    // The old file is still in place with this session's appended data, so work continues on it
    // with the tables unchanged.
    if (!replaced) return fail(error, why);
    // Names the new (listfile) may not hold (when it is not kept up to date) stay known.
    std::vector<std::string> known = std::move(names_);
    // load rereads everything and resets originalSize_ to the compacted size, so a later rollback
    // keeps the compaction.
    if (!load(&reopenWhy)) {
        brokenReason_ = "cannot reread \"" + path_.shown() + "\": " + reopenWhy;
        file_.reset();
    }
    // Re-adding the earlier names after load keeps those the new listfile lacks, such as members
    // stored without listfile upkeep.
    for (const std::string& name : known) rememberName(name);
    return true;
}

}  // namespace mpq
