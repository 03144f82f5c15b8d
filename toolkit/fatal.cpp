#include "toolkit/fatal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/language.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Appends `piece` to the zero-ended `out` of `capacity` bytes without cutting a
// two-byte character in half when it does not fit.
void appendBounded(char* out, size_t capacity, const char* piece) {
    size_t used = std::strlen(out);
    while (*piece != '\0') {
        size_t width = (static_cast<unsigned char>(*piece) >= 0x80 && piece[1] != '\0') ? 2 : 1;
        if (used + width >= capacity) break;
        for (size_t k = 0; k < width; ++k) out[used++] = *piece++;
    }
    out[used] = '\0';
}

}  // namespace

[[noreturn]] void fatalError(const char* condition) {
    char message[1024] = "";
    appendBounded(message, sizeof message,
                  say("程序运行时发生错误，无法继续，即将退出。\r\n\r\n",
                      "程式執行時發生錯誤，無法繼續，即將結束。\r\n\r\n",
                      "The program hit an error it cannot go on from and will now close.\r\n\r\n"));
    appendBounded(message, sizeof message, condition != nullptr ? condition : "");
#ifdef _WIN32
    // A second report while the first box is up (raised by whatever its message loop
    // dispatched) ends at once instead of stacking boxes.
    static LONG reporting = 0;
    if (InterlockedExchange(&reporting, 1) == 0) {
        // Task-modal: the program's windows stay disabled while the box is up, so no
        // other command can run on top of the state that failed.
        // Converted from 936 here, on the stack: memory may be what ran out, and the
        // report must read the same on every system.
        wchar_t wideMessage[sizeof message];
        wchar_t wideTitle[8];
        int length = MultiByteToWideChar(936, 0, message, -1, wideMessage, sizeof message);
        if (length <= 0) wideMessage[0] = L'\0';
        length = MultiByteToWideChar(936, 0, say("错误", "錯誤", "Error"), -1, wideTitle, 8);
        if (length <= 0) wideTitle[0] = L'\0';
        MessageBoxW(nullptr, wideMessage, wideTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
    ExitProcess(static_cast<UINT>(-1));
#else
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(255);
#endif
}

[[noreturn]] void fatalOutOfMemory(uint64_t bytes) {
    char condition[128];
    std::snprintf(
        condition, sizeof condition,
        say("内存不足：无法分配 %" PRIu64 " 字节。", "記憶體不足：無法配置 %" PRIu64 " 位元組。",
            "Out of memory: cannot allocate %" PRIu64 " bytes."),
        bytes);
    fatalError(condition);
}
