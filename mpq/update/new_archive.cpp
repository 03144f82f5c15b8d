#include "mpq/update/new_archive.h"

#include <vector>

#include "mpq/hash_table.h"
#include "mpq/header.h"
#include "mpq/update/platform_file.h"

namespace mpq {

namespace {

// Slots of a new archive: room for a few hundred members before the table has to grow.
constexpr uint32_t kNewHashTableSize = 1024;
constexpr uint16_t kNewSectorShift = 3;

}  // namespace

FilePath tempPathFor(const FilePath& path) { return path.withSuffix(".mpqtmp"); }

bool createEmptyArchive(const FilePath& path, std::string* error) {
    const FilePath temp = tempPathFor(path);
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

}  // namespace mpq
