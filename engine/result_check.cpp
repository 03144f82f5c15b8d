#include "engine/result_check.h"

#include <windows.h>

#include <cstring>

#include "engine/source_extractor.h"
#include "extlib/extlib.h"

namespace {

constexpr DWORD kEndBytes = 64 * 1024;

// FNV-1a, enough to tell two versions of the same file apart.
uint32_t addToChecksum(uint32_t sum, const unsigned char* bytes, DWORD count) {
    for (DWORD i = 0; i < count; ++i) sum = (sum ^ bytes[i]) * 16777619u;
    return sum;
}

bool readAt(HANDLE file, uint64_t offset, unsigned char* into, DWORD count, DWORD* got) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, into, count, got, nullptr);
}

}  // namespace

std::optional<FileFingerprint> fingerprintOf(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    FileFingerprint print;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    if (ok) {
        print.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        std::vector<unsigned char> buffer(kEndBytes);
        uint32_t sum = 2166136261u;
        DWORD got = 0;
        ok = readAt(file, 0, buffer.data(), kEndBytes, &got);
        sum = addToChecksum(sum, buffer.data(), got);
        if (ok && print.size > kEndBytes) {
            ok = readAt(file, print.size - kEndBytes, buffer.data(), kEndBytes, &got);
            sum = addToChecksum(sum, buffer.data(), got);
        }
        print.endsChecksum = sum;
    }
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return print;
}

bool readBackMatches(const std::wstring& patchArchivePath, const NameList& targetNames,
                     const std::vector<ByteBuffer>& members, Text* mismatch) {
    mismatch->clear();
    HANDLE archive = nullptr;
    if (!extlib::SFileOpenArchive(patchArchivePath, 0, 0, &archive)) return false;
    bool matches = true;
    ByteBuffer member;
    for (int32_t i = 1; i <= targetNames.count() && matches; ++i) {
        const Text& target = targetNames.entry(i);
        const size_t index = static_cast<size_t>(i - 1);
        matches = index < members.size() && readMember(archive, target, member) &&
                  member.length() == members[index].length() &&
                  std::memcmp(member.data(), members[index].data(),
                              static_cast<size_t>(member.length())) == 0;
        if (!matches) *mismatch = target;
    }
    extlib::SFileCloseArchive(archive);
    return matches;
}
