#pragma once
// The whole log a successful run writes, built the way a reader of the log sees it:
// every step line padded with dashes up to its column, then its suffix. Only texts and
// the compiled-in list: the window tests, which run the real program, share it.

#include <string>

#include "engine/replacement_list.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

namespace test_support {

// `words` followed by dashes up to `column` bytes; nothing added once it reaches it.
inline Text paddedTo(const Text& words, int32_t column) {
    const int32_t missing = column - byteLength(words);
    return missing > 0 ? joinTexts(words, std::string(static_cast<size_t>(missing), '-')) : words;
}

inline Text succeeded(const Text& words, int32_t column = 67) {
    return joinTexts(paddedTo(words, column), "->>成功!\r\n");
}

inline Text expectedExtractionLog(const Text& archive, const NameList& sources) {
    Text log = joinTexts(">正在解压\"", archive, "\"...\r\n");
    log += succeeded(joinTexts(">>打开\"", archive, "\""));
    for (int32_t i = 1; i <= sources.count(); ++i) {
        log += succeeded(joinTexts(">>>解压\"", sources.entry(i), "\""));
    }
    return log + joinTexts(">解压\"", archive, "\"完成!\r\n");
}

inline Text expectedUpdateLog(const NameList& sources, const Text& patch, const NameList& targets) {
    Text log = joinTexts(">正在替换文件到\"", patch, "\"...\r\n");
    log += succeeded(joinTexts(">>打开\"", patch, "\""));
    for (int32_t i = 1; i <= sources.count(); ++i) {
        log += succeeded(joinTexts(">>>替换\"", sources.entry(i), "\" 到 ", patch, "->\"",
                                   targets.entry(i), "\""),
                         69);
    }
    log += succeeded(">>>删除\"(attributes)文件\"");
    log += succeeded(joinTexts(">>>正在重压缩\"", patch, "\""));
    return log + joinTexts(">完成对\"", patch, "\"内部文件的替换!\r\n");
}

// The whole log of a run over the compiled-in list whose steps all succeed.
inline Text expectedRunLog(const Text& patchArchive) {
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    return joinTexts("地形修改开始...\r\n", expectedExtractionLog("kelmo.mpq", list.sourceNames),
                     expectedUpdateLog(list.sourceNames, patchArchive, list.targetNames),
                     "地形修改完成!\r\n");
}

}  // namespace test_support
