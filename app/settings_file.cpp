#include "app/settings_file.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <vector>

#include "toolkit/safe_replace.h"
#include "toolkit/wide_paths.h"
#include "toolkit/wide_text.h"

namespace {

const DWORD kBufferBytes = 10240;
// Room for the longest path Windows allows, in UTF-8 and percent-encoded, beside Path=.
const DWORD kUnicodeBufferBytes = 1 << 20;
const char kSection[] = "Path";
const char kPathKey[] = "Path";
const char kUnicodeKey[] = "PathUnicode";
const char kLanguageKey[] = "Language";

std::wstring settingsPath() { return runFolderWide() + L"\\KelmoCon.inf"; }

// The settings file through the ANSI profile calls when the code page spells its path (as
// on every system before), else through the W calls. Values are system code page bytes
// either way; every value this program writes is spellable (or plain ASCII).
class ProfileFile {
  public:
    explicit ProfileFile(const std::wstring& path) : wide_(path) {
        ansiPath_ = systemCodePageSpells(path, ansi_);
    }

    // The key's value, cut as the system cuts it to fit `capacity` bytes with its zero.
    Text read(const char* key, DWORD capacity) const {
        if (ansiPath_) {
            std::vector<char> buffer(capacity, '\0');
            DWORD length =
                GetPrivateProfileStringA(kSection, key, "", buffer.data(), capacity, ansi_.c_str());
            if (length >= capacity) length = capacity - 1;
            return Text(buffer.data(), length);
        }
        std::vector<wchar_t> buffer(capacity, L'\0');
        DWORD length = GetPrivateProfileStringW(wideKey(kSection).c_str(), wideKey(key).c_str(),
                                                L"", buffer.data(), capacity, wide_.c_str());
        if (length >= capacity) length = capacity - 1;
        Text value = systemTextFromWide(std::wstring(buffer.data(), length));
        if (value.size() >= capacity) value.resize(capacity - 1);
        return value;
    }

    // Writes the value, or removes the key for a null value.
    bool write(const char* key, const Text* value) const {
        if (ansiPath_) {
            return WritePrivateProfileStringA(kSection, key,
                                              value != nullptr ? value->c_str() : nullptr,
                                              ansi_.c_str()) != 0;
        }
        const std::wstring wideValue = value != nullptr ? wideFromSystemText(*value) : L"";
        return WritePrivateProfileStringW(wideKey(kSection).c_str(), wideKey(key).c_str(),
                                          value != nullptr ? wideValue.c_str() : nullptr,
                                          wide_.c_str()) != 0;
    }

  private:
    static std::wstring wideKey(const char* key) {
        return std::wstring(key, key + std::strlen(key));
    }

    std::wstring wide_;
    Text ansi_;
    bool ansiPath_ = false;
};

// Letters, digits and the few marks of a path stay; every other byte becomes %XX.
Text percentEncoded(const Text& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    Text encoded;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '\\' || byte == ':' ||
                           byte == '.' || byte == '_' || byte == '-' || byte == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

bool percentDecoded(const Text& encoded, Text& bytes) {
    bytes.clear();
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            bytes += encoded[at];
            continue;
        }
        if (at + 2 >= encoded.size()) return false;
        const int high = digit(encoded[at + 1]);
        const int low = digit(encoded[at + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return true;
}

}  // namespace

Text unicodeFolderValue(const std::wstring& folder, const Text& stored) {
    return percentEncoded(utf8FromWide(folder)) + "|" + percentEncoded(stored);
}

bool folderFromUnicodeValue(const Text& value, const Text& stored, std::wstring& folder) {
    const size_t bar = value.find('|');
    if (bar == Text::npos) return false;
    Text utf8;
    Text besides;
    if (!percentDecoded(value.substr(0, bar), utf8) ||
        !percentDecoded(value.substr(bar + 1), besides) || besides != stored) {
        return false;
    }
    return wideFromUtf8(utf8, folder) && !folder.empty();
}

std::wstring loadGameFolder() {
    const ProfileFile file(settingsPath());
    const Text stored = file.read(kPathKey, kBufferBytes);
    std::wstring folder;
    if (folderFromUnicodeValue(file.read(kUnicodeKey, kUnicodeBufferBytes), stored, folder)) {
        return folder;
    }
    return wideFromSystemText(stored);
}

namespace {

// The system's writer rewrites the file where it is, so a crash inside it could leave it
// empty or cut. It writes into a copy beside the file instead, and one write-through
// move puts that in place: the file is the old or the new one at every instant. `change`
// writes into the copy; false from it leaves the file as it was.
void rewriteSettings(const std::function<bool(const ProfileFile&)>& change) {
    const std::wstring path = settingsPath();
    const std::wstring partial = partialPathOf(path);
    removeFileAt(partial);  // a leftover of a save cut short
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The writer fails on a read-only file; so does the save.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return;
        if (!CopyFileW(path.c_str(), partial.c_str(), FALSE)) return;
    }
    if (!change(ProfileFile(partial))) {
        removeFileAt(partial);
        return;
    }
    commitPartialFile(partial, path, ExistingFile::kReplace);
}

}  // namespace

void saveGameFolder(const std::wstring& folder) {
    Text stored;
    Text unicode;
    if (!systemCodePageSpells(folder, stored)) {
        if (!systemCodePageSpells(shortPathOf(folder), stored) || stored.empty()) {
            stored = systemTextFromWide(folder);
        }
        unicode = unicodeFolderValue(folder, stored);
    }
    rewriteSettings([&](const ProfileFile& file) {
        bool saved = file.write(kPathKey, &stored);
        if (!unicode.empty()) {
            saved = saved && file.write(kUnicodeKey, &unicode);
        } else if (!file.read(kUnicodeKey, 2).empty()) {
            // Only when there is one: a file without it keeps exactly today's bytes.
            saved = saved && file.write(kUnicodeKey, nullptr);
        }
        return saved;
    });
}

bool loadLanguageChoice(Language& language) {
    return languageFromTag(ProfileFile(settingsPath()).read(kLanguageKey, 16), language);
}

void saveLanguageChoice(Language language) {
    const Text tag = languageTag(language);
    rewriteSettings([&](const ProfileFile& file) { return file.write(kLanguageKey, &tag); });
}
