#include "backup/progress_copy.h"

#include <cmath>

#include "backup/copy_failure.h"
#include "extlib/extlib.h"
#include "toolkit/message_box.h"
#include "toolkit/safe_replace.h"
#include "toolkit/wide_paths.h"

CopyFileExFunction copyFileExBinding = extlib::CopyFileExA;
CopyFileExWideFunction copyFileExWideBinding = CopyFileExW;

namespace {

// The display whose bar the running copy moves. The progress routine is called back on
// this thread from inside the copy and is handed no display of its own.
CopyDisplay* progressDisplay = nullptr;

}  // namespace

int32_t toWholeNumber(double x) {
    if (std::isnan(x)) return 0;
    if (!(std::fabs(x) < 9.0e18)) return 0;  // no 64-bit integer holds it
    double integerPart = 0;
    const double fraction = std::modf(x, &integerPart);
    int64_t whole = static_cast<int64_t>(integerPart);
    if (fraction > 0.999999999999) whole += 1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

DWORD CALLBACK onCopyProgress(LARGE_INTEGER totalFileSize, LARGE_INTEGER totalBytesTransferred,
                              LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID) {
    // Divided first, then multiplied: 29 of 100 is 28.999999999999996 here, shown as 29.
    const double share = static_cast<double>(totalBytesTransferred.QuadPart) /
                         static_cast<double>(totalFileSize.QuadPart);
    const double percent = share * 100;
    if (progressDisplay != nullptr) progressDisplay->setProgressPosition(toWholeNumber(percent));
    return PROGRESS_CONTINUE;
}

bool copyWithProgress(CopyDisplay& display, const std::wstring& sourcePath,
                      const std::wstring& destinationPath) {
    BOOL cancel = FALSE;  // nothing ever cancels a copy
    int32_t context = 0;  // the progress routine reads none
    CopyDisplay* const outer = progressDisplay;
    progressDisplay = &display;
    Text source;
    Text destination;
    BOOL copied;
    if (systemCodePageSpells(sourcePath, source) &&
        systemCodePageSpells(destinationPath, destination)) {
        copied = copyFileExBinding(source.c_str(), destination.c_str(), onCopyProgress, &context,
                                   &cancel, COPY_FILE_RESTARTABLE);
    } else {
        copied = copyFileExWideBinding(sourcePath.c_str(), destinationPath.c_str(), onCopyProgress,
                                       &context, &cancel, COPY_FILE_RESTARTABLE);
    }
    progressDisplay = outer;
    return copied != 0;
}

bool copyIntoPlace(CopyDisplay& display, const std::wstring& sourcePath,
                   const std::wstring& partialPath, const std::wstring& destinationPath,
                   bool keepExisting) {
    // A leftover of a copy cut short earlier is never taken for a copy: it is replaced.
    if (!removeFileAt(partialPath)) return false;
    if (!copyWithProgress(display, sourcePath, partialPath)) {
        // The reason the caller may report is the copy's, not the clean-up's.
        const DWORD error = GetLastError();
        removeFileAt(partialPath);
        SetLastError(error);
        return false;
    }
    return commitPartialFile(partialPath, destinationPath,
                             keepExisting ? ExistingFile::kKeep : ExistingFile::kReplaceWhenFree);
}

bool runCopyJob(CopyDisplay& display, const CopyJob& job) {
    display.showCopyLabel(true);
    display.setCopyLabelText(job.caption);
    display.showProgressBar(true);
    const std::wstring partial =
        job.partialPath.empty() ? partialPathOf(job.destinationPath) : job.partialPath;
    // What is in the way is found before anything is written, and asked again when the
    // copy fails anyway, so the box can say why.
    CopyDiagnosis diagnosis = diagnoseCopy(job.sourcePath, job.destinationPath);
    bool copied = false;
    if (diagnosis.problem == CopyProblem::kNone) {
        copied =
            copyIntoPlace(display, job.sourcePath, partial, job.destinationPath, job.keepExisting);
        if (!copied) {
            const DWORD error = GetLastError();
            diagnosis = diagnoseCopy(job.sourcePath, job.destinationPath);
            if (diagnosis.problem == CopyProblem::kNone) {
                diagnosis.problem = CopyProblem::kUnknown;
                diagnosis.error = error;
            }
        }
    }
    showMessage(copied ? job.successText : failureWithReason(job.failureText, diagnosis), 0,
                job.title);
    display.showCopyLabel(false);
    display.showProgressBar(false);
    return copied;
}
