#pragma once
// Finding and reading the message box a child process shows.

#include <windows.h>

#include <string>

#include "testing/child_process.h"

// WM_GETTEXT is marshalled across processes, unlike GetWindowText on a child control.
inline std::string textOf(HWND window) {
    char text[2048] = "";
    LRESULT length = SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

struct DialogSearch {
    DWORD process;
    HWND box;
};

// A CALLBACK function, not a lambda: the enumeration calls it as stdcall on i686.
inline BOOL CALLBACK findDialogOfProcess(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (process != search->process || std::string(className) != "#32770") return TRUE;
    search->box = window;
    return FALSE;
}

// The first dialog (class "#32770") of the child's process, waiting up to ten seconds
// while the child runs; null when none appears.
inline HWND waitForDialogOf(ChildProcess& child) {
    DialogSearch search{child.id(), nullptr};
    for (int tries = 0; tries < 400 && search.box == nullptr && !child.hasEnded(); ++tries) {
        Sleep(25);
        EnumWindows(findDialogOfProcess, reinterpret_cast<LPARAM>(&search));
    }
    return search.box;
}
