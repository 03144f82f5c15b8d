// A file's path as the system opens it. Usually bytes, as the system's byte functions take
// them (on Windows: the ANSI code page). On Windows it may instead be UTF-16, for a name that
// code page cannot spell; the file layer then opens it with the wide functions.
#pragma once

#include <string>
#include <utility>

namespace mpq {

class FilePath {
  public:
    FilePath(std::string bytes) : bytes_(std::move(bytes)) {}
    FilePath(const char* bytes) : bytes_(bytes) {}

#ifdef _WIN32
    static FilePath fromWide(std::wstring wide) {
        FilePath path{std::string()};
        path.bytes_ = utf8Of(wide);
        path.wide_ = std::move(wide);
        path.isWide_ = true;
        return path;
    }
    bool isWide() const { return isWide_; }
    const std::wstring& wide() const { return wide_; }
#endif

    // The bytes to open; for a wide path its UTF-8 form, which is only for messages.
    const std::string& bytes() const { return bytes_; }
    // What messages show.
    const std::string& shown() const { return bytes_; }

    // The same path with `ascii` appended to its last name.
    FilePath withSuffix(const char* ascii) const {
        FilePath path = *this;
        path.bytes_ += ascii;
#ifdef _WIN32
        for (const char* c = ascii; *c != 0; ++c) path.wide_ += static_cast<wchar_t>(*c);
#endif
        return path;
    }

  private:
#ifdef _WIN32
    // The program's UTF-8 is toolkit/wide_text.h's; mpq/ includes only itself, so has its own.
    static std::string utf8Of(const std::wstring& wide) {
        std::string out;
        for (size_t i = 0; i < wide.size(); ++i) {
            unsigned long c = static_cast<unsigned short>(wide[i]);
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
                const unsigned long low = static_cast<unsigned short>(wide[i + 1]);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    std::wstring wide_;
    bool isWide_ = false;
#endif
    std::string bytes_;
};

}  // namespace mpq
