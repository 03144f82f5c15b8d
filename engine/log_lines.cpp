#include "engine/log_lines.h"

namespace log_lines {

const char* const kSucceeded = "->>成功!\r\n";
const char* const kFailed = "->>失败!\r\n";

// Every step line lines its result suffix up at the same column.
constexpr int32_t kLineWidth = 75;

Text dashes(int32_t count) { return repeatText(count, "-"); }

Text extractStart(const Text& archivePath) {
    return joinTexts(">正在解压\"", archivePath, "\"...\r\n");
}

Text extractOpen(const Text& archivePath) {
    return joinTexts(">>打开\"", archivePath, "\"",
                     dashes(kLineWidth - byteLength(archivePath) - 16));
}

Text extractMember(const Text& name) {
    return joinTexts(">>>解压\"", name, "\"", dashes(kLineWidth - byteLength(name) - 17));
}

Text extractEnd(const Text& archivePath) {
    return joinTexts(">解压\"", archivePath, "\"完成!\r\n");
}

Text updateStart(const Text& patchArchivePath) {
    return joinTexts(">正在替换文件到\"", patchArchivePath, "\"...\r\n");
}

Text updateOpen(const Text& patchArchivePath) {
    return joinTexts(">>打开\"", patchArchivePath, "\"",
                     dashes(kLineWidth - byteLength(patchArchivePath) - 16));
}

Text updateFile(const Text& sourceName, const Text& patchArchivePath, const Text& targetName) {
    const int32_t count = kLineWidth - byteLength(sourceName) - byteLength(patchArchivePath) -
                          byteLength(targetName) - 23;
    return joinTexts(">>>替换\"", sourceName, "\" 到 ", patchArchivePath, "->\"", targetName, "\"",
                     dashes(count));
}

Text updateDelete() {
    return joinTexts(">>>删除\"(attributes)文件\"",
                     dashes(kLineWidth - byteLength("(attributes)文件") - 17));
}

Text updateCompact(const Text& patchArchivePath) {
    return joinTexts(">>>正在重压缩\"", patchArchivePath, "\"",
                     dashes(kLineWidth - byteLength(patchArchivePath) - 23));
}

Text updateEnd(const Text& patchArchivePath) {
    return joinTexts(">完成对\"", patchArchivePath, "\"内部文件的替换!\r\n");
}

}  // namespace log_lines
