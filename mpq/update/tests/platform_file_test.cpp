/*
 * Checks PlatformFile's positioned reads, writes and truncation, the rules each open mode keeps,
 * and replaceFile with and without overwrite. Also checks that the fault hook fails only the
 * operation it names, and that opening for update fails while a HeldFile holds the file. Each test
 * works in its own TempFolder.
 */
#include "mpq/update/platform_file.h"

#include <gtest/gtest.h>

#include <string>

#include "mpq/update/tests/held_file.h"
#include "mpq/update/tests/temp_folder.h"

namespace mpq {
namespace {

using namespace test_support;

// Clears the process-wide hook when the test leaves, even after a failed ASSERT returns early.
// Without it, later tests would run with the hook still set.
struct FaultHookGuard {
    ~FaultHookGuard() { setFaultHook(nullptr); }
};

TEST(PlatformFile, WritesReadsTruncatesAtOffsets) {
    TempFolder dir;
    std::string path = dir.file("a.bin");
    std::string error;
    auto f = PlatformFile::open(path, PlatformFile::Mode::CreateNew, &error);
    ASSERT_TRUE(f) << error;
    // Writes at offset 4 of an empty file before writing at 0. The file must grow to 8 bytes and
    // read back "abcdwxyz".
    ASSERT_TRUE(f->writeAt(4, "wxyz", 4, &error)) << error;
    ASSERT_TRUE(f->writeAt(0, "abcd", 4, &error)) << error;
    ASSERT_TRUE(f->flush(&error)) << error;
    char buf[8];
    ASSERT_TRUE(f->readAt(0, buf, 8, &error)) << error;
    EXPECT_EQ(std::string(buf, 8), "abcdwxyz");
    // Asks for bytes 6 to 9 of an 8-byte file, two bytes past the end. The short read must fail,
    // and its error must name the file.
    EXPECT_FALSE(f->readAt(6, buf, 4, &error)) << "a read past the end must fail";
    EXPECT_NE(error.find("a.bin"), std::string::npos);
    ASSERT_TRUE(f->truncate(3, &error)) << error;
    uint64_t size = 0;
    ASSERT_TRUE(f->size(&size, &error));
    EXPECT_EQ(size, 3u);
}

TEST(PlatformFile, CreateNewRefusesAnExistingFileAndUpdateAMissingOne) {
    TempFolder dir;
    std::string path = dir.file("a.bin");
    writeAll(path, {1, 2, 3});
    std::string error;
    // CreateNew must refuse the existing file and Update the missing one, and neither may change
    // the existing file's bytes.
    EXPECT_FALSE(PlatformFile::open(path, PlatformFile::Mode::CreateNew, &error));
    EXPECT_FALSE(PlatformFile::open(dir.file("missing"), PlatformFile::Mode::Update, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readAll(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PlatformFile, ReplaceOverwritesOnlyWhenAsked) {
    TempFolder dir;
    std::string from = dir.file("new"), to = dir.file("old");
    writeAll(from, {1});
    writeAll(to, {2});
    std::string error;
    // Without overwrite, the existing target must be kept as it was. With overwrite, from's bytes
    // replace it and from is gone.
    EXPECT_FALSE(replaceFile(from, to, false, &error));
    EXPECT_EQ(readAll(to), std::vector<uint8_t>{2});
    ASSERT_TRUE(replaceFile(from, to, true, &error)) << error;
    EXPECT_EQ(readAll(to), std::vector<uint8_t>{1});
    EXPECT_FALSE(pathExists(from));
}

TEST(PlatformFile, FaultHookFailsTheNamedOperationOnly) {
    TempFolder dir;
    FaultHookGuard guard;
    std::string path = dir.file("a.bin");
    writeAll(path, {1, 2, 3, 4});
    std::string error;
    auto f = PlatformFile::open(path, PlatformFile::Mode::Update, &error);
    ASSERT_TRUE(f) << error;
    // Each round fails only the operation named, and every other operation must still succeed.
    for (const char* op : {"write", "flush", "truncate", "read", "rename"}) {
        SCOPED_TRACE(op);
        std::string target = op;
        setFaultHook([target](const char* asked) { return target == asked; });
        uint8_t b = 9;
        EXPECT_EQ(f->writeAt(0, &b, 1, &error), target != "write");
        EXPECT_EQ(f->flush(&error), target != "flush");
        EXPECT_EQ(f->truncate(4, &error), target != "truncate");
        EXPECT_EQ(f->readAt(0, &b, 1, &error), target != "read");
        // Recreates x every round, because a successful replace has moved it to y.
        writeAll(dir.file("x"), {5});
        EXPECT_EQ(replaceFile(dir.file("x"), dir.file("y"), true, &error), target != "rename");
    }
}

// The game holds its archive open while it runs; an update must then fail without touching it.
TEST(PlatformFile, UpdateOpenFailsWhileAnotherHolderDeniesSharing) {
    TempFolder dir;
    std::string path = dir.file("held.mpq");
    writeAll(path, {1, 2, 3});
    HeldFile held(path);
    ASSERT_TRUE(held.held()) << held.error();
    std::string error;
    EXPECT_FALSE(PlatformFile::open(path, PlatformFile::Mode::Update, &error));
    // The refusal must say the file is in use, and after release the same open must succeed on
    // unchanged bytes.
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    held.release();
    EXPECT_TRUE(PlatformFile::open(path, PlatformFile::Mode::Update, &error)) << error;
    EXPECT_EQ(readAll(path), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace mpq
