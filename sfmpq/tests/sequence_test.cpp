// The program's whole use of the DLL, on fresh sample archives: unpack the 84
// list entries from the companion archive into a staging folder, store them
// into the patch archive, close, reopen, delete (attributes), compact, close.
// The result is left in ../sfmpq-result beside the run folder, where a native
// check verifies it with an independent MPQ implementation.

#include <gtest/gtest.h>

#include "sfmpq/tests/sfmpq_binding.h"
#include "testing/file_bytes.h"
#include "testing/sample_folder.h"

namespace test_support {
namespace {

using namespace test_support;

// Creates every folder level of `relative` below `root`, outermost first.
void makeLevels(const std::string& root, const std::string& relative) {
    for (size_t at = relative.find('\\'); at != std::string::npos;
         at = relative.find('\\', at + 1)) {
        CreateDirectoryA((root + "\\" + relative.substr(0, at)).c_str(), nullptr);
    }
}

// Reads one member the way the program does: open, size, one read of it all, close.
bool readMember(Sfmpq& dll, HANDLE archive, const std::string& name, std::vector<uint8_t>* out) {
    HANDLE member = nullptr;
    if (!dll.SFileOpenFileEx(archive, name.c_str(), 0, &member)) return false;
    DWORD size = dll.SFileGetFileSize(member, nullptr);
    if (size == 0 || size == 0xFFFFFFFF) {
        dll.SFileCloseFile(member);
        return false;
    }
    out->assign(size, 0);
    DWORD read = 0;
    BOOL ok = dll.SFileReadFile(member, out->data(), size, &read, nullptr);
    dll.SFileCloseFile(member);
    return ok && read == size;
}

TEST(SfmpqSequence, ProgramSequenceStoresTheCompanionMembersAndDropsAttributes) {
    // A result from an earlier run must never stand in for this one.
    const std::string result = runFolder() + "\\..\\sfmpq-result";
    removeTree(result);
    Sfmpq dll;
    ASSERT_TRUE(dll.load()) << "cannot bind " << dll.missing;
    SampleFolder samples;
    ASSERT_TRUE(samples.made()) << samples.error();
    const std::string kelmo = samples.file("kelmo.mpq");
    const std::string patch = samples.file("War3Patch.mpq");
    const std::string staging = samples.file("temp");
    const std::vector<uint8_t> original = asBytes(readFile(patch));
    const std::vector<tools::SampleEntry> entries = tools::replacementEntries();
    ASSERT_EQ(entries.size(), 84u);

    // Unpack.
    ASSERT_TRUE(dll.SFileDestroy());
    HANDLE read = nullptr;
    ASSERT_TRUE(dll.SFileOpenArchive(kelmo.c_str(), 0, 0, &read));
    ASSERT_NE(read, nullptr);
    CreateDirectoryA(staging.c_str(), nullptr);
    for (const tools::SampleEntry& e : entries) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readMember(dll, read, e.source, &bytes)) << e.source;
        ASSERT_EQ(bytes, tools::companionMember(e.source, SampleFolder::kSeed)) << e.source;
        makeLevels(staging, e.source);
        ASSERT_TRUE(writeFile(staging + "\\" + e.source, bytes)) << e.source;
    }
    EXPECT_TRUE(dll.SFileCloseArchive(read));

    // Update.
    ASSERT_TRUE(dll.SFileDestroy());
    HANDLE update = dll.MpqOpenArchiveForUpdate(patch.c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();
    for (const tools::SampleEntry& e : entries) {
        const std::string local = staging + "\\" + e.source;
        EXPECT_TRUE(dll.MpqAddFileToArchiveEx(update, local.c_str(), e.target.c_str(), kAddFlags,
                                              kCompressionDeflate, kDeflateLevel))
            << e.target << " error " << GetLastError();
    }
    EXPECT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));
    update = dll.MpqOpenArchiveForUpdate(patch.c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();
    EXPECT_TRUE(dll.MpqDeleteFile(update, "(attributes)", 0)) << GetLastError();
    EXPECT_TRUE(dll.MpqCompactArchive(update)) << GetLastError();
    EXPECT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));

    // Read back through the DLL: every target holds the companion's bytes.
    ASSERT_TRUE(dll.SFileDestroy());
    ASSERT_TRUE(dll.SFileOpenArchive(patch.c_str(), 0, 0, &read));
    for (const tools::SampleEntry& e : entries) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readMember(dll, read, e.target, &bytes)) << e.target;
        EXPECT_EQ(bytes, tools::companionMember(e.source, SampleFolder::kSeed)) << e.target;
    }
    HANDLE member = nullptr;
    SetLastError(0);
    EXPECT_FALSE(dll.SFileOpenFileEx(read, "(attributes)", 0, &member));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(dll.SFileCloseArchive(read));

    // Leave the result for the native check, only when the sequence worked.
    if (HasFailure()) return;
    CreateDirectoryA(result.c_str(), nullptr);
    EXPECT_TRUE(CopyFileA(patch.c_str(), (result + "\\War3Patch.mpq").c_str(), FALSE));
    EXPECT_TRUE(CopyFileA(kelmo.c_str(), (result + "\\kelmo.mpq").c_str(), FALSE));
    EXPECT_TRUE(writeFile(result + "\\War3Patch.orig.mpq", original));
}

}  // namespace
}  // namespace test_support
