/*
 * Converts between byte texts and UTF-16 using the Windows conversion calls. Each direction takes
 * two passes: one measures the result, the other fills it. Code page 936 backs the program's own
 * texts, and CP_ACP is the system's ANSI code page. Empty input and any failed conversion both
 * give an empty result.
 */
#include "toolkit/wide_text.h"

#include <windows.h>

std::wstring wideFromCodePage(const Text& bytes, unsigned codePage) {
    if (bytes.empty()) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    // A null buffer asks only for the length. Passing the size explicitly keeps embedded zeros and
    // adds no terminator.
    int count = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    count = MultiByteToWideChar(codePage, 0, bytes.data(), length, &wide[0], count);
    // Trims to what the second pass wrote, so a failed second pass leaves an empty string rather
    // than zeros.
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return wide;
}

Text textInCodePage(const std::wstring& wide, unsigned codePage) {
    if (wide.empty()) return Text();
    const int length = static_cast<int>(wide.size());
    // No default character is passed, so a character the code page cannot spell becomes that code
    // page's own default.
    int count = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return Text();
    Text bytes(static_cast<size_t>(count), '\0');
    count =
        WideCharToMultiByte(codePage, 0, wide.data(), length, &bytes[0], count, nullptr, nullptr);
    bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return bytes;
}

std::wstring wideFromText(const Text& text) { return wideFromCodePage(text, kTextCodePage); }

Text textFromWide(const std::wstring& wide) { return textInCodePage(wide, kTextCodePage); }

Text systemTextFromWide(const std::wstring& wide) { return textInCodePage(wide, CP_ACP); }

std::wstring wideFromSystemText(const Text& bytes) { return wideFromCodePage(bytes, CP_ACP); }
