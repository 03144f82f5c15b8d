/*
 * Finds an MPQ archive header in a file and checks that the archive it describes fits inside that
 * file. wholeArchiveLayout opens the file through ReadOnlyFile and scans it in 64 KiB chunks,
 * looking only at 512-byte boundaries for an archive or user-data signature. It hands the header's
 * offset to headerFits, which reads up to 68 header bytes, widens the table offsets and archive
 * size for later formats, and checks them against the file size. The first signature met decides
 * the result, whether or not its header fits. isWholeArchive only asks whether a layout came back.
 */
#include "backup/archive_check.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint32_t kArchiveSignature = 0x1A51504D;   // "MPQ\x1A"
const uint32_t kUserDataSignature = 0x1B51504D;  // "MPQ\x1B"
const uint64_t kTableEntryBytes = 16;            // a hash or a block table entry

// Copies four bytes in the machine's byte order, which on Windows is little-endian like the
// archive's fields; memcpy also makes unaligned offsets readable.
uint32_t u32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

uint16_t u16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (isOpen()) CloseHandle(handle_);
    }
    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    // A failed size query gives 0, so the scan loop in wholeArchiveLayout runs no pass and reports
    // no archive.
    uint64_t size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }

    // Up to `count` bytes at `offset`; how many were read.
    size_t read(uint64_t offset, uint8_t* into, size_t count) const {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        // A failed seek or read reports 0 bytes, which callers treat like the end of the file;
        // near the end a read can also return fewer bytes than asked.
        if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) ||
            !ReadFile(handle_, into, static_cast<DWORD>(count), &got, nullptr)) {
            return 0;
        }
        return got;
    }

  private:
    HANDLE handle_;
};

// The archive header at `offset`, when its sizes and table places, relative to the
// header, all lie inside a file of `fileSize` bytes.
std::optional<ArchiveLayout> headerFits(const ReadOnlyFile& file, uint64_t offset,
                                        uint64_t fileSize) {
    // A user-data header's jump can point at or past the end of the file.
    if (offset >= fileSize) return std::nullopt;
    uint8_t header[68] = {};
    const size_t got = file.read(offset, header, sizeof header);
    // got can be under 68 near the end of the file; 32 bytes hold every field the first format
    // needs.
    if (got < 32 || u32(header) != kArchiveSignature) return std::nullopt;
    const uint32_t headerSize = u32(header + 4);
    const uint16_t format = u16(header + 12);
    if (headerSize < 32 || offset + headerSize > fileSize) return std::nullopt;
    uint64_t archiveSize = u32(header + 8);
    uint64_t hashTable = u32(header + 16);
    uint64_t blockTable = u32(header + 20);
    const uint64_t hashEntries = u32(header + 24);
    const uint64_t blockEntries = u32(header + 28);
    // Format 1 stores the high 16 bits of both table offsets at bytes 40 to 43, used only when the
    // header claims them and the read delivered them; a low word of 0x10 with a high word of 1
    // gives 0x100000010.
    if (format >= 1 && headerSize >= 44 && got >= 44) {
        hashTable |= static_cast<uint64_t>(u16(header + 40)) << 32;
        blockTable |= static_cast<uint64_t>(u16(header + 42)) << 32;
    }
    // Format 2 replaces the 32-bit archive size with a 64-bit one at bytes 44 to 51.
    if (format >= 2 && headerSize >= 52 && got >= 52) {
        archiveSize = u32(header + 44) | static_cast<uint64_t>(u32(header + 48)) << 32;
    }
    // Offsets are relative to the header, so each is compared against the bytes after it: a header
    // at 512 in a 10,000-byte file leaves 9,488, and a hash table at 9,000 with 40 entries needs
    // 9,640, so it fails.
    const uint64_t room = fileSize - offset;
    // An empty hash table is refused, while zero block entries pass.
    if (!(archiveSize >= headerSize && archiveSize <= room && hashEntries > 0 &&
          hashTable + hashEntries * kTableEntryBytes <= room &&
          blockTable + blockEntries * kTableEntryBytes <= room)) {
        return std::nullopt;
    }
    ArchiveLayout layout;
    // The offsets become absolute file positions here; the counts came from 32-bit fields, so
    // their casts lose nothing.
    layout.hashTable = offset + hashTable;
    layout.blockTable = offset + blockTable;
    layout.hashEntries = static_cast<uint32_t>(hashEntries);
    layout.blockEntries = static_cast<uint32_t>(blockEntries);
    return layout;
}

}  // namespace

bool isWholeArchive(const std::wstring& path) { return wholeArchiveLayout(path).has_value(); }

std::optional<ArchiveLayout> wholeArchiveLayout(const std::wstring& path) {
    ReadOnlyFile file(path);
    if (!file.isOpen()) return std::nullopt;
    const uint64_t fileSize = file.size();
    // Readers take the first header at a 512-byte boundary; so does this check.
    std::vector<uint8_t> chunk(64 * 1024);
    for (uint64_t base = 0; base < fileSize; base += chunk.size()) {
        const size_t got = file.read(base, chunk.data(), chunk.size());
        if (got == 0) return std::nullopt;
        // Sixteen bytes must be in the chunk so a user-data header's offset at bytes 8 to 11 can
        // be read.
        for (size_t at = 0; at + 16 <= got; at += 512) {
            const uint32_t signature = u32(&chunk[at]);
            if (signature == kArchiveSignature) return headerFits(file, base + at, fileSize);
            if (signature == kUserDataSignature) {
                // The user-data header's field gives the archive header's distance from itself:
                // one at 0 holding 0x200 sends the check to offset 512.
                return headerFits(file, base + at + u32(&chunk[at + 8]), fileSize);
            }
        }
    }
    return std::nullopt;
}
