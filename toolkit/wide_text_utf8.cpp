// The UTF-8 half of wide_text.h: plain arithmetic, so it builds and is tested natively too.
#include <cstdint>

#include "toolkit/wide_text.h"

Text utf8FromWide(const std::wstring& wide) {
    Text bytes;
    for (size_t at = 0; at < wide.size(); ++at) {
        uint32_t code = static_cast<uint16_t>(wide[at]);
        // A high surrogate followed by a low one joins into one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate keeps its own value and
        // falls through to the three-byte form.
        if (code >= 0xD800 && code <= 0xDBFF && at + 1 < wide.size()) {
            const uint32_t low = static_cast<uint16_t>(wide[at + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++at;
            }
        }
        // Writes the shortest form by range: under 0x80 one byte, under 0x800 two, under 0x10000
        // three, otherwise four.
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return bytes;
}

bool wideFromUtf8(const Text& bytes, std::wstring& wide) {
    wide.clear();
    for (size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // Rejects several lead bytes. C0 and C1 could only start overlong two-byte forms. F5 and
        // above cannot start a code point up to U+10FFFF. Stray continuation bytes (80 to BF) also
        // fail.
        const int more = lead < 0x80                   ? 0
                         : lead >= 0xC2 && lead < 0xE0 ? 1
                         : lead >= 0xE0 && lead < 0xF0 ? 2
                         : lead >= 0xF0 && lead < 0xF5 ? 3
                                                       : -1;
        // Fails when the sequence would run past the last byte.
        if (more < 0 || at + static_cast<size_t>(more) >= bytes.size()) return false;
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[at + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // least[] holds the smallest value each length may carry, so E0 81 81 (0x41 in three
        // bytes) fails as overlong.
        if (code < least[more] || code > 0x10FFFF || code == 0) return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        at += 1 + static_cast<size_t>(more);
    }
    return true;
}
