#include "toolkit/wide_text.h"

#include <windows.h>

std::wstring wideFromText(const Text& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    int count = MultiByteToWideChar(kTextCodePage, 0, text.data(), length, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    count = MultiByteToWideChar(kTextCodePage, 0, text.data(), length, &wide[0], count);
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return wide;
}

Text textFromWide(const std::wstring& wide) {
    if (wide.empty()) return Text();
    const int length = static_cast<int>(wide.size());
    int count =
        WideCharToMultiByte(kTextCodePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return Text();
    Text text(static_cast<size_t>(count), '\0');
    count = WideCharToMultiByte(kTextCodePage, 0, wide.data(), length, &text[0], count, nullptr,
                                nullptr);
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return text;
}
