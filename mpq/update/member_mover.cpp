#include "mpq/update/member_mover.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mpq/crypto.h"
#include "mpq/update/stream_cipher.h"

namespace mpq {

namespace {

// A stretch of the stored bytes: encrypted with key `key` (a stream of its own) or plain.
struct Segment {
    uint32_t start;
    uint32_t end;
    bool encrypted;
    uint32_t key;  // old key of the stretch; the new one differs by the same amount
};

constexpr size_t kPiece = 256u << 10;

bool copyPlain(ReadWindow& in, AppendWriter& out, uint64_t pos, uint64_t size, std::string* error) {
    while (size > 0) {
        size_t n = size < in.capacity() ? size_t(size) : in.capacity();
        const uint8_t* p = in.get(pos, n, error);
        if (!p || !out.write(p, n, error)) return false;
        pos += n;
        size -= n;
    }
    return true;
}

bool copySegments(ReadWindow& in, AppendWriter& out, uint64_t base,
                  const std::vector<Segment>& segments, uint32_t keyDelta, std::string* error) {
    std::vector<uint8_t> buf;
    for (const Segment& s : segments) {
        if (!s.encrypted) {
            if (!copyPlain(in, out, base + s.start, s.end - s.start, error)) return false;
            continue;
        }
        StreamCipher from(s.key), to(s.key + keyDelta);
        for (uint32_t pos = s.start; pos < s.end;) {
            size_t n = s.end - pos;
            if (n > kPiece) n = kPiece;  // a multiple of 4: words never straddle pieces
            const uint8_t* p = in.get(base + pos, n, error);
            if (!p) return false;
            buf.assign(p, p + n);
            rekeyWords(buf.data(), n / 4, from, to);
            if (!out.write(buf.data(), n, error)) return false;
            pos += uint32_t(n);
        }
    }
    return true;
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Reads the first `count` words at `pos`.
bool readWords(ReadWindow& in, uint64_t pos, size_t count, std::vector<uint32_t>* words,
               std::string* error) {
    words->resize(count);
    for (size_t done = 0; done < count;) {
        size_t n = count - done < in.capacity() / 4 ? count - done : in.capacity() / 4;
        const uint8_t* p = in.get(pos + done * 4, n * 4, error);
        if (!p) return false;
        std::memcpy(words->data() + done, p, n * 4);
        done += n;
    }
    return true;
}

// Where the sectors of a compressed member whose key does not depend on its position end.
// Readers take sectors anywhere inside the file, past the stored size too. Zero when the
// table cannot be made out; the member then cannot be read anyway.
uint32_t sectorsEnd(ReadWindow& in, const MoveRequest& r) {
    const BlockEntry& b = r.block;
    const uint32_t sectors = uint32_t((uint64_t(b.fileSize) + r.sectorSize - 1) / r.sectorSize);
    // The checksum entry counts in the table's own size, which finds the key.
    const size_t count = size_t(sectors) + 1 + (b.hasSectorCrc() ? 1 : 0);
    std::vector<uint32_t> table;
    if (!readWords(in, r.oldFilePos, count, &table, nullptr)) return 0;
    if (b.isEncrypted()) {
        uint32_t key = 0;
        bool found = false;
        if (!r.name.empty()) {
            key = fileKey(r.name, b.filePos, b.fileSize, false);
            uint32_t first = table[0];
            decryptBlock(&first, 1, key - 1);
            found = first == count * 4;
        }
        if (!found && !detectKeyFromSectorTable(table.data(), count, 0xFFFFFFFF, &key)) return 0;
        decryptBlock(table.data(), count, key - 1);
    }
    for (uint32_t i = 1; i <= sectors; ++i)
        if (table[i] < table[i - 1]) return 0;
    return table[sectors];
}

}  // namespace

bool moveMember(ReadWindow& in, AppendWriter& out, const MoveRequest& r, std::string* error) {
    const BlockEntry& b = r.block;
    if (!moveNeedsKey(b)) {
        // Readers take what the member's size (uncompressed) or its sector table (compressed)
        // says, inside the file, even past a stored size that is too small.
        uint64_t size = b.compressedSize;
        if (!b.isCompressed())
            size = std::max<uint64_t>(size, b.fileSize);
        else if (!b.isSingleUnit() && b.fileSize > 0)
            size = std::max<uint64_t>(size, sectorsEnd(in, r));
        // Bytes past the end of the file were never read: the stored size stays the bound then.
        if (size > b.compressedSize &&
            (r.oldFilePos > in.fileSize() || size > in.fileSize() - r.oldFilePos))
            size = b.compressedSize;
        return copyPlain(in, out, r.oldFilePos, size, error);
    }

    const std::string what =
        r.name.empty() ? "a member without a known name" : "\"" + r.name + "\"";
    const uint32_t cs = b.compressedSize;
    const bool tabled = b.isCompressed() && !b.isSingleUnit();
    uint32_t key = 0;
    std::vector<Segment> segments;
    if (tabled) {
        const uint32_t sectors = (b.fileSize + r.sectorSize - 1) / r.sectorSize;
        const size_t count = size_t(sectors) + 1 + (b.hasSectorCrc() ? 1 : 0);
        if (count * 4 > cs) return fail(error, "cannot move " + what + ": it is damaged");
        std::vector<uint32_t> table;
        if (!readWords(in, r.oldFilePos, count, &table, error)) return false;
        bool found = false;
        if (!r.name.empty()) {
            key = fileKey(r.name, b.filePos, b.fileSize, true);
            std::vector<uint32_t> trial(table.begin(), table.begin() + 1);
            decryptBlock(trial.data(), 1, key - 1);
            found = trial[0] == count * 4;
        }
        if (!found) found = detectKeyFromSectorTable(table.data(), count, cs, &key);
        if (!found) return fail(error, "cannot move " + what + ": its key cannot be found");
        decryptBlock(table.data(), count, key - 1);
        for (size_t i = 1; i < count; ++i)
            if (table[i] < table[i - 1] || table[i] > cs)
                return fail(error, "cannot move " + what + ": its sector table is damaged");
        if (table[0] < count * 4)
            return fail(error, "cannot move " + what + ": its sector table is damaged");
        segments.push_back({0, uint32_t(count * 4), true, key - 1});
        segments.push_back({uint32_t(count * 4), table[0], false, 0});
        for (uint32_t i = 0; i < sectors; ++i)
            segments.push_back({table[i], table[i + 1], true, key + i});
        segments.push_back({table[sectors], cs, false, 0});  // checksums and any tail
    } else {
        if (r.name.empty()) return fail(error, "cannot move " + what + ": its key cannot be found");
        key = fileKey(r.name, b.filePos, b.fileSize, true);
        if (b.isSingleUnit()) {
            segments.push_back({0, cs, true, key});
        } else {
            if (cs < b.fileSize) return fail(error, "cannot move " + what + ": it is damaged");
            const uint32_t sectors = (b.fileSize + r.sectorSize - 1) / r.sectorSize;
            for (uint32_t i = 0; i < sectors; ++i) {
                uint32_t start = i * r.sectorSize;
                uint32_t end = i + 1 < sectors ? start + r.sectorSize : b.fileSize;
                segments.push_back({start, end, true, key + i});
            }
            segments.push_back({b.fileSize, cs, false, 0});
        }
    }
    const uint32_t base = unadjustKey(key, b.filePos, b.fileSize);
    const uint32_t newKey = adjustKey(base, r.newBlockPos, b.fileSize);
    return copySegments(in, out, r.oldFilePos, segments, newKey - key, error);
}

}  // namespace mpq
