// "开始修改" in the real program when the run cannot finish: for each cause, the log's last
// line, every box the player sees (title, text, icon), War3Patch.mpq as the last box says it
// is, the backup, and the staging folder: only a player's own file in a "temp" that was
// there before is left. A stand-in SFmpq.dll spoils one chosen call of the real library
// (tests/faulty_sfmpq).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/replacement_list.h"
#include "engine/tests/expected_log.h"
#include "testing/box_watcher.h"
#include "testing/file_bytes.h"
#include "testing/mounted_folder.h"
#include "testing/program_run.h"
#include "testing/window_text.h"
#include "tools/samples/create_archive.h"
#include "tools/samples/make_samples.h"

using test_support::ProgramRun;
using test_support::readFile;
using test_support::windowText;
using test_support::writeFile;
using testing::HasSubstr;

namespace {

const char* const kUnchanged = "War3Patch.mpq 没有被改动";
const char* const kThemeInPlace =
    "新地形已经全部写入 War3Patch.mpq，只是没有重压缩，游戏可以正常运行。";
const char* const kPartlyChanged = "War3Patch.mpq 只改动了一部分。请点“还原”恢复备份，然后再试。";
const char* const kFailedLine = "地形修改失败!\r\n";
const char* const kPlayersFile = "mine.txt";

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 15000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// Entry i of the compiled-in list: its source name and its target name.
std::pair<Text, Text> listEntry(int32_t i) {
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    return {list.sourceNames.entry(i), list.targetNames.entry(i)};
}

// Names in a folder, dot entries left out.
std::vector<std::string> namesIn(const Text& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(joinTexts(folder, "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (entry.cFileName[0] != '.') names.push_back(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return names;
}

// "none", or "icon" when the box shows one: the system's icon handles are the process's
// own, so from outside only the presence can be told (the icon itself is checked against the
// recording window, in the same process).
std::string iconShown(HWND box) {
    const std::string icon = test_support::iconOf(box);
    return icon == "none" ? icon : "icon";
}

// What the archive is after the run, as the last box tells it.
enum class Archive { kUnchanged, kChanged, kMissing };

// One player's game folder with its backup, and a run folder with the program, the sample
// companion and a "temp" that already holds a file of the player's.
class PlayersFolders {
  public:
    // The game folder is a fresh one of its own unless given.
    explicit PlayersFolders(const Text& gameFolder = Text())
        : game(gameFolder.empty() ? ownGame_.path() : gameFolder) {
        createFolder(game);
    }
    PlayersFolders(const PlayersFolders&) = delete;
    PlayersFolders& operator=(const PlayersFolders&) = delete;
    ~PlayersFolders() { deleteFolderTree(game); }

    void prepare() {
        std::string error;
        ASSERT_TRUE(tools::makeSamples(game, tools::SampleOptions(), &error)) << error;
        ASSERT_TRUE(MoveFileA(joinTexts(game, "\\kelmo.mpq").c_str(), companion().c_str()));
        original = readFile(patch());
        ASSERT_TRUE(writeFile(backup(), original));
        backupBytes = original;
        ASSERT_TRUE(createFolder(joinTexts(run.folder(), "\\temp")));
        ASSERT_TRUE(writeFile(playersFile(), "the player's own"));
        ASSERT_TRUE(run.rememberGameFolder(game));
    }

    Text patch() const { return joinTexts(game, "\\War3Patch.mpq"); }
    Text backup() const { return joinTexts(game, "\\War3Patch.mpq.kelmo"); }
    Text companion() const { return joinTexts(run.folder(), "\\kelmo.mpq"); }
    Text playersFile() const { return joinTexts(runFolderNow(), "\\temp\\", kPlayersFile); }

    // SFmpq.dll beside the program becomes the stand-in from `folder` (beside the test),
    // the real library beside it, spoiling the call `fault` names ("Export call mode").
    void useStandIn(const char* folder, const char* fault) {
        const Text from = runFolder();
        ASSERT_TRUE(CopyFileA(joinTexts(from, "\\SFmpq.dll").c_str(),
                              joinTexts(run.folder(), "\\SFmpqReal.dll").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(joinTexts(from, "\\", folder, "\\SFmpq.dll").c_str(),
                              joinTexts(run.folder(), "\\SFmpq.dll").c_str(), FALSE));
        if (fault != nullptr) {
            ASSERT_TRUE(writeFile(joinTexts(run.folder(), "\\sfmpq-fault.txt"), fault));
        }
    }

    // Starts the program, clicks "开始修改" and closes every box as it comes, each written
    // down as "title|text|icon", until the run's last line is in the log and its box is
    // closed, or the program has ended.
    std::vector<std::string> runAndCloseEveryBox() {
        std::vector<std::string> boxes;
        const bool started =
            programFolder.empty()
                ? run.start()
                : run.ChildProcess::start(
                      wideFromCodePage(joinTexts(programFolder, "\\ThemePatcher.exe"), CP_ACP),
                      wideFromCodePage(programFolder, CP_ACP));
        if (!started || run.waitForWindow() == nullptr) {
            ADD_FAILURE() << "the program did not start";
            return boxes;
        }
        HWND log = run.control(logBox);
        PostMessageA(run.control(startButton), BM_CLICK, 0, 0);
        for (;;) {
            HWND box = run.waitForBox();
            if (box == nullptr) break;
            const bool last = run.hasEnded() || isFinished(windowText(log));
            boxes.push_back(windowText(box) + "|" + windowText(GetDlgItem(box, 0xFFFF)) + "|" +
                            iconShown(box));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            waitUntil([&] { return !IsWindow(box); });
            if (last) break;
        }
        logAtEnd = run.hasEnded() ? Text() : windowText(log);
        return boxes;
    }

    static bool isFinished(const Text& log) {
        const Text done = "地形修改完成!\r\n";
        const auto endsWith = [&](const Text& line) {
            return log.size() >= line.size() &&
                   log.compare(log.size() - line.size(), Text::npos, line) == 0;
        };
        return endsWith(kFailedLine) || endsWith(done);
    }

    // Once the last box is closed the run removes what it staged, and only that.
    void expectOnlyThePlayersFileInTemp() {
        const Text temp = joinTexts(runFolderNow(), "\\temp");
        EXPECT_TRUE(waitUntil([&] { return namesIn(temp).size() <= 1; }))
            << "the staging folder still holds " << namesIn(temp).size() << " entries";
        EXPECT_EQ(namesIn(temp), std::vector<std::string>{kPlayersFile});
        EXPECT_EQ(readFile(playersFile()), "the player's own");
    }

    // The run folder moved elsewhere with everything in it (moveRunFolderTo).
    void moveRunFolderTo(const Text& folder) {
        ASSERT_TRUE(createFolder(folder));
        ASSERT_TRUE(createFolder(joinTexts(folder, "\\temp")));
        for (const char* name : {"ThemePatcher.exe", "SFmpq.dll", "Skin.dll", "kelmo.mpq",
                                 "KelmoCon.inf", "temp\\mine.txt"}) {
            ASSERT_TRUE(CopyFileA(joinTexts(run.folder(), "\\", name).c_str(),
                                  joinTexts(folder, "\\", name).c_str(), FALSE))
                << name;
        }
        programFolder = folder;
    }
    Text runFolderNow() const { return programFolder.empty() ? run.folder() : programFolder; }

    ProgramRun run{"runfail"};

  private:
    test_support::TempFolder ownGame_{"game"};  // unless the test gives a game folder

  public:
    const Text game;
    Text programFolder;
    Text original;
    Text backupBytes;
    Text logAtEnd;
};

struct Case {
    const char* what;
    std::function<void(PlayersFolders&)> arrange;
    // The last box's text holds each of these.
    std::vector<Text> says;
    Archive archive;
    // How the boxes before the last begin: none, or the backup the run made first.
    std::vector<std::string> boxesBefore;
    std::function<void(PlayersFolders&)> cleanUp = [](PlayersFolders&) {};
    bool backupStays = true;
};

TEST(RunFailures, EachCauseEndsWithAFailureLineAndAnErrorBoxThatSaysWhatBecameOfTheArchive) {
    const Text fifthSource = listEntry(5).first;
    const Text thirdTarget = listEntry(3).second;
    const Text seventhTarget = listEntry(7).second;
    const Text lackingSource = listEntry(30).first;
    HANDLE game_holds = INVALID_HANDLE_VALUE;
    const std::vector<std::string> backupMade = {"备份文件|备份War3Patch.mpq成功!|none"};
    const Case cases[] = {
        {"no kelmo.mpq",
         [](PlayersFolders& t) { ASSERT_TRUE(DeleteFileA(t.companion().c_str())); },
         {"打不开地形文件 kelmo.mpq", kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"kelmo.mpq lacking one member",
         [&](PlayersFolders& t) {
             const test_support::TempFolder themeFolder{"theme"};
             const Text& theme = themeFolder.path();
             std::string error;
             ASSERT_TRUE(tools::writeSampleTheme(theme, 1, &error)) << error;
             ASSERT_TRUE(DeleteFileA(joinTexts(theme, "\\", lackingSource).c_str()));
             ASSERT_TRUE(tools::createArchive(t.companion(), theme, true, &error)) << error;
             deleteFolderTree(theme);
         },
         {joinTexts("kelmo.mpq 里的 ", lackingSource, " 缺失、为空或读不完整"), kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"a member read short",
         [](PlayersFolders& t) { t.useStandIn("faulty", "SFileReadFile 5 short"); },
         {joinTexts("kelmo.mpq 里的 ", fifthSource, " 缺失、为空或读不完整"), kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"War3Patch.mpq missing",
         [](PlayersFolders& t) { ASSERT_TRUE(DeleteFileA(t.patch().c_str())); },
         {"游戏文件夹里没有 War3Patch.mpq：\r\n", "请点“浏览”重新选择"},
         Archive::kMissing,
         {},
         [](PlayersFolders&) {},
         true},
        {"War3Patch.mpq not an archive",
         [](PlayersFolders& t) {
             t.original = Text(70000, 'x');
             ASSERT_TRUE(writeFile(t.patch(), t.original));
         },
         {"War3Patch.mpq 不是完整的 MPQ 文件", kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"War3Patch.mpq held open without sharing (the game)",
         [&](PlayersFolders& t) {
             game_holds = CreateFileA(t.patch().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
             ASSERT_NE(game_holds, INVALID_HANDLE_VALUE);
         },
         {"War3Patch.mpq 正被其他程序占用，游戏可能正在运行。", "请先关闭游戏", kUnchanged},
         Archive::kUnchanged,
         {},
         [&](PlayersFolders&) {
             CloseHandle(game_holds);
             game_holds = INVALID_HANDLE_VALUE;
         },
         true},
        {"War3Patch.mpq read-only",
         [](PlayersFolders& t) {
             ASSERT_TRUE(SetFileAttributesA(t.patch().c_str(), FILE_ATTRIBUTE_READONLY));
         },
         {"本程序不能修改游戏文件夹里的 War3Patch.mpq", "以管理员身份运行", kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders& t) { SetFileAttributesA(t.patch().c_str(), FILE_ATTRIBUTE_NORMAL); },
         true},
        {"one store failing",
         [](PlayersFolders& t) { t.useStandIn("faulty", "MpqAddFileToArchiveEx 3 fail"); },
         {joinTexts("写入 War3Patch.mpq 时出错：", thirdTarget, " 没能写入。"), kPartlyChanged},
         Archive::kChanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"the committing close failing",
         [](PlayersFolders& t) { t.useStandIn("faulty", "MpqCloseUpdatedArchive 1 fail"); },
         {"写入 War3Patch.mpq 时出错：保存写入的文件时失败。", kUnchanged},
         Archive::kUnchanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"the compaction failing",
         [](PlayersFolders& t) { t.useStandIn("faulty", "MpqCompactArchive 1 fail"); },
         {"写入 War3Patch.mpq 时出错：重压缩时失败。", kThemeInPlace},
         Archive::kChanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"a library that stores wrong bytes, caught by the read-back",
         [](PlayersFolders& t) { t.useStandIn("faulty", "MpqAddFileToArchiveEx 7 wrong"); },
         {joinTexts("检查结果时发现 War3Patch.mpq 里的 ", seventhTarget,
                    " 与 kelmo.mpq 里的不一致。"),
          kPartlyChanged},
         Archive::kChanged,
         {},
         [](PlayersFolders&) {},
         true},
        {"no backup yet, and making it fails",
         [](PlayersFolders& t) {
             ASSERT_TRUE(DeleteFileA(t.backup().c_str()));
             // A folder where the copy must go first: the copy cannot be made.
             ASSERT_TRUE(createFolder(joinTexts(t.backup(), ".partial")));
         },
         {"没能先备份 War3Patch.mpq", kUnchanged},
         Archive::kUnchanged,
         {"备份文件|备份War3Patch.mpq失败!\r\n"},
         [](PlayersFolders&) {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayersFolders t;
        t.prepare();
        if (testing::Test::HasFatalFailure()) return;
        c.arrange(t);
        if (testing::Test::HasFatalFailure()) return;

        const std::vector<std::string> boxes = t.runAndCloseEveryBox();
        c.cleanUp(t);
        ASSERT_EQ(boxes.size(), c.boxesBefore.size() + 1);
        for (size_t i = 0; i < c.boxesBefore.size(); ++i)
            EXPECT_THAT(boxes[i], testing::StartsWith(c.boxesBefore[i]));
        const std::string& last = boxes.back();
        EXPECT_THAT(last, testing::StartsWith("错误|"));
        EXPECT_THAT(last, testing::EndsWith("|icon"));
        for (const Text& part : c.says) EXPECT_THAT(last, HasSubstr(part));
        EXPECT_THAT(t.logAtEnd, testing::EndsWith(kFailedLine));
        EXPECT_THAT(t.logAtEnd, testing::Not(HasSubstr("地形修改完成!")));
        switch (c.archive) {
            case Archive::kUnchanged:
                EXPECT_TRUE(readFile(t.patch()) == t.original)
                    << "War3Patch.mpq changed: " << readFile(t.patch()).size() << " bytes, was "
                    << t.original.size();
                break;
            case Archive::kChanged:
                EXPECT_FALSE(readFile(t.patch()) == t.original) << "War3Patch.mpq is unchanged";
                break;
            case Archive::kMissing:
                EXPECT_FALSE(pathExists(t.patch())) << "War3Patch.mpq was made";
                break;
        }
        if (c.backupStays) {
            EXPECT_TRUE(readFile(t.backup()) == t.backupBytes) << "the backup changed";
        } else {
            EXPECT_FALSE(pathExists(t.backup())) << "a backup was made";
        }
        t.expectOnlyThePlayersFileInTemp();
        EXPECT_EQ(t.run.close(), 0u);
    }
}

// A library that lacks a function the run calls only late, after the stores: the fatal
// report names it at the run's first call into the library, before any file has changed
// (not even the missing backup is made).
TEST(RunFailures, ALibraryLackingALateFunctionEndsTheProgramBeforeAnyFileChanges) {
    PlayersFolders t;
    t.prepare();
    t.useStandIn("no-compaction", nullptr);
    ASSERT_TRUE(DeleteFileA(t.backup().c_str()));

    const std::vector<std::string> boxes = t.runAndCloseEveryBox();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], testing::StartsWith("错误|"));
    EXPECT_THAT(boxes[0], HasSubstr("SFmpq.dll"));
    EXPECT_THAT(boxes[0], HasSubstr("MpqCompactArchive"));
    EXPECT_EQ(t.run.waitForExit(), 0xFFFFFFFFu);
    EXPECT_TRUE(readFile(t.patch()) == t.original);
    EXPECT_FALSE(pathExists(t.backup()));
    EXPECT_EQ(namesIn(joinTexts(t.run.folder(), "\\temp")), std::vector<std::string>{kPlayersFile});
}

// No backup yet: the run makes it first, with the backup job of "浏览", then runs whole. The
// player's own file in "temp" stays. The whole log of such a run is the command's to show
// (SampleRun in start_command_test.cpp) and the real log box's (run_test.cpp).
TEST(RunFailures, NoBackupYetIsMadeFirstThenTheRunSucceeds) {
    PlayersFolders t;
    t.prepare();
    ASSERT_TRUE(DeleteFileA(t.backup().c_str()));

    const std::vector<std::string> boxes = t.runAndCloseEveryBox();

    EXPECT_EQ(boxes, (std::vector<std::string>{"备份文件|备份War3Patch.mpq成功!|none",
                                               "信息：|地修修改完成！|icon"}));
    EXPECT_TRUE(readFile(t.backup()) == t.original);
    EXPECT_FALSE(readFile(t.patch()) == t.original);
    t.expectOnlyThePlayersFileInTemp();
    EXPECT_EQ(t.run.close(), 0u);
}

// Fills the disk holding `folder` until `left` bytes are free; the filler's path.
Text fillDiskLeaving(const Text& folder, uint64_t left) {
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr);
    const Text filler = joinTexts(folder, "\\filler");
    const uint64_t size = free.QuadPart > left ? free.QuadPart - left : 0;
    HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string chunk(1 << 20, 'f');
    for (uint64_t written = 0; written < size && file != INVALID_HANDLE_VALUE;) {
        DWORD done = 0;
        const DWORD now = static_cast<DWORD>(std::min<uint64_t>(chunk.size(), size - written));
        if (!WriteFile(file, chunk.data(), now, &done, nullptr) || done == 0) break;
        written += done;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return filler;
}

// The run folder's disk full while the run stages its files, then a game folder whose disk
// has no room for the compaction. As root, ./test mounts a small tmpfs for it and names it in
// TP_FULL_DISK_FOLDER.
TEST(RunFailures, OnAFullDiskStagingAndTheCompactionsRoomFailBeforeTheArchiveChanges) {
    const Text disk = test_support::mountedFolder("TP_FULL_DISK_FOLDER");
    if (disk.empty()) GTEST_SKIP() << "TP_FULL_DISK_FOLDER is not set: no small disk to fill";
    {
        SCOPED_TRACE("the run folder's disk full while staging");
        PlayersFolders t;
        t.prepare();
        t.moveRunFolderTo(joinTexts(disk, "\\run"));
        const Text filler = fillDiskLeaving(disk, 16 * 1024);

        const std::vector<std::string> boxes = t.runAndCloseEveryBox();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0], testing::StartsWith("错误|无法把 "));
        EXPECT_THAT(boxes[0], HasSubstr(" 解压到本程序文件夹下的 temp 文件夹"));
        EXPECT_THAT(boxes[0], HasSubstr(kUnchanged));
        EXPECT_THAT(t.logAtEnd, testing::EndsWith(joinTexts("->>失败!\r\n", kFailedLine)));
        EXPECT_TRUE(readFile(t.patch()) == t.original);
        t.expectOnlyThePlayersFileInTemp();
        EXPECT_EQ(t.run.close(), 0u);
        DeleteFileA(filler.c_str());
        deleteFolderTree(joinTexts(disk, "\\run"));
    }
    {
        SCOPED_TRACE("no room for the compaction beside War3Patch.mpq");
        PlayersFolders t(joinTexts(disk, "\\game"));
        t.prepare();
        const Text filler = fillDiskLeaving(disk, 2 * 1024 * 1024);

        const std::vector<std::string> boxes = t.runAndCloseEveryBox();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0], testing::StartsWith("错误|游戏文件夹所在的磁盘空间不足，还需要 "));
        const size_t number = boxes[0].find("还需要 ") + std::string("还需要 ").size();
        EXPECT_GT(std::atoi(boxes[0].c_str() + number), 0) << "a number of megabytes";
        EXPECT_THAT(boxes[0], HasSubstr(" MB。"));
        EXPECT_THAT(t.logAtEnd, testing::EndsWith(joinTexts("完成!\r\n", kFailedLine)))
            << "the extraction ends, then the run stops before the update";
        EXPECT_TRUE(readFile(t.patch()) == t.original);
        EXPECT_TRUE(readFile(t.backup()) == t.original);
        t.expectOnlyThePlayersFileInTemp();
        EXPECT_EQ(t.run.close(), 0u);
        DeleteFileA(filler.c_str());
    }
}

}  // namespace
