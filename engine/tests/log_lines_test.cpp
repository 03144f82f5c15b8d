#include "engine/log_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/replacement_list.h"

namespace {

// A name of exactly `bytes` bytes with a folder level, as the list's names have.
Text nameOfBytes(int32_t bytes) {
    return joinTexts("units\\", repeatText(bytes - 10, "a"), ".blp");
}

// A path of exactly `bytes` bytes ending in the patch archive's file name.
Text pathOfBytes(int32_t bytes) {
    return joinTexts("D:\\", repeatText(bytes - 17, "g"), "\\War3Patch.mpq");
}

}  // namespace

// Dashes fill a step line up to 67 bytes before its suffix (69 on the file line),
// counted in code page 936 bytes; a line already that long gets none.
TEST(LogLines, DashesFillStepLinesToTheirColumnInBytes) {
    const Text gbk58 = repeatText(29, "地");                  // 29 two-byte characters
    const Text gbk57 = joinTexts(repeatText(28, "地"), "a");  // 57 bytes
    const Text gbkPath = "C:\\魔兽争霸III\\War3Patch.mpq";    // 28 bytes, 24 characters
    ASSERT_EQ(byteLength(gbkPath), 28);
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);

    struct Case {
        const char* what;
        Text line;
        Text words;  // the line without its dashes
        int32_t dashes;
    };
    const Case cases[] = {
        {"member name of 57 bytes", log_lines::extractMember(nameOfBytes(57)),
         joinTexts(">>>解压\"", nameOfBytes(57), "\""), 1},
        {"member name of 58 bytes", log_lines::extractMember(nameOfBytes(58)),
         joinTexts(">>>解压\"", nameOfBytes(58), "\""), 0},
        {"member name of 59 bytes", log_lines::extractMember(nameOfBytes(59)),
         joinTexts(">>>解压\"", nameOfBytes(59), "\""), 0},
        {"GBK member name of 57 bytes", log_lines::extractMember(gbk57),
         joinTexts(">>>解压\"", gbk57, "\""), 1},
        {"GBK member name of 58 bytes", log_lines::extractMember(gbk58),
         joinTexts(">>>解压\"", gbk58, "\""), 0},
        {"short member name", log_lines::extractMember("NightelfUITile01.blp"),
         ">>>解压\"NightelfUITile01.blp\"", 38},
        {"archive path of 58 bytes", log_lines::extractOpen(pathOfBytes(58)),
         joinTexts(">>打开\"", pathOfBytes(58), "\""), 1},
        {"archive path of 59 bytes", log_lines::extractOpen(pathOfBytes(59)),
         joinTexts(">>打开\"", pathOfBytes(59), "\""), 0},
        {"archive path of 60 bytes", log_lines::extractOpen(pathOfBytes(60)),
         joinTexts(">>打开\"", pathOfBytes(60), "\""), 0},
        {"companion archive", log_lines::extractOpen("kelmo.mpq"), ">>打开\"kelmo.mpq\"", 50},
        {"patch archive path of 58 bytes", log_lines::updateOpen(pathOfBytes(58)),
         joinTexts(">>打开\"", pathOfBytes(58), "\""), 1},
        {"patch archive path of 59 bytes", log_lines::updateOpen(pathOfBytes(59)),
         joinTexts(">>打开\"", pathOfBytes(59), "\""), 0},
        {"GBK patch archive path", log_lines::updateOpen(gbkPath),
         joinTexts(">>打开\"", gbkPath, "\""), 31},
        {"compaction, path of 51 bytes", log_lines::updateCompact(pathOfBytes(51)),
         joinTexts(">>>正在重压缩\"", pathOfBytes(51), "\""), 1},
        {"compaction, path of 52 bytes", log_lines::updateCompact(pathOfBytes(52)),
         joinTexts(">>>正在重压缩\"", pathOfBytes(52), "\""), 0},
        {"compaction, GBK path", log_lines::updateCompact(gbkPath),
         joinTexts(">>>正在重压缩\"", gbkPath, "\""), 24},
        {"short file line", log_lines::updateFile("a.blp", "x\\War3Patch.mpq", "b\\a.blp"),
         ">>>替换\"a.blp\" 到 x\\War3Patch.mpq->\"b\\a.blp\"", 25},
        {"file line one byte short", log_lines::updateFile("a.blp", pathOfBytes(41), "c.blp"),
         joinTexts(">>>替换\"a.blp\" 到 ", pathOfBytes(41), "->\"c.blp\""), 1},
        {"file line at its column", log_lines::updateFile("a.blp", pathOfBytes(42), "c.blp"),
         joinTexts(">>>替换\"a.blp\" 到 ", pathOfBytes(42), "->\"c.blp\""), 0},
        {"file line one byte past", log_lines::updateFile("a.blp", pathOfBytes(43), "c.blp"),
         joinTexts(">>>替换\"a.blp\" 到 ", pathOfBytes(43), "->\"c.blp\""), 0},
        {"shortest file line of the compiled list",
         log_lines::updateFile(list.sourceNames.entry(79), "", list.targetNames.entry(79)),
         joinTexts(">>>替换\"", list.sourceNames.entry(79), "\" 到 ->\"",
                   list.targetNames.entry(79), "\""),
         0},
        {"deletion of (attributes)", log_lines::updateDelete(), ">>>删除\"(attributes)文件\"", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, joinTexts(c.words, std::string(static_cast<size_t>(c.dashes), '-')));
        if (c.dashes > 0) {
            const bool fileLine = c.words.rfind(">>>替换", 0) == 0;
            EXPECT_EQ(byteLength(c.line), fileLine ? 69 : 67);
        }
    }
    // Every file line of the compiled list, even with an empty archive path.
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        const Text line =
            log_lines::updateFile(list.sourceNames.entry(i), "", list.targetNames.entry(i));
        EXPECT_NE(line.back(), '-') << i;
    }
}

// Each language words its step lines its own way and puts the result where Simplified
// Chinese does: byte 67, 69 on the file line; its result suffixes are its own.
TEST(LogLines, EachLanguagePutsTheResultAtTheSameColumn) {
    const Text patch = "C:\\Game\\War3Patch.mpq";
    for (Language language : kLanguages) {
        SCOPED_TRACE(languageTag(language));
        struct Line {
            Text text;
            int32_t column;
        };
        const Line lines[] = {
            {log_lines::extractOpen("kelmo.mpq", language), 67},
            {log_lines::extractMember("a\\b.blp", language), 67},
            {log_lines::updateOpen(patch, language), 67},
            {log_lines::updateDelete(language), 67},
            {log_lines::updateCompact(patch, language), 67},
            {log_lines::updateFile("a.blp", patch, "x\\a.blp", language), 69},
        };
        for (const Line& line : lines) {
            EXPECT_EQ(byteLength(line.text), line.column) << line.text;
            EXPECT_EQ(line.text.back(), '-') << line.text;
        }
        // Each language its own words.
        for (Language other : kLanguages) {
            if (other == language) continue;
            EXPECT_NE(log_lines::extractOpen("kelmo.mpq", language),
                      log_lines::extractOpen("kelmo.mpq", other));
            EXPECT_NE(log_lines::failed(language), log_lines::failed(other));
        }
    }
    // The current language unless told: Simplified Chinese until the program chooses.
    EXPECT_EQ(log_lines::succeeded(), log_lines::kSucceeded);
    EXPECT_EQ(log_lines::failed(), log_lines::kFailed);
}
