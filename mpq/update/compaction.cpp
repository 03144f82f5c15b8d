#include "mpq/update/compaction.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "mpq/listfile.h"
#include "mpq/update/buffered_io.h"
#include "mpq/update/member_mover.h"
#include "mpq/update/special_files.h"

namespace mpq {

namespace {

// Buffers for moving members: peak memory stays a few megabytes.
constexpr size_t kCopyWindow = 1u << 20;

// What stays of the archive: its tables without the entries that go (in the old block
// numbering still) and the new numbering of the blocks that stay.
struct Survivors {
    ArchiveTables tables;
    std::vector<const std::string*> nameOf;  // per old block, when known
    std::vector<uint32_t> oldIndexOfNew;
    std::vector<uint32_t> newIndex;  // per old block; 0xFFFFFFFF when it goes
};

Survivors survivors(const ArchiveTables& tables, const std::vector<std::string>& names,
                    bool rewriteListfile) {
    Survivors s;
    s.tables = tables;
    ArchiveTables& t = s.tables;
    std::unordered_map<uint64_t, const std::string*> byHash;
    for (const std::string& name : names) {
        uint32_t a, b;
        nameHashes(name, &a, &b);
        byHash[uint64_t(a) << 32 | b] = &name;
    }
    s.nameOf.assign(t.blocks.size(), nullptr);
    std::vector<bool> keep(t.blocks.size(), false);
    for (uint32_t slot = 0; slot < t.hash.count(); ++slot) {
        const HashEntry e = t.hash.entry(slot);
        if (!e.inUse()) continue;
        // An entry without a member behind it is dropped with the free space, and so are the
        // special files that are rewritten rather than copied. Their slots stay deleted: the
        // probes of the entries after them still pass through.
        if (!t.liveBlock(e.blockIndex)) {
            t.hash.set(slot, HashEntry::deleted());
            continue;
        }
        auto it = byHash.find(uint64_t(e.nameA) << 32 | e.nameB);
        const std::string* name = it == byHash.end() ? nullptr : it->second;
        if (name && ((rewriteListfile && sameMemberName(*name, kListfileName)) ||
                     (t.attributes && sameMemberName(*name, kAttributesName)))) {
            t.hash.set(slot, HashEntry::deleted());
            continue;
        }
        keep[e.blockIndex] = true;
        if (name) s.nameOf[e.blockIndex] = name;
    }
    s.newIndex.assign(t.blocks.size(), 0xFFFFFFFF);
    for (uint32_t i = 0; i < t.blocks.size(); ++i) {
        if (!keep[i]) continue;
        s.newIndex[i] = uint32_t(s.oldIndexOfNew.size());
        s.oldIndexOfNew.push_back(i);
    }
    return s;
}

}  // namespace

bool writeCompactedArchive(PlatformFile& in, const Header& header, const ArchiveTables& tables,
                           const std::vector<std::string>& names, bool rewriteListfile,
                           const FilePath& temp, std::string* error) {
    const Survivors s = survivors(tables, names, rewriteListfile);
    const ArchiveTables& t = s.tables;
    // Members go in the order they lie in the file, so the old file is read straight through.
    std::vector<uint32_t> order = s.oldIndexOfNew;
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return t.blocks[x].filePos != t.blocks[y].filePos
                   ? t.blocks[x].filePos < t.blocks[y].filePos
                   : x < y;
    });

    removeFile(temp);
    std::unique_ptr<PlatformFile> out =
        PlatformFile::open(temp, PlatformFile::Mode::CreateNew, error);
    if (!out) return false;
    auto abandon = [&]() {
        out.reset();
        removeFile(temp);
        return false;
    };

    uint64_t fileSize = 0;
    if (!in.size(&fileSize, error)) return abandon();
    ReadWindow window(in, fileSize, kCopyWindow);
    ArchiveTables nt;
    nt.blocks.resize(s.oldIndexOfNew.size());
    {
        AppendWriter writer(*out, 0, kCopyWindow);
        // Whatever precedes the archive (a user-data block) stays as it is.
        for (uint64_t p = 0; p < header.archiveOffset;) {
            size_t n = size_t(std::min<uint64_t>(kCopyWindow, header.archiveOffset - p));
            const uint8_t* bytes = window.get(p, n, error);
            if (!bytes || !writer.write(bytes, n, error)) return abandon();
            p += n;
        }
        const std::vector<uint8_t> placeholder(header.serializedSize(), 0);
        if (!writer.write(placeholder.data(), placeholder.size(), error)) return abandon();
        for (uint32_t old : order) {
            MoveRequest r;
            r.block = t.blocks[old];
            r.oldFilePos = header.archiveOffset + r.block.filePos;
            const uint64_t rel = writer.position() - header.archiveOffset;
            if (rel + r.block.compressedSize > 0xFFFFFFFFu) {
                if (error) *error = "the archive cannot grow past 4 GiB";
                return abandon();
            }
            r.newBlockPos = uint32_t(rel);
            r.sectorSize = header.sectorSize();
            if (s.nameOf[old]) r.name = *s.nameOf[old];
            if (!moveMember(window, writer, r, error)) return abandon();
            BlockEntry b = r.block;
            b.filePos = r.newBlockPos;
            nt.blocks[s.newIndex[old]] = b;
        }
        if (!writer.drain(error)) return abandon();
        uint64_t pos = writer.position();
        nt.hash = t.hash;
        for (uint32_t slot = 0; slot < nt.hash.count(); ++slot) {
            HashEntry e = nt.hash.entry(slot);
            if (!e.inUse()) continue;
            e.blockIndex = s.newIndex[e.blockIndex];
            nt.hash.set(slot, e);
        }
        if (t.attributes) {
            nt.attributes = *t.attributes;
            nt.attributes->remap(s.oldIndexOfNew);
        }
        Header h;
        if (!storeSpecialFiles(*out, &pos, header, nt, names, rewriteListfile, error) ||
            !writeTables(*out, pos, header, nt, &h, error))
            return abandon();
        const std::vector<uint8_t> headerBytes = serializeHeader(h);
        if (!out->writeAt(h.archiveOffset, headerBytes.data(), headerBytes.size(), error) ||
            !out->flush(error))
            return abandon();
    }
    return true;
}

}  // namespace mpq
