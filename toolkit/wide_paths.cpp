#include "toolkit/wide_paths.h"

#include <windows.h>

#include <vector>

std::wstring runFolderWide() {
    // A path can exceed MAX_PATH on long-path systems; grow until it fits.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], size);
        if (length == 0) return std::wstring();
        if (length < size || size >= 32768) {
            path.resize(length < size ? length : size);
            const size_t last = path.rfind(L'\\');
            return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
        }
    }
}

bool systemCodePageSpells(const std::wstring& path, Text& bytes) {
    bytes.clear();
    if (path.empty()) return true;
    const int length = static_cast<int>(path.size());
    BOOL usedDefault = FALSE;
    int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), length, nullptr, 0,
                                    nullptr, &usedDefault);
    if (count <= 0 || usedDefault) return false;
    Text converted(static_cast<size_t>(count), '\0');
    count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), length, &converted[0],
                                count, nullptr, &usedDefault);
    if (count <= 0 || usedDefault) return false;
    converted.resize(static_cast<size_t>(count));
    // A character the code page maps somewhere else without calling it a default
    // (best fit switched off, but some code pages still fold) shows in the way back.
    if (wideFromSystemText(converted) != path) return false;
    bytes.swap(converted);
    return true;
}

Text systemTextFromWide(const std::wstring& path) {
    if (path.empty()) return Text();
    const int length = static_cast<int>(path.size());
    int count = WideCharToMultiByte(CP_ACP, 0, path.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return Text();
    Text bytes(static_cast<size_t>(count), '\0');
    count = WideCharToMultiByte(CP_ACP, 0, path.data(), length, &bytes[0], count, nullptr, nullptr);
    bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return bytes;
}

std::wstring wideFromSystemText(const Text& bytes) {
    if (bytes.empty()) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, &wide[0], count);
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return wide;
}

std::wstring shortPathOf(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring shortPath(size, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), &shortPath[0], size);
    if (length == 0 || length >= size) return std::wstring();
    shortPath.resize(length);
    return shortPath;
}

Text ansiPathFor(const std::wstring& path) {
    Text bytes;
    if (systemCodePageSpells(path, bytes)) return bytes;
    if (systemCodePageSpells(shortPathOf(path), bytes) && !bytes.empty()) return bytes;
    return Text();
}

bool pathExists(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}
