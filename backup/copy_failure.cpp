/*
 * Works out why a copy from a source file over or to a destination cannot be made, and turns that
 * finding into a line of text in the program's three languages. diagnoseCopy asks, in order,
 * whether the source exists, whether it opens with the sharing a copy uses, whether the
 * destination may be replaced, whether its folder takes new files and whether the disk has room;
 * the first problem found is returned. reasonText maps each problem to its text, falling back on
 * the system's error code. failureWithReason puts that reason under a job's own failure text.
 */
#include "backup/copy_failure.h"

#include <optional>

#include "toolkit/file_access.h"
#include "toolkit/language.h"
#include "toolkit/wide_text.h"

namespace {

// Only a backslash counts as a separator; a path without one gives ".", the current folder.
std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// The game's files have plain ASCII names; a name is shown as the program's text.
Text nameOf(const std::wstring& path) {
    // An empty path, as for problems with no single file, gives an empty name.
    const size_t slash = path.find_last_of(L'\\');
    return textFromWide(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// file stays empty for problems that concern a folder or a disk rather than one file.
CopyDiagnosis found(CopyProblem problem, const std::wstring& file = std::wstring()) {
    CopyDiagnosis diagnosis;
    diagnosis.problem = problem;
    diagnosis.file = file;
    return diagnosis;
}

}  // namespace

CopyDiagnosis diagnoseCopy(const std::wstring& source, const std::wstring& destination) {
    // The size is kept for the disk-room check further down.
    const std::optional<uint64_t> size = fileSizeOf(source);
    if (!size) return found(CopyProblem::kSourceGone, source);
    // Read as the copy reads it: a game that shares no reading holds it.
    HANDLE reading = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // Other open errors fall through, leaving the later checks or the copy's own failure to report
    // them.
    if (reading == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return found(CopyProblem::kHeldOpen, source);
        }
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return found(CopyProblem::kSourceGone, source);
        }
    } else {
        // The handle served only as a test and is closed at once.
        CloseHandle(reading);
    }
    switch (replaceAccessOf(destination)) {
        case ReplaceAccess::kHeldOpen:
            return found(CopyProblem::kHeldOpen, destination);
        case ReplaceAccess::kDenied:
        // A destination that is not a file is reported the same way as a read-only one.
        case ReplaceAccess::kNotAFile:
            return found(CopyProblem::kDestinationDenied, destination);
        case ReplaceAccess::kMissing:
        case ReplaceAccess::kAllowed:
            break;
    }
    const std::wstring folder = folderOf(destination);
    // No file is named here, so reasonText gives the folder text without a name.
    if (!folderAcceptsNewFiles(folder)) return found(CopyProblem::kFolderNotWritable);
    // The copy is made whole beside the destination before it replaces it.
    const std::optional<uint64_t> room = freeBytesFor(folder);
    if (room && *room < *size) {
        CopyDiagnosis diagnosis = found(CopyProblem::kDiskFull);
        diagnosis.missingBytes = *size - *room;
        return diagnosis;
    }
    return CopyDiagnosis();
}

Text reasonText(const CopyDiagnosis& diagnosis) {
    const Text name = nameOf(diagnosis.file);
    switch (diagnosis.problem) {
        // An empty reason makes failureWithReason show the failure text alone.
        case CopyProblem::kNone:
            return Text();
        case CopyProblem::kSourceGone:
            return joinTexts(say("找不到", "找不到", "Cannot find "), name,
                             say("，它可能已被删除或移走。请检查游戏文件夹后再试。",
                                 "，它可能已被刪除或移走。請檢查遊戲資料夾後再試。",
                                 ": it may have been deleted or moved. Check the game folder "
                                 "and try again."));
        case CopyProblem::kHeldOpen:
            return name + say("正被其他程序（游戏）使用。请先关闭游戏，再试一次。",
                              "正被其他程式（遊戲）使用。請先關閉遊戲，再試一次。",
                              " is in use by another program (the game). Close the game and "
                              "try again.");
        case CopyProblem::kDestinationDenied:
            return name +
                   say("是只读文件，或者程序无权修改它。请去掉它的只读属性，或以管理员身份运行本程"
                       "序。",
                       "是唯讀檔案，或者程式無權修改它。請去掉它的唯讀屬性，或以系統管理員身分執行"
                       "本程式。",
                       " is read-only, or the program may not change it. Clear its read-only "
                       "mark, or run the program as administrator.");
        case CopyProblem::kFolderNotWritable:
            return Text(say("程序无权写入游戏文件夹。请以管理员身份运行本程序再试。",
                            "程式無權寫入遊戲資料夾。請以系統管理員身分執行本程式再試。",
                            "The program may not write into the game folder. Run it as "
                            "administrator and try again."));
        case CopyProblem::kDiskFull:
            return say("磁盘空间不足，还需要 ", "磁碟空間不足，還需要 ",
                       "Not enough disk space: ") +
                   std::to_string(wholeMegabytesUp(diagnosis.missingBytes)) +
                   say(" MB。请清理磁盘后再试。", " MB。請清理磁碟後再試。",
                       " MB more is needed. Free some space and try again.");
        // diagnoseCopy never returns this problem; a caller sets it.
        case CopyProblem::kSourceNotWhole:
            return name + say("不是完整的压缩包，不能用来还原。请点“浏览”重新选择游戏文件夹，"
                              "程序会用现在的War3Patch.mpq重新备份。",
                              "不是完整的壓縮檔，不能用來還原。請點「瀏覽」重新選擇遊戲資料夾，"
                              "程式會用現在的War3Patch.mpq重新備份。",
                              " is not a whole archive and cannot be restored from. Click "
                              "\"Select\" to choose the game folder again: the program then "
                              "backs up the current War3Patch.mpq anew.");
        // kUnknown leaves the switch for the error-code texts below.
        case CopyProblem::kUnknown:
            break;
    }
    // Without a system code only the general advice can be given.
    if (diagnosis.error == 0) {
        return Text(say("复制没有完成。请检查游戏文件夹和磁盘后再试。",
                        "複製沒有完成。請檢查遊戲資料夾和磁碟後再試。",
                        "The copy did not finish. Check the game folder and the disk and try "
                        "again."));
    }
    return say("复制时系统报告错误 ", "複製時系統回報錯誤 ", "The system reported error ") +
           std::to_string(diagnosis.error) +
           say("。请检查游戏文件夹和磁盘后再试。", "。請檢查遊戲資料夾和磁碟後再試。",
               " while copying. Check the game folder and the disk and try again.");
}

Text failureWithReason(const Text& failureText, const CopyDiagnosis& diagnosis) {
    const Text reason = reasonText(diagnosis);
    // CR LF puts the reason on a line of its own under the failure text.
    return reason.empty() ? failureText : failureText + "\r\n" + reason;
}
