// Real archive, member and update handles that are closed, destroyed or of the
// wrong kind; reads at the end of a member; opens that must fail cleanly.

#include <gtest/gtest.h>

#include "sfmpq/tests/handles_fixture.h"
#include "testing/file_bytes.h"
#include "testing/sample_folder.h"

namespace test_support {
namespace {

using namespace test_support;

// Handles of real archives and members, on the sample archives.
class SfmpqOpenHandles : public SfmpqHandles {
  protected:
    // The base SetUp binds the DLL first. The destroy that follows starts each test with no read
    // handles open.
    void SetUp() override {
        SfmpqHandles::SetUp();
        ASSERT_TRUE(samples.made()) << samples.error();
        ASSERT_TRUE(dll.SFileDestroy());
    }
    // Closes the read handles a test leaves open. Update handles survive destroy, as
    // DestroyClosesLeftoverReadHandlesAndReleasesTheFile shows, so tests close those themselves.
    void TearDown() override { dll.SFileDestroy(); }

    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
    // function that returns a value. On failure it returns nullptr.
    HANDLE openKelmo() {
        HANDLE h = nullptr;
        EXPECT_TRUE(dll.SFileOpenArchive(samples.file("kelmo.mpq").c_str(), 0, 0, &h));
        return h;
    }
    HANDLE openMember(HANDLE archive, const char* name = "NightelfUITile01.blp") {
        HANDLE h = nullptr;
        // The error code is streamed into the message, so a failed open shows why it failed.
        EXPECT_TRUE(dll.SFileOpenFileEx(archive, name, 0, &h)) << GetLastError();
        return h;
    }
    // True when nobody holds the file open any more.
    bool released(const std::string& path) {
        // An open for read and write with share mode 0 succeeds only when no other handle to the
        // file is open, so success means the DLL has let go of it.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    SampleFolder samples;
};

TEST_F(SfmpqOpenHandles, ClosedHandlesAreStaleForEveryExport) {
    HANDLE archive = openKelmo();
    HANDLE member = openMember(archive);
    ASSERT_TRUE(dll.SFileCloseFile(member));
    expectRefused(member, "closed member");
    // The slot is reused by the next member; the old value still must not reach it.
    HANDLE next = openMember(archive);
    expectRefused(member, "closed member, slot reused", kMemberCalls);
    // The new handle works: its size is not the 0xFFFFFFFF failure value, even though the stale
    // value beside it is refused.
    EXPECT_NE(dll.SFileGetFileSize(next, nullptr), 0xFFFFFFFFu);

    ASSERT_TRUE(dll.SFileCloseArchive(archive));
    expectRefused(archive, "closed archive");
    // Closing the archive also ends its open members.
    expectRefused(next, "member of a closed archive");

    HANDLE update =
        dll.MpqOpenArchiveForUpdate(samples.file("War3Patch.mpq").c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();
    ASSERT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));
    expectRefused(update, "closed update archive");
}

TEST_F(SfmpqOpenHandles, HandlesOfAnotherKindAreRefusedAndStayOpen) {
    HANDLE archive = openKelmo();
    HANDLE member = openMember(archive);
    HANDLE update =
        dll.MpqOpenArchiveForUpdate(samples.file("War3Patch.mpq").c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();

    // Each handle is offered only to the groups it does not belong to. Its own close would really
    // close it and spoil the checks below.
    expectRefused(archive, "read archive", kMemberCalls | kUpdateCalls);
    expectRefused(member, "member", kArchiveCalls | kUpdateCalls);
    expectRefused(update, "update archive", kArchiveCalls | kMemberCalls);

    // None of the refused closes closed anything.
    EXPECT_NE(dll.SFileGetFileSize(member, nullptr), 0xFFFFFFFFu);
    // Opening a new member shows the archive outlived the refused SFileCloseFile and
    // MpqCloseUpdatedArchive.
    HANDLE other = openMember(archive, "NightelfUITile02.blp");
    EXPECT_TRUE(dll.SFileCloseFile(other));
    // This close succeeds only if the refused SFileCloseArchive and SFileCloseFile left the update
    // handle open.
    EXPECT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));
}

TEST_F(SfmpqOpenHandles, DestroyClosesLeftoverReadHandlesAndReleasesTheFile) {
    HANDLE archive = openKelmo();
    HANDLE first = openMember(archive);
    HANDLE second = openMember(archive, "terrainart\\icecrown\\ice_ice.blp");
    HANDLE update =
        dll.MpqOpenArchiveForUpdate(samples.file("War3Patch.mpq").c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();

    ASSERT_TRUE(dll.SFileDestroy());
    // Each handle is tried only with its own group, the calls that would have worked before the
    // destroy.
    expectRefused(archive, "archive after destroy", kArchiveCalls);
    expectRefused(first, "member after destroy", kMemberCalls);
    expectRefused(second, "member after destroy", kMemberCalls);
    // The exclusive open succeeds only because the destroy closed the DLL's own handle to
    // kelmo.mpq.
    EXPECT_TRUE(released(samples.file("kelmo.mpq")));
    // Updates are not reading handles: they stay open until closed.
    EXPECT_TRUE(dll.MpqCompactArchive(update)) << GetLastError();
    EXPECT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));
}

TEST_F(SfmpqOpenHandles, ReadsContinueAtThePositionAndFailShortAtTheEnd) {
    const char* name = "NightelfUITile03.blp";
    // The expected bytes are generated from the same seed the sample folder was built with.
    const std::vector<uint8_t> expected = tools::companionMember(name, SampleFolder::kSeed);
    const DWORD size = DWORD(expected.size());
    HANDLE archive = openKelmo();
    HANDLE member = openMember(archive, name);
    // high starts at 9, so finding 0 afterwards shows the export wrote the high word.
    DWORD high = 9;
    ASSERT_EQ(dll.SFileGetFileSize(member, &high), size);
    EXPECT_EQ(high, 0u);

    std::vector<uint8_t> got(size + 10, 0);
    DWORD read = 0;
    // For example, with a 1000-byte member, the first read takes 500 and the second asks for 1000
    // but delivers only the remaining 500.
    const DWORD half = size / 2;
    ASSERT_TRUE(dll.SFileReadFile(member, got.data(), half, &read, nullptr));
    EXPECT_EQ(read, half);
    // Asking past the end delivers the rest but does not report success.
    SetLastError(0);
    EXPECT_FALSE(dll.SFileReadFile(member, got.data() + half, size, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_HANDLE_EOF});
    EXPECT_EQ(read, size - half);
    got.resize(size);
    EXPECT_EQ(got, expected);

    SetLastError(0);
    // Once at the end, a one-byte read delivers 0 bytes and fails with ERROR_HANDLE_EOF again,
    // while a zero-byte read still succeeds.
    EXPECT_FALSE(dll.SFileReadFile(member, got.data(), 1, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_HANDLE_EOF});
    EXPECT_TRUE(dll.SFileReadFile(member, got.data(), 0, &read, nullptr));
    OVERLAPPED overlapped = {};
    // A read given an OVERLAPPED is refused. Only the failure is checked, not the error code.
    EXPECT_FALSE(dll.SFileReadFile(member, got.data(), 1, &read, &overlapped));
}

TEST_F(SfmpqOpenHandles, FailedOpensSetTheReasonAndChangeNothing) {
    // h starts at 1, so the nullptr check shows a failed archive open clears the out handle.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    EXPECT_FALSE(dll.SFileOpenArchive(samples.file("missing.mpq").c_str(), 0, 0, &h));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(h, nullptr);

    HANDLE archive = openKelmo();
    SetLastError(0);
    // A missing member inside an open archive gives the same ERROR_FILE_NOT_FOUND as a missing
    // archive.
    EXPECT_FALSE(dll.SFileOpenFileEx(archive, "no\\such\\member.blp", 0, &h));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});

    // Not an archive: neither opening may change it.
    const std::string text = samples.file("notes.txt");
    // 3000 'x' bytes are not an archive. Comparing the bytes afterwards shows that neither the
    // read open nor the update open wrote to the file.
    const std::vector<uint8_t> notes(3000, 'x');
    ASSERT_TRUE(writeFile(text, notes));
    EXPECT_FALSE(dll.SFileOpenArchive(text.c_str(), 0, 0, &h));
    EXPECT_EQ(dll.MpqOpenArchiveForUpdate(text.c_str(), kOpenForUpdate, 0), nullptr);
    EXPECT_EQ(asBytes(readFile(text)), notes);

    // Held open without sharing, as the running game holds its patch archive.
    const std::string patch = samples.file("War3Patch.mpq");
    const std::vector<uint8_t> before = asBytes(readFile(patch));
    // Share mode 0 makes any other open of the file fail while this handle lives.
    HANDLE held = CreateFileA(patch.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_EQ(dll.MpqOpenArchiveForUpdate(patch.c_str(), kOpenForUpdate, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    CloseHandle(held);
    // The file reads the same after the holder lets go, so the refused update open changed
    // nothing.
    EXPECT_EQ(asBytes(readFile(patch)), before);
}

TEST_F(SfmpqOpenHandles, AFileThatWillNotStoreLeavesTheSessionGoing) {
    const std::string patch = samples.file("War3Patch.mpq");
    const std::string local = samples.file("stored.blp");
    const std::vector<uint8_t> bytes(5000, 'b');
    ASSERT_TRUE(writeFile(local, bytes));
    HANDLE update = dll.MpqOpenArchiveForUpdate(patch.c_str(), kOpenForUpdate, 0);
    ASSERT_NE(update, nullptr) << GetLastError();
    SetLastError(0);
    // The local file does not exist. The add fails with ERROR_FILE_NOT_FOUND, yet the next add on
    // the same handle must still succeed.
    EXPECT_FALSE(dll.MpqAddFileToArchiveEx(update, samples.file("absent.blp").c_str(),
                                           "Textures\\absent.blp", kAddFlags, kCompressionDeflate,
                                           kDeflateLevel));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(dll.MpqAddFileToArchiveEx(update, local.c_str(), "Textures\\stored.blp", kAddFlags,
                                          kCompressionDeflate, kDeflateLevel));
    SetLastError(0);
    // Deleting a member that was never there fails the same way and still leaves the session open
    // for the close.
    EXPECT_FALSE(dll.MpqDeleteFile(update, "Textures\\never-there.blp", 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    ASSERT_TRUE(dll.MpqCloseUpdatedArchive(update, 0));

    HANDLE archive = nullptr;
    ASSERT_TRUE(dll.SFileOpenArchive(patch.c_str(), 0, 0, &archive));
    HANDLE member = nullptr;
    // After reopening, the failed add left no member, and the stored member holds the local bytes.
    EXPECT_FALSE(dll.SFileOpenFileEx(archive, "Textures\\absent.blp", 0, &member));
    ASSERT_TRUE(dll.SFileOpenFileEx(archive, "Textures\\stored.blp", 0, &member));
    std::vector<uint8_t> got(bytes.size());
    DWORD read = 0;
    // One read of the whole size, as the program reads members.
    EXPECT_TRUE(dll.SFileReadFile(member, got.data(), DWORD(got.size()), &read, nullptr));
    EXPECT_EQ(got, bytes);
}

}  // namespace
}  // namespace test_support
