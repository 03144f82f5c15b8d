#pragma once

#include <windows.h>

#include <string>

// What the program's Unicode window classes share: the arrow cursor and the extra bytes of
// one pointer, where each window keeps what it was created with. The caller adds what its
// class needs beside that and registers it; `name` must outlive the registration.
inline WNDCLASSEXW unicodeWindowClass(HINSTANCE instance, const std::wstring& name,
                                      WNDPROC procedure) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    cls.cbWndExtra = sizeof(LONG_PTR);
    cls.lpszClassName = name.c_str();
    cls.lpfnWndProc = procedure;
    return cls;
}
