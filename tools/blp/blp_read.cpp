// BLP1 reading: the header, the mipmap layout, palettized levels here and JPEG-coded ones
// through the JPEG decoder.
#include <cstring>

#include "tools/blp/blp.h"
#include "tools/blp/blp_jpeg.h"

namespace tools {
namespace {

// Larger textures are not game textures; the bounds keep a hostile header from asking for
// gigabytes, and a shared JPEG header from being longer than a texture could be.
constexpr uint32_t kMaxSide = 8192;
// 16u << 20 is 16,777,216 pixels (4096x4096), tighter than two 8192 sides. 1u << 20 caps the
// shared JPEG header at 1 MiB.
constexpr uint64_t kMaxPixels = 16u << 20;
constexpr uint32_t kMaxJpegHeader = 1u << 20;

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

}  // namespace

// Fills every field from fixed offsets without judging any value. There are sixteen offsets from
// byte 28 and sixteen sizes from byte 92, ending exactly at byte 156.
bool readBlpHeader(const std::vector<uint8_t>& bytes, BlpHeader* h) {
    if (bytes.size() < kBlpHeaderSize || std::memcmp(bytes.data(), "BLP1", 4) != 0) return false;
    h->compression = get32(bytes, 4);
    h->alphaBits = get32(bytes, 8);
    h->width = get32(bytes, 12);
    h->height = get32(bytes, 16);
    h->pictureType = get32(bytes, 20);
    h->hasMipmaps = get32(bytes, 24);
    for (uint32_t i = 0; i < kBlpMaxMipmaps; ++i) {
        h->offsets[i] = get32(bytes, 28 + 4 * i);
        h->sizes[i] = get32(bytes, 92 + 4 * i);
    }
    return true;
}

uint32_t blpLevelSide(uint32_t side, uint32_t level) {
    // A shift of 32 or more is undefined in C++, so those levels return 1 directly. Otherwise 256
    // at level 3 gives 32, and 64 at level 9 gives 0, which is raised to 1.
    return level >= 32 || (side >> level) == 0 ? 1 : side >> level;
}

// Counts the halvings of the longer side, plus one. For example, 512x128 gives 10 levels, and a
// longest side of 0 or 1 gives 1.
uint32_t blpLevelCount(uint32_t width, uint32_t height) {
    uint32_t longest = width > height ? width : height, n = 1;
    while (longest > 1) longest >>= 1, ++n;
    return n;
}

bool decodeBlpLevel(const std::vector<uint8_t>& bytes, uint32_t level, Image* out,
                    std::string* error) {
    BlpHeader h;
    if (!readBlpHeader(bytes, &h)) return fail(error, "not a BLP1 texture");
    // The header has slots for sixteen levels only.
    if (level >= kBlpMaxMipmaps) return fail(error, "no mipmap " + std::to_string(level));
    const uint32_t w = blpLevelSide(h.width, level), hh = blpLevelSide(h.height, level);
    // The bounds apply to the full texture, so every smaller level is bounded too.
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
        uint64_t(h.width) * h.height > kMaxPixels)
        return fail(error,
                    "a texture of " + std::to_string(h.width) + "x" + std::to_string(h.height));
    if (h.alphaBits != 0 && h.alphaBits != 1 && h.alphaBits != 4 && h.alphaBits != 8)
        return fail(error, "alpha of " + std::to_string(h.alphaBits) + " bits");
    const uint32_t offset = h.offsets[level], size = h.sizes[level];
    // A zero size means the level is absent.
    if (uint64_t(offset) + size > bytes.size() || size == 0)
        return fail(error, "mipmap " + std::to_string(level) + " lies outside the file");

    if (h.compression == kBlpCompressionJpeg) {
        if (bytes.size() < kBlpHeaderSize + 4) return fail(error, "the JPEG header is cut short");
        const uint32_t headerSize = get32(bytes, kBlpHeaderSize);
        if (headerSize > kMaxJpegHeader || kBlpHeaderSize + 4 + uint64_t(headerSize) > bytes.size())
            return fail(error, "the JPEG header lies outside the file");
        // The mipmap is a JPEG stream once the shared header is put in front of it.
        std::vector<uint8_t> stream(bytes.begin() + kBlpHeaderSize + 4,
                                    bytes.begin() + kBlpHeaderSize + 4 + headerSize);
        stream.insert(stream.end(), bytes.begin() + offset, bytes.begin() + offset + size);
        // decodeJpegStream is libjpeg's decoder, or in builds without libjpeg, one that always
        // fails with a reason.
        return decodeJpegStream(stream.data(), stream.size(), h.alphaBits != 0, out, error);
    }
    if (h.compression != kBlpCompressionPalette)
        return fail(error, "unknown BLP1 compression " + std::to_string(h.compression));
    const size_t pixels = size_t(w) * hh;
    const size_t alphaBytes = (pixels * h.alphaBits + 7) / 8;
    // Unlike the file-end test above, the planes are measured against the level's stored size. An
    // 8x8 level with 1-bit alpha needs 64 + 8 = 72 bytes.
    if (kBlpHeaderSize + 1024 > bytes.size() || pixels + alphaBytes > size)
        return fail(error, "mipmap " + std::to_string(level) + " is cut short");
    const uint8_t* palette = bytes.data() + kBlpHeaderSize;
    const uint8_t* index = bytes.data() + offset;
    const uint8_t* alpha = index + pixels;
    out->width = w;
    out->height = hh;
    out->rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Palette entries are four bytes, so index 255 reads up to byte 1022 of the 1024-byte
        // palette.
        const uint8_t* c = palette + 4 * index[i];
        uint8_t* p = out->rgba.data() + 4 * i;
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
        switch (h.alphaBits) {
            case 8:
                p[3] = alpha[i];
                break;
            case 4:
                // Two 4-bit alphas share a byte, with the even pixel in the low nibble, scaled by
                // 17 so 15 becomes 255.
                p[3] = uint8_t(((alpha[i / 2] >> (4 * (i % 2))) & 0x0F) * 17);
                break;
            case 1:
                // One bit per pixel, lowest bit first: pixel 10 is bit 2 of byte 1.
                p[3] = (alpha[i / 8] >> (i % 8)) & 1 ? 255 : 0;
                break;
            default:
                p[3] = 255;
        }
    }
    return true;
}

// Level 0 is the largest mipmap.
bool decodeBlp(const std::vector<uint8_t>& bytes, Image* out, std::string* error) {
    return decodeBlpLevel(bytes, 0, out, error);
}

}  // namespace tools
