#include "mpq/update/special_files.h"

#include <unordered_set>

#include "mpq/listfile.h"
#include "mpq/update/member_writer.h"

namespace mpq {

namespace {

// Stores one special file as member `name`, in place of the one the archive had.
bool storeSpecial(PlatformFile& out, uint64_t* pos, const Header& header, ArchiveTables& t,
                  const std::vector<std::string>& names, const std::string& name,
                  const std::vector<uint8_t>& data, std::string* error) {
    int64_t slot;
    uint32_t block;
    if (!t.placeFor(name, names, &slot, &block, error)) return false;
    StoreOptions options;
    // Keep the way the archive stored it before (encrypted or not).
    options.flags = blockflags::kCompress;
    const HashEntry h = t.hash.entry(uint32_t(slot));
    if (h.inUse() && h.blockIndex < t.blocks.size())
        options.flags |=
            t.blocks[h.blockIndex].flags & (blockflags::kEncrypted | blockflags::kFixKey);
    options.level = 9;
    options.sectorSize = header.sectorSize();
    if (*pos - header.archiveOffset > 0xFFFFFFFFu) {
        if (error) *error = "the archive cannot grow past 4 GiB";
        return false;
    }
    MemorySource source(data);
    BlockEntry entry;
    MemberChecksums sums;
    if (!storeMember(out, *pos, uint32_t(*pos - header.archiveOffset), name, source, options,
                     &entry, &sums, error))
        return false;
    t.blocks[block] = entry;
    t.setEntry(uint32_t(slot), name, block);
    if (t.attributes) {
        if (sameMemberName(name, kAttributesName))
            t.attributes->clear(block);
        else
            t.attributes->set(block, sums);
    }
    *pos += entry.compressedSize;
    return true;
}

}  // namespace

bool isSpecialName(const std::string& name) {
    return sameMemberName(name, kListfileName) || sameMemberName(name, kAttributesName) ||
           sameMemberName(name, kSignatureName);
}

std::vector<std::string> liveNames(const ArchiveTables& t, const std::vector<std::string>& names) {
    // One pass over the table rather than a probe per name: in a damaged table without a free
    // slot every probe walks all of it, and a (listfile) may name tens of thousands of files.
    std::unordered_set<uint64_t> live;
    for (const HashEntry& e : t.hash.entries())
        if (e.inUse() && t.liveBlock(e.blockIndex)) live.insert(uint64_t(e.nameA) << 32 | e.nameB);
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (isSpecialName(name)) continue;
        uint32_t a, b;
        nameHashes(name, &a, &b);
        if (live.count(uint64_t(a) << 32 | b)) out.push_back(name);
    }
    return out;
}

bool storeSpecialFiles(PlatformFile& out, uint64_t* pos, const Header& header, ArchiveTables& t,
                       const std::vector<std::string>& names, bool rewriteListfile,
                       std::string* error) {
    if (rewriteListfile) {
        std::string text = buildListfile(liveNames(t, names));
        if (!storeSpecial(out, pos, header, t, names, kListfileName,
                          std::vector<uint8_t>(text.begin(), text.end()), error))
            return false;
    }
    if (t.attributes) {
        // Its own entry is placed first, so the table it holds has its final length.
        int64_t slot;
        uint32_t block;
        if (!t.placeFor(kAttributesName, names, &slot, &block, error)) return false;
        t.attributes->resize(t.blocks.size());
        t.attributes->clear(block);
        if (!storeSpecial(out, pos, header, t, names, kAttributesName, t.attributes->serialize(),
                          error))
            return false;
    }
    return true;
}

}  // namespace mpq
