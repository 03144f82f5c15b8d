// Hostile handles and arguments against every export of the real DLL: each
// call must fail with a Win32 error and never touch memory it was not given.

#include <gtest/gtest.h>

#include "sfmpq/tests/handles_fixture.h"

namespace test_support {
namespace {

// Turns a raw number into a HANDLE so the cases can pass values the DLL never issued.
HANDLE fromValue(uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

TEST_F(SfmpqHandles, NullAndMadeUpHandlesFailEveryExport) {
    // Each value goes to every export group. The last case passes the address of the fixture's own
    // dll object, which is readable memory but not a handle the DLL gave out.
    const struct {
        uintptr_t value;
        const char* what;
    } cases[] = {
        {0, "null"},
        {1, "small number"},
        {0x12345678, "arbitrary value"},
        {0xFFFFFFFF, "all bits"},
        {0x40010000, "read-archive kind, slot never issued"},
        {0x80010005, "member kind, slot never issued"},
        {0xC0010000, "update kind, slot never issued"},
        {reinterpret_cast<uintptr_t>(&dll), "pointer into the caller"},
    };
    // No group argument, so each case runs all three groups.
    for (const auto& c : cases) expectRefused(fromValue(c.value), c.what);
}

TEST_F(SfmpqHandles, NullPointerArgumentsFailWithInvalidParameter) {
    // h starts at 1, so the nullptr check below shows that a null path still clears the out
    // handle.
    HANDLE h = fromValue(1);
    SetLastError(0);
    EXPECT_FALSE(dll.SFileOpenArchive(nullptr, 0, 0, &h));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(h, nullptr);

    SetLastError(0);
    // The name is present, but a null out pointer must still fail with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(dll.SFileOpenArchive("kelmo.mpq", 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    EXPECT_EQ(dll.MpqOpenArchiveForUpdate(nullptr, kOpenForUpdate, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    // Both the handle and the name are null. With a null handle and a real name, the other test
    // expects ERROR_INVALID_HANDLE, so a null name takes precedence and gives
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(dll.SFileOpenFileEx(nullptr, nullptr, 0, &h));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    EXPECT_FALSE(dll.MpqAddFileToArchiveEx(nullptr, nullptr, "a", kAddFlags, kCompressionDeflate,
                                           kDeflateLevel));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    EXPECT_FALSE(dll.MpqDeleteFile(nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    // The wide-path forms refuse the same.
    h = fromValue(1);
    SetLastError(0);
    EXPECT_FALSE(dll.SFileOpenArchiveW(nullptr, 0, 0, &h));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(h, nullptr);

    SetLastError(0);
    EXPECT_FALSE(dll.SFileOpenArchiveW(L"kelmo.mpq", 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    EXPECT_EQ(dll.MpqOpenArchiveForUpdateW(nullptr, kOpenForUpdate, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    EXPECT_FALSE(dll.MpqAddFileToArchiveExW(nullptr, nullptr, "a", kAddFlags, kCompressionDeflate,
                                            kDeflateLevel));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});

    SetLastError(0);
    // Every argument is valid except the made-up handle, so the expected code switches back to
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(dll.MpqAddFileToArchiveExW(fromValue(0x12345678), L"a.blp", "a", kAddFlags,
                                            kCompressionDeflate, kDeflateLevel));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(SfmpqHandles, DestroyWithNothingOpenSucceeds) {
    // The second call checks that destroy with nothing open can be repeated and still succeeds.
    EXPECT_TRUE(dll.SFileDestroy());
    EXPECT_TRUE(dll.SFileDestroy());
}

}  // namespace
}  // namespace test_support
