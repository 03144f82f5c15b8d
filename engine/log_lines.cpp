#include "engine/log_lines.h"

namespace log_lines {

const char* const kSucceeded = "->>成功!\r\n";
const char* const kFailed = "->>失败!\r\n";

Text succeeded(Language language) {
    return inLanguage(language, kSucceeded, "->>成功!\r\n", "->>OK!\r\n");
}

Text failed(Language language) {
    return inLanguage(language, kFailed, "->>失敗!\r\n", "->>Failed!\r\n");
}

namespace {

// Every step line lines its result suffix up at the same column, in bytes: 67, and 69 on
// the file line, as the program's lines always had it.
constexpr int32_t kColumn = 67;
constexpr int32_t kFileLineColumn = 69;

// The line's words, then dashes up to the column.
Text padded(const Text& words, int32_t column) {
    return joinTexts(words, dashes(column - byteLength(words)));
}

}  // namespace

Text dashes(int32_t count) { return repeatText(count, "-"); }

Text extractStart(const Text& archivePath, Language language) {
    return joinTexts(inLanguage(language, ">正在解压\"", ">正在解壓\"", ">Extracting \""),
                     archivePath, "\"...\r\n");
}

Text extractOpen(const Text& archivePath, Language language) {
    return padded(
        joinTexts(inLanguage(language, ">>打开\"", ">>開啟\"", ">>Open \""), archivePath, "\""),
        kColumn);
}

Text extractMember(const Text& name, Language language) {
    return padded(
        joinTexts(inLanguage(language, ">>>解压\"", ">>>解壓\"", ">>>Extract \""), name, "\""),
        kColumn);
}

Text extractEnd(const Text& archivePath, Language language) {
    return joinTexts(inLanguage(language, ">解压\"", ">解壓\"", ">Extracted \""), archivePath,
                     inLanguage(language, "\"完成!\r\n", "\"完成!\r\n", "\"!\r\n"));
}

Text updateStart(const Text& patchArchivePath, Language language) {
    return joinTexts(
        inLanguage(language, ">正在替换文件到\"", ">正在替換檔案到\"", ">Replacing files in \""),
        patchArchivePath, "\"...\r\n");
}

Text updateOpen(const Text& patchArchivePath, Language language) {
    return padded(joinTexts(inLanguage(language, ">>打开\"", ">>開啟\"", ">>Open \""),
                            patchArchivePath, "\""),
                  kColumn);
}

Text updateFile(const Text& sourceName, const Text& patchArchivePath, const Text& targetName,
                Language language) {
    return padded(joinTexts(inLanguage(language, ">>>替换\"", ">>>替換\"", ">>>Replace \""),
                            sourceName, inLanguage(language, "\" 到 ", "\" 到 ", "\" in "),
                            patchArchivePath, "->\"", targetName, "\""),
                  kFileLineColumn);
}

Text updateDelete(Language language) {
    return padded(inLanguage(language, ">>>删除\"(attributes)文件\"", ">>>刪除\"(attributes)檔案\"",
                             ">>>Delete \"(attributes)\""),
                  kColumn);
}

Text updateCompact(const Text& patchArchivePath, Language language) {
    return padded(
        joinTexts(inLanguage(language, ">>>正在重压缩\"", ">>>正在重壓縮\"", ">>>Compacting \""),
                  patchArchivePath, "\""),
        kColumn);
}

Text updateEnd(const Text& patchArchivePath, Language language) {
    return joinTexts(
        inLanguage(language, ">完成对\"", ">完成對\"", ">Replaced the files in \""),
        patchArchivePath,
        inLanguage(language, "\"内部文件的替换!\r\n", "\"內部檔案的替換!\r\n", "\"!\r\n"));
}

}  // namespace log_lines
