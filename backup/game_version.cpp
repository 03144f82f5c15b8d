/*
 * Tells whether two archives hold the same members by reading only their hash and block tables
 * from disk. readMemberSizes gets the tables' places and counts from wholeArchiveLayout, refuses
 * oversized counts, reads both tables raw with readTable and leaves decryption and listing to
 * membersFromTables. compareGameVersions builds both member maps, drops the ignored names from
 * each and compares what remains.
 */
#include "backup/game_version.h"

#include <windows.h>

#include <utility>

#include "backup/archive_check.h"
#include "backup/archive_crypto.h"

namespace {

// A patch archive holds some tens of thousands of members; a table beyond a million
// entries (16 MB) is damage or hostile, not a game version.
const uint32_t kMostTableEntries = 1u << 20;

// `entries` table entries of four words at `offset`, as they lie in the file.
bool readTable(HANDLE file, uint64_t offset, uint32_t entries, std::vector<uint32_t>& words) {
    // Entries are capped at 2^20 before this call, so the byte count is at most 16 MB and fits the
    // DWORD below.
    words.assign(static_cast<size_t>(entries) * 4, 0);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    const DWORD bytes = static_cast<DWORD>(words.size() * 4);
    DWORD got = 0;
    // A short read fails the same way as a failed seek or read.
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, words.data(), bytes, &got, nullptr) && got == bytes;
}

}  // namespace

std::optional<MemberSizes> readMemberSizes(const std::wstring& archivePath) {
    const std::optional<ArchiveLayout> layout = wholeArchiveLayout(archivePath);
    // The cap is checked before any table is allocated or read.
    if (!layout || layout->hashEntries > kMostTableEntries ||
        layout->blockEntries > kMostTableEntries) {
        return std::nullopt;
    }
    HANDLE file = CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> blocks;
    const bool read = readTable(file, layout->hashTable, layout->hashEntries, hashes) &&
                      readTable(file, layout->blockTable, layout->blockEntries, blocks);
    // The handle is closed before the result is checked, so it is closed on failure too.
    CloseHandle(file);
    if (!read) return std::nullopt;
    return membersFromTables(std::move(hashes), std::move(blocks));
}

VersionMatch compareGameVersions(const std::wstring& backupPath, const std::wstring& patchPath,
                                 const std::vector<Text>& themeTargets) {
    std::optional<MemberSizes> backup = readMemberSizes(backupPath);
    std::optional<MemberSizes> patch = readMemberSizes(patchPath);
    if (!backup || !patch) return VersionMatch::kUnknown;

    std::vector<Text> ignored = themeTargets;
    for (const char* own : {"(listfile)", "(attributes)", "(signature)"}) ignored.push_back(own);
    // A name's members in every locale, in both archives.
    for (const Text& name : ignored) {
        const uint32_t a = hashName(name, NameHash::kNameA);
        const uint32_t b = hashName(name, NameHash::kNameB);
        for (MemberSizes* members : {&*backup, &*patch}) {
            // Locale is the last and lowest-sorting key field, so locale 0 finds a name's first
            // member, and the loop erases it in every locale.
            for (auto it = members->lower_bound(MemberKey{a, b, 0});
                 it != members->end() && it->first.nameA == a && it->first.nameB == b;) {
                it = members->erase(it);
            }
        }
    }
    // Map equality needs the same keys with the same sizes.
    return *backup == *patch ? VersionMatch::kSame : VersionMatch::kOther;
}
