/*
 * Gives every handle test a bound DLL and one helper, expectRefused, which feeds a single handle
 * to each export of the chosen groups and checks that each one fails with ERROR_INVALID_HANDLE.
 * SetUp binds the DLL before any test body runs, so a derived fixture must call it first. The
 * group bits combine with |, so a test can leave out the group a real handle belongs to. Each
 * check clears the last error first and seeds the out values, so the expectations show what the
 * refused call itself wrote.
 */
#pragma once
// Calls every export of a group with one handle and expects each to refuse it.

#include <gtest/gtest.h>

#include "sfmpq/tests/sfmpq_binding.h"

namespace test_support {

class SfmpqHandles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dll.load()) << "cannot bind " << dll.missing; }

    // The values are single bits that combine with |, and kAllCalls is 1|2|4. For example,
    // kMemberCalls | kUpdateCalls is 6, which runs everything except the archive calls.
    enum Group { kArchiveCalls = 1, kMemberCalls = 2, kUpdateCalls = 4, kAllCalls = 7 };

    // Every export of the chosen groups, called with `h`, must fail with
    // ERROR_INVALID_HANDLE and zero (or leave alone) what it would have written.
    void expectRefused(HANDLE h, const char* what, int groups = kAllCalls) {
        SCOPED_TRACE(what);
        char buffer[16] = {};
        if (groups & kArchiveCalls) {
            // out starts non-null, so finding nullptr afterwards shows that the refused open
            // cleared the out handle.
            HANDLE out = reinterpret_cast<HANDLE>(1);
            // Clearing the error first ties the ERROR_INVALID_HANDLE check to this call rather
            // than to an earlier one.
            SetLastError(0);
            EXPECT_FALSE(dll.SFileOpenFileEx(h, "(listfile)", 0, &out));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            EXPECT_EQ(out, nullptr);
            SetLastError(0);
            EXPECT_FALSE(dll.SFileCloseArchive(h));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        }
        if (groups & kMemberCalls) {
            // high starts at 5 and must still be 5 afterwards: a refused size query returns
            // 0xFFFFFFFF and does not write the high word.
            DWORD high = 5;
            SetLastError(0);
            EXPECT_EQ(dll.SFileGetFileSize(h, &high), 0xFFFFFFFFu);
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            EXPECT_EQ(high, 5u);
            // read starts at 77, so finding 0 afterwards proves the refused read wrote it.
            DWORD read = 77;
            SetLastError(0);
            EXPECT_FALSE(dll.SFileReadFile(h, buffer, sizeof buffer, &read, nullptr));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            EXPECT_EQ(read, 0u);
            SetLastError(0);
            EXPECT_FALSE(dll.SFileCloseFile(h));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        }
        if (groups & kUpdateCalls) {
            SetLastError(0);
            EXPECT_FALSE(dll.MpqAddFileToArchiveEx(h, "C:\\nothing.txt", "a", kAddFlags,
                                                   kCompressionDeflate, kDeflateLevel));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            SetLastError(0);
            EXPECT_FALSE(dll.MpqDeleteFile(h, "(attributes)", 0));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            SetLastError(0);
            EXPECT_FALSE(dll.MpqCompactArchive(h));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
            SetLastError(0);
            EXPECT_FALSE(dll.MpqCloseUpdatedArchive(h, 0));
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        }
    }

    Sfmpq dll;
};

}  // namespace test_support
