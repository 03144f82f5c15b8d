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

std::optional<std::string> spelledPath(const std::wstring& path, unsigned codePage) {
    if (path.empty()) return std::string();
    const int length = static_cast<int>(path.size());
    // UTF-8 (a system that uses it as its code page) takes no default character and spells
    // everything but broken surrogates, which WC_ERR_INVALID_CHARS refuses.
    const UINT resolved = codePage == CP_ACP ? GetACP() : static_cast<UINT>(codePage);
    const bool utf8 = resolved == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int count = WideCharToMultiByte(resolved, flags, path.data(), length, nullptr, 0, nullptr,
                                          usedDefaultOut);
    if (count <= 0 || usedDefault) return std::nullopt;
    std::string bytes(static_cast<size_t>(count), '\0');
    if (WideCharToMultiByte(resolved, flags, path.data(), length, &bytes[0], count, nullptr,
                            usedDefaultOut) != count ||
        usedDefault)
        return std::nullopt;
    // The library's own conversion back must give the very path, or it opens another file.
    const int back = MultiByteToWideChar(resolved, 0, bytes.data(), count, nullptr, 0);
    if (back != length) return std::nullopt;
    std::wstring roundTrip(static_cast<size_t>(back), L'\0');
    MultiByteToWideChar(resolved, 0, bytes.data(), count, &roundTrip[0], back);
    if (roundTrip != path) return std::nullopt;
    return bytes;
}

bool systemCodePageSpells(const std::wstring& path, Text& bytes) {
    std::optional<std::string> spelled = spelledPath(path);
    if (!spelled) {
        bytes.clear();
        return false;
    }
    bytes.swap(*spelled);
    return true;
}

std::wstring shortPathOf(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    // The size may change between the two calls if the file is renamed meanwhile.
    for (int attempt = 0; attempt < 2 && size > 0; ++attempt) {
        std::wstring shortPath(size, L'\0');
        const DWORD length = GetShortPathNameW(path.c_str(), &shortPath[0], size);
        if (length == 0) break;
        if (length < size) {
            shortPath.resize(length);
            return shortPath;
        }
        size = length;
    }
    return std::wstring();
}

std::optional<std::string> ansiPathFor(const std::wstring& path, unsigned codePage,
                                       ShortPathSource shortPath) {
    if (std::optional<std::string> bytes = spelledPath(path, codePage)) return bytes;
    const std::wstring whole = shortPath(path);
    if (!whole.empty()) return spelledPath(whole, codePage);
    // Not there yet: its folder may have a short form, and the name may be spelled as it is.
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator + 1 == path.size()) return std::nullopt;
    std::wstring folder = path.substr(0, separator);
    // "D:\name": the folder is the drive's root, "D:\", not the current folder of drive D.
    if (folder.empty() || folder.back() == L':') folder += path[separator];
    const std::wstring shortFolder = shortPath(folder);
    if (shortFolder.empty()) return std::nullopt;
    std::wstring joined = shortFolder;
    if (joined.back() != L'\\' && joined.back() != L'/') joined += L'\\';
    joined += path.substr(separator + 1);
    return spelledPath(joined, codePage);
}

Text ansiPathFor(const std::wstring& path) { return ansiPathFor(path, CP_ACP).value_or(Text()); }

bool pathExists(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}
