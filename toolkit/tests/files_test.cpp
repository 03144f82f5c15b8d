#include "toolkit/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "testing/child_process.h"
#include "testing/temp_folder.h"
#include "toolkit/safe_replace.h"
#include "toolkit/wide_text.h"

namespace {

// A fresh folder under the system's temporary folder for each test.
class Files : public testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH] = "";
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        static int serial = 0;
        root = joinTexts(temp, "tk", std::to_string(GetCurrentProcessId()), "_",
                         std::to_string(++serial));
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr)) << root;
    }
    void TearDown() override {
        // Undo read-only marks so that the folder can go; dot entries the program's own
        // deletion leaves go too, or a later run whose process id comes round again
        // would find the folder taken.
        SetFileAttributesA(at("keep\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        deleteFolderTree(root);
        test_support::removeTree(root);
    }

    Text at(const Text& name) const { return joinTexts(root, "\\", name); }

    void makeFile(const Text& name, const std::string& content = "x") const {
        HANDLE file = CreateFileA(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    void makeFolder(const Text& name) const {
        ASSERT_TRUE(CreateDirectoryA(at(name).c_str(), nullptr)) << name;
    }

    // The file's bytes, or "<missing>".
    std::string contentOf(const Text& name) const {
        HANDLE file = CreateFileA(at(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        std::string content(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        if (!content.empty()) ReadFile(file, &content[0], DWORD(content.size()), &read, nullptr);
        CloseHandle(file);
        return content;
    }
    bool isFolder(const Text& name) const {
        DWORD attributes = GetFileAttributesA(at(name).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool exists(const Text& name) const {
        return GetFileAttributesA(at(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    Text root;
};

}  // namespace

TEST_F(Files, CreateFolderMakesOneLevelOnly) {
    EXPECT_TRUE(createFolder(at("new")));
    EXPECT_TRUE(isFolder("new"));
    EXPECT_TRUE(createFolder(at("slash\\")));  // a trailing backslash names the same folder
    EXPECT_TRUE(isFolder("slash"));

    makeFile("new\\inside.txt", "kept");
    EXPECT_FALSE(createFolder(at("new")));
    EXPECT_EQ(contentOf("new\\inside.txt"), "kept");

    EXPECT_FALSE(createFolder(at("missing\\child")));
    EXPECT_FALSE(exists("missing"));
    EXPECT_FALSE(createFolder(""));
}

TEST_F(Files, DeleteFolderTreeRemovesEverythingBelow) {
    makeFolder("tree");
    makeFolder("tree\\sub");
    makeFolder("tree\\sub\\deeper");
    makeFolder("tree\\empty");
    makeFile("tree\\a.txt");
    makeFile("tree\\sub\\b.mdx");
    makeFile("tree\\sub\\deeper\\c.blp");
    makeFile("tree\\sub\\deeper\\中文.blp");
    makeFile("beside.txt", "beside");
    EXPECT_TRUE(deleteFolderTree(at("tree")));
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(contentOf("beside.txt"), "beside");

    EXPECT_FALSE(deleteFolderTree(at("tree")));  // gone already
}

TEST_F(Files, DeleteFolderTreeLeavesDotEntriesAndReadOnlyFilesAndSaysSo) {
    makeFolder("keep");
    makeFolder("keep\\.svn");
    makeFile("keep\\.svn\\entries", "dot");
    makeFile("keep\\.hidden", "dot");
    makeFile("keep\\ro.txt", "ro");
    makeFile("keep\\gone.txt");
    makeFolder("keep\\gone");
    ASSERT_TRUE(SetFileAttributesA(at("keep\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(deleteFolderTree(at("keep")));
    EXPECT_EQ(contentOf("keep\\.svn\\entries"), "dot");
    EXPECT_EQ(contentOf("keep\\.hidden"), "dot");
    EXPECT_EQ(contentOf("keep\\ro.txt"), "ro");
    EXPECT_FALSE(exists("keep\\gone.txt"));
    EXPECT_FALSE(exists("keep\\gone"));
}

namespace {

// Makes `link` a folder junction to `target`; false where the system cannot.
bool makeJunction(const Text& link, const Text& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    WCHAR wide[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide, MAX_PATH);
    std::wstring substitute = std::wstring(L"\\??\\") + wide;
    std::wstring print = wide;
    struct {
        DWORD tag;
        WORD dataLength, reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
        WCHAR paths[2 * MAX_PATH + 8];
    } data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteLength = WORD(substitute.size() * sizeof(WCHAR));
    data.printOffset = WORD(data.substituteLength + sizeof(WCHAR));
    data.printLength = WORD(print.size() * sizeof(WCHAR));
    substitute.copy(data.paths, substitute.size());
    print.copy(data.paths + substitute.size() + 1, print.size());
    data.dataLength = WORD(8 + data.printOffset + data.printLength + sizeof(WCHAR));
    DWORD returned = 0;
    BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength,
                                nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made) RemoveDirectoryA(link.c_str());
    return made != 0;
}

}  // namespace

// Wine 8 can create neither junctions nor symbolic links; the walk's link rule is
// proven there on a stand-in file system (folder_tree_test.cpp). On Windows this runs.
TEST_F(Files, DeleteFolderTreeRemovesAJunctionButNotWhatItPointsTo) {
    makeFolder("saves");
    makeFile("saves\\precious.dat", "precious");
    makeFolder("tree");
    if (!makeJunction(at("tree\\junction"), at("saves"))) {
        GTEST_SKIP() << "this system cannot create folder junctions";
    }
    EXPECT_TRUE(deleteFolderTree(at("tree")));
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(contentOf("saves\\precious.dat"), "precious");
}

TEST_F(Files, PathExistsForFilesFoldersAndPatterns) {
    makeFile("file.txt");
    makeFolder("folder");
    struct Case {
        Text path;
        bool expected;
    };
    const Case cases[] = {
        {at("file.txt"), true}, {at("folder"), true}, {at("*.txt"), true},     {at("fol?er"), true},
        {at("missing"), false}, {at("*.blp"), false}, {at("folder\\"), false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pathExists(c.path), c.expected) << c.path;
}

// The one safe replace behind the settings file and the copy job: the finished partial file
// goes in place as the mode says, and whatever happens it is gone afterwards, the
// destination is the new file or the old one, and a failure keeps its step's error.
TEST_F(Files, CommitPartialFilePutsItInPlaceOrLeavesTheDestinationAsItWas) {
    constexpr DWORD kNotHeld = ~0u;
    struct Case {
        const char* name;
        ExistingFile existing;
        bool partialThere;
        bool readOnlyPartial;
        const char* destination;  // before; null: none
        DWORD heldWithSharing;    // the destination open meanwhile, sharing this
        bool committed;
        DWORD error;  // after a failure
    };
    const Case cases[] = {
        {"new, replace", ExistingFile::kReplace, true, false, nullptr, kNotHeld, true, 0},
        {"new, when free", ExistingFile::kReplaceWhenFree, true, false, nullptr, kNotHeld, true, 0},
        {"new, keep", ExistingFile::kKeep, true, false, nullptr, kNotHeld, true, 0},
        {"replaced", ExistingFile::kReplace, true, false, "old", kNotHeld, true, 0},
        {"replaced when free", ExistingFile::kReplaceWhenFree, true, false, "old", kNotHeld, true,
         0},
        {"read-only partial", ExistingFile::kReplace, true, true, "old", kNotHeld, true, 0},
        {"kept", ExistingFile::kKeep, true, false, "old", kNotHeld, false, ERROR_ALREADY_EXISTS},
        {"held open, reading shared", ExistingFile::kReplaceWhenFree, true, false, "old",
         FILE_SHARE_READ, false, ERROR_SHARING_VIOLATION},
        {"held open, deletion shared too", ExistingFile::kReplaceWhenFree, true, false, "old",
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, ERROR_SHARING_VIOLATION},
        {"no partial file", ExistingFile::kReplace, false, false, "old", kNotHeld, false,
         ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring destination = wideFromSystemText(at("War3Patch.mpq"));
        const std::wstring partial = partialPathOf(destination);
        EXPECT_EQ(partial, wideFromSystemText(at("War3Patch.mpq.partial")));
        SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(destination.c_str());
        if (c.destination != nullptr) makeFile("War3Patch.mpq", c.destination);
        if (c.partialThere) makeFile("War3Patch.mpq.partial", "new");
        if (c.readOnlyPartial) SetFileAttributesW(partial.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE held = c.heldWithSharing == kNotHeld
                          ? INVALID_HANDLE_VALUE
                          : CreateFileW(destination.c_str(), GENERIC_READ, c.heldWithSharing,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        SetLastError(0);

        EXPECT_EQ(commitPartialFile(partial, destination, c.existing), c.committed);
        const DWORD error = GetLastError();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

        if (!c.committed) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(contentOf("War3Patch.mpq"),
                  c.committed ? "new" : (c.destination != nullptr ? c.destination : "<missing>"));
        EXPECT_FALSE(exists("War3Patch.mpq.partial"));
        // The read-only mark goes with the file: a copy of a read-only backup stays one.
        EXPECT_EQ((GetFileAttributesW(destination.c_str()) & FILE_ATTRIBUTE_READONLY) != 0,
                  c.readOnlyPartial && c.committed);
    }
}

TEST_F(Files, RemoveFileAtTakesAnyFileReadOnlyOrNotButNeverAFolder) {
    struct Case {
        const char* name;
        DWORD attributes;  // 0: nothing there; FILE_ATTRIBUTE_DIRECTORY: a folder
        bool removed;
    };
    const Case cases[] = {
        {"nothing there", 0, true},
        {"plain file", FILE_ATTRIBUTE_NORMAL, true},
        {"read-only file", FILE_ATTRIBUTE_READONLY, true},
        {"hidden system file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text name = c.name;
        if (c.attributes == FILE_ATTRIBUTE_DIRECTORY) {
            makeFolder(name);
        } else if (c.attributes != 0) {
            makeFile(name);
            ASSERT_TRUE(SetFileAttributesA(at(name).c_str(), c.attributes));
        }

        EXPECT_EQ(removeFileAt(wideFromSystemText(at(name))), c.removed);

        EXPECT_EQ(exists(name), !c.removed);
    }
}

TEST_F(Files, WriteBytesToFileWritesBuffersInOrderAndTruncates) {
    makeFile("out.bin", "an older and much longer content");
    ByteBuffer head("head", 4), empty, tail("-tail", 5);
    EXPECT_TRUE(writeBytesToFile(at("out.bin"), head, empty, tail));
    EXPECT_EQ(contentOf("out.bin"), "head-tail");

    EXPECT_TRUE(writeBytesToFile(at("zero.bin"), empty, zeroBytes(0), zeroBytes(-4)));
    EXPECT_EQ(contentOf("zero.bin"), "");

    ByteBuffer zeros = zeroBytes(3);
    EXPECT_TRUE(writeBytesToFile(at("zeros.bin"), zeros));
    EXPECT_EQ(contentOf("zeros.bin"), std::string(3, '\0'));
}

TEST_F(Files, WriteBytesToFileFailsWithoutTouchingAnything) {
    ByteBuffer bytes("new", 3);
    EXPECT_FALSE(writeBytesToFile("", bytes));
    EXPECT_FALSE(writeBytesToFile(at("missing\\out.bin"), bytes));
    EXPECT_FALSE(exists("missing"));

    makeFile("busy.bin", "old");
    HANDLE busy = CreateFileA(at("busy.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(writeBytesToFile(at("busy.bin"), bytes));
    CloseHandle(busy);
    EXPECT_EQ(contentOf("busy.bin"), "old");
}

TEST_F(Files, FindEntryWithTheFolderFilterTellsFoldersFromFiles) {
    makeFile("file.txt");
    makeFolder("folder");
    EntrySearch search;
    EXPECT_EQ(findEntry(at("folder"), FILE_ATTRIBUTE_DIRECTORY, search), "folder");
    EXPECT_TRUE(search.isOpen());
    EXPECT_EQ(findEntry(at("file.txt"), FILE_ATTRIBUTE_DIRECTORY, search), "");
    EXPECT_FALSE(search.isOpen());
    EXPECT_EQ(findEntry(at("missing"), FILE_ATTRIBUTE_DIRECTORY, search), "");
    EXPECT_EQ(findEntry("", FILE_ATTRIBUTE_DIRECTORY, search), "");  // nothing open goes on
}

TEST_F(Files, FindEntryGoesOnWithTheOpenSearchUntilNoneQualifies) {
    makeFolder("a");
    makeFolder("b");
    makeFile("c.txt");
    makeFile("d.txt");
    EntrySearch search;
    std::string folders;
    for (Text name = findEntry(at("*"), FILE_ATTRIBUTE_DIRECTORY, search); !name.empty();
         name = findEntry("", FILE_ATTRIBUTE_DIRECTORY, search)) {
        folders += name + ";";
    }
    EXPECT_FALSE(search.isOpen());
    // Listing order is the system's; count what came back.
    for (const char* name : {"a;", "b;"}) {
        EXPECT_NE(folders.find(name), std::string::npos) << folders;
    }
    EXPECT_EQ(folders.find(".txt"), std::string::npos) << folders;

    // A filter without the directory bit takes the files (archive bit) instead.
    Text file = findEntry(at("*.txt"), FILE_ATTRIBUTE_ARCHIVE | 0x80000, search);
    EXPECT_TRUE(file == "c.txt" || file == "d.txt") << file;
    closeEntrySearch(search);
    EXPECT_FALSE(search.isOpen());
}

TEST_F(Files, RunFolderStepsOverATwoByteCharacterEndingInBackslash) {
    // "盶" is B1 5C: the executable's own name carries the only 0x5C after the folder.
    const Text folder = at("盶");
    makeFolder("盶");
    const Text probe = joinTexts(runFolder(), "\\toolkit_probe.exe");
    const Text copy = joinTexts(folder, "\\盶probe.exe");
    ASSERT_TRUE(CopyFileA(probe.c_str(), copy.c_str(), FALSE)) << probe;
    test_support::ChildProcess child(joinTexts("\"", copy, "\" runfolder \"", at("out.txt"), "\""));
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(30000), 0u);
    EXPECT_EQ(contentOf("out.txt"), folder);
}
