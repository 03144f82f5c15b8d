#pragma once
// Reading windows of this process or of a child process: their texts, their classes,
// and a top-level window of a process by its class.

#include <windows.h>

#include <string>

namespace test_support {

// WM_GETTEXT is marshalled across processes, unlike GetWindowText on a child control.
inline std::string windowText(HWND window) {
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    length = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

// The same in UTF-16: what the window holds, whatever the system's code page spells.
// Across processes the system converts only what the window holds, so a window that
// shows mojibake reads back as mojibake.
inline std::wstring wideWindowText(HWND window) {
    LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    length = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

inline std::string classOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct WindowSearch {
    DWORD process;
    const char* className;
    HWND found;
};

// A CALLBACK function, not a lambda: the enumeration calls it as stdcall on i686.
inline BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && classOf(window) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the process with the class, or null.
inline HWND findTopLevel(DWORD process, const char* className) {
    WindowSearch search{process, className, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace test_support
