#include "backup/progress_copy.h"

#include <cmath>

#include "extlib/extlib.h"
#include "toolkit/message_box.h"

CopyFileExFunction copyFileExBinding = extlib::CopyFileExA;

namespace {

// The window whose bar the running copy moves. The progress routine is called back on
// this thread from inside the copy and is handed no window of its own.
WindowControls* progressWindow = nullptr;

void removeLeftover(const Text& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // A copy of a read-only source is read-only itself.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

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
    if (progressWindow != nullptr) progressWindow->setProgressPosition(toWholeNumber(percent));
    return PROGRESS_CONTINUE;
}

bool copyWithProgress(WindowControls& window, const Text& sourcePath, const Text& destinationPath) {
    BOOL cancel = FALSE;  // nothing ever cancels a copy
    int32_t context = 0;  // the progress routine reads none
    WindowControls* const outer = progressWindow;
    progressWindow = &window;
    const BOOL copied = copyFileExBinding(sourcePath.c_str(), destinationPath.c_str(),
                                          onCopyProgress, &context, &cancel, COPY_FILE_RESTARTABLE);
    progressWindow = outer;
    return copied != 0;
}

bool runCopyJob(WindowControls& window, const CopyJob& job) {
    window.showCopyLabel(true);
    window.setCopyLabelText(job.caption);
    window.showProgressBar(true);
    const bool copied = copyWithProgress(window, job.sourcePath, job.destinationPath);
    if (!copied && job.removeLeftoverOnFailure) removeLeftover(job.destinationPath);
    showMessage(copied ? job.successText : job.failureText, 0, job.title);
    window.showCopyLabel(false);
    window.showProgressBar(false);
    return copied;
}
