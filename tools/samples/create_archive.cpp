#include "tools/samples/create_archive.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "contract/outside_libraries.h"
#include "mpq/hash_table.h"
#include "mpq/header.h"
#include "mpq/limits.h"
#include "mpq/update/platform_file.h"
#include "mpq/update/update_session.h"
#include "tools/samples/theme_folder.h"

namespace tools {
namespace {

constexpr uint32_t kMemberFlags =
    mpq::addflags::kCompress | mpq::addflags::kEncrypted | mpq::addflags::kFixKey;
constexpr int kLevel = contract::kDeflateLevel;
constexpr uint16_t kSectorShift = 3;  // 4096-byte sectors, as the game's own archives use

// Slots for the members and the (listfile), with the table at most half full so that a
// theme maker can add as many again before it has to grow.
uint32_t hashSlotsFor(size_t members) {
    uint32_t count = 16;
    while (count < 2 * (members + 1) && count < mpq::limits::kMaxHashTableEntries) count <<= 1;
    return count;
}

// An archive with no members and a hash table of `slots`; the session fills it, and the
// compaction at the end drops this first table with the other free space.
bool writeEmptyArchive(const std::string& path, uint32_t slots, std::string* error) {
    mpq::Header h;
    h.sectorShift = kSectorShift;
    h.hashTablePos = mpq::kHeaderSizeV0;
    h.hashTableCount = slots;
    h.blockTablePos = mpq::kHeaderSizeV0 + slots * uint32_t(mpq::kHashEntrySize);
    h.archiveSize = h.blockTablePos;
    std::vector<uint8_t> bytes = mpq::serializeHeader(h);
    const std::vector<uint8_t> table = mpq::HashTable::encode(std::vector<mpq::HashEntry>(slots));
    bytes.insert(bytes.end(), table.begin(), table.end());
    auto f = mpq::PlatformFile::open(path, mpq::PlatformFile::Mode::CreateNew, error);
    return f && f->writeAt(0, bytes.data(), bytes.size(), error) && f->flush(error);
}

bool fill(const std::string& temp, const std::vector<FolderFile>& files, std::string* error) {
    if (!writeEmptyArchive(temp, hashSlotsFor(files.size()), error)) return false;
    auto session = mpq::UpdateSession::open(temp, mpq::openflags::kKeepListfile, error);
    if (!session) return false;
    for (const FolderFile& f : files) {
        std::string why;
        if (!session->addFile(f.localPath, f.name, kMemberFlags, mpq::kCompressionDeflate, kLevel,
                              &why)) {
            *error = f.localPath + ": " + why;
            return false;
        }
    }
    return session->compact(error) && session->close(error);
}

}  // namespace

bool createArchive(const std::string& archive, const std::string& dir, bool overwrite,
                   std::string* error) {
    if (!overwrite && pathExists(archive)) {
        *error = archive + " already exists (--force replaces it)";
        return false;
    }
    if (isFolder(archive)) {
        *error = archive + " is a folder";
        return false;
    }
    std::vector<FolderFile> files;
    if (!collectFolder(dir, &files, error)) return false;
    // An archive made inside its own folder: the old archive and a killed run's temporary
    // file are not members of the new one.
    const std::string temp = archive + ".creating";
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const FolderFile& f) {
                                   return sameFile(f.localPath, archive) ||
                                          sameFile(f.localPath, temp);
                               }),
                files.end());
    if (files.empty()) {
        *error = dir + " holds no files";
        return false;
    }
    // A name of our own beside the target: a leftover of a killed run is ours to replace.
    mpq::removeFile(temp);
    if (!fill(temp, files, error)) {
        mpq::removeFile(temp);
        mpq::removeFile(temp + ".mpqtmp");
        return false;
    }
    if (!mpq::replaceFile(temp, archive, overwrite, error)) {
        mpq::removeFile(temp);
        return false;
    }
    return true;
}

}  // namespace tools
