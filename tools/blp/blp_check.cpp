// The texture check: what the game refuses, where it reads past the file, and what it
// draws wrong.
#include "tools/blp/blp.h"

namespace tools {
namespace {

// Reads a little-endian 32-bit value; the caller must already have checked that four bytes remain
// from `at`.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Zero is rejected. Otherwise a power of two has exactly one set bit, which n & (n - 1) clears: 8
// & 7 is 0, while 12 & 11 is 8.
bool powerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }

std::string sides(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Terrain tiles are atlases the game cuts into tiles by their shape: square ones hold the
// plain tiles, twice as wide ones the variations beside them.
bool isTileAtlas(const std::string& name) {
    // Lower-cases ASCII letters and turns forward slashes into backslashes. This lets
    // "TerrainArt/X.blp" match the same prefix as "terrainart\x.blp".
    std::string lower;
    for (char c : name) lower += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c == '/' ? '\\' : c;
    return lower.rfind("terrainart\\", 0) == 0;
}

}  // namespace

const char* describe(TextureEffect effect) {
    switch (effect) {
        case TextureEffect::Crash:
            return "the game reads past the texture and crashes";
        case TextureEffect::Transparent:
            return "the game draws it transparent";
        case TextureEffect::WrongTiles:
            return "the game shows the wrong tiles";
    }
    return "";
}

std::vector<TextureFinding> checkTexture(const std::string& name,
                                         const std::vector<uint8_t>& bytes) {
    std::vector<TextureFinding> out;
    // Appends a finding and hands back a copy of the list, so `return finding(...)` ends the check
    // at the first fault that stops the texture drawing.
    auto finding = [&](const std::string& what, TextureEffect effect) {
        out.push_back({what, effect});
        return out;
    };
    BlpHeader h;
    // Below four bytes the magic cannot be read. Any other header failure, including a file with
    // the magic but under 156 bytes, is reported as not BLP1.
    if (!readBlpHeader(bytes, &h))
        return finding(bytes.size() < 4 ? "too short for a texture" : "not a BLP1 texture",
                       TextureEffect::Transparent);
    const bool jpeg = h.compression == kBlpCompressionJpeg;
    if (!jpeg && h.compression != kBlpCompressionPalette)
        return finding("unknown content kind " + std::to_string(h.compression) +
                           " (0 is JPEG-coded, 1 palettized)",
                       TextureEffect::Transparent);
    // JPEG-coded textures keep alpha as the fourth channel, so only 0 or 8 bits are accepted for
    // them. Palettized ones also take 1 and 4.
    const bool alphaKnown =
        jpeg ? h.alphaBits == 0 || h.alphaBits == 8
             : h.alphaBits == 0 || h.alphaBits == 1 || h.alphaBits == 4 || h.alphaBits == 8;
    if (!alphaKnown)
        return finding("alpha depth of " + std::to_string(h.alphaBits) + " bits (" +
                           (jpeg ? "0 or 8" : "0, 1, 4 or 8") + " for this kind)",
                       TextureEffect::Transparent);
    // Also catches a zero side, since powerOfTwo(0) is false.
    if (!powerOfTwo(h.width) || !powerOfTwo(h.height))
        return finding(sides(h.width, h.height) + ": sides must be powers of two",
                       TextureEffect::Transparent);
    if (h.width > kBlpMaxSide || h.height > kBlpMaxSide)
        return finding(sides(h.width, h.height) + ": sides of more than " +
                           std::to_string(kBlpMaxSide) + " are refused",
                       TextureEffect::Transparent);
    if (jpeg) {
        if (bytes.size() < kBlpHeaderSize + 4)
            return finding("the JPEG header's size is cut off", TextureEffect::Crash);
        const uint32_t header = get32(bytes, kBlpHeaderSize);
        if (header > kBlpMaxJpegHeader)
            return finding("a JPEG header of " + std::to_string(header) + " bytes, more than " +
                               std::to_string(kBlpMaxJpegHeader),
                           TextureEffect::Crash);
        // The sum is widened to 64 bits so a huge length cannot wrap it. A 600-byte shared header
        // needs a file of at least 156 + 4 + 600 = 760 bytes.
        if (kBlpHeaderSize + 4 + uint64_t(header) > bytes.size())
            return finding("the JPEG header runs past the end of the file", TextureEffect::Crash);
    } else if (bytes.size() < kBlpHeaderSize + 1024) {
        // A palettized texture always carries 256 four-byte colours, 1024 bytes, right after the
        // header.
        return finding("the palette is cut short", TextureEffect::Crash);
    }

    // Every level the game may draw at a distance: all of them down to 1x1 with mipmaps.
    const uint32_t levels = h.hasMipmaps ? blpLevelCount(h.width, h.height) : 1;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = blpLevelSide(h.width, level), hh = blpLevelSide(h.height, level);
        const std::string which = "mipmap " + std::to_string(level) + " (" + sides(w, hh) + ")";
        if (h.offsets[level] == 0 || h.sizes[level] == 0)
            return finding("the mipmap chain stops before " + which +
                               "; the game needs every level down to 1x1",
                           TextureEffect::Transparent);
        // The 64-bit sum keeps offset plus size from wrapping past the end test.
        if (uint64_t(h.offsets[level]) + h.sizes[level] > bytes.size())
            return finding(which + " lies outside the file (bytes " +
                               std::to_string(h.offsets[level]) + " to " +
                               std::to_string(uint64_t(h.offsets[level]) + h.sizes[level]) +
                               " of " + std::to_string(bytes.size()) + ")",
                           TextureEffect::Crash);
        if (!jpeg) {
            const uint64_t pixels = uint64_t(w) * hh;
            // The index plane takes one byte per pixel, and the alpha plane takes alphaBits per
            // pixel rounded up to whole bytes. A 64x32 level with 4-bit alpha needs 2048 + 1024 =
            // 3072 bytes.
            const uint64_t needed = pixels + (pixels * h.alphaBits + 7) / 8;
            if (h.sizes[level] < needed)
                return finding(which + " holds " + std::to_string(h.sizes[level]) +
                                   " bytes, its pixels need " + std::to_string(needed),
                               TextureEffect::Crash);
        }
    }
    // Decoding runs only once every level's layout has passed. Without libjpeg, JPEG-coded
    // textures get the layout checks alone.
    if (!jpeg || jpegDecodingAvailable()) {
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = blpLevelSide(h.width, level), hh = blpLevelSide(h.height, level);
            const std::string which = "mipmap " + std::to_string(level) + " (" + sides(w, hh) + ")";
            Image image;
            std::string why;
            if (!decodeBlpLevel(bytes, level, &image, &why))
                return finding(which + " does not decode: " + why, TextureEffect::Transparent);
            // A JPEG stream declares its own size, which can differ from the size the level should
            // have.
            if (image.width != w || image.height != hh)
                return finding(which + " decodes to " + sides(image.width, image.height),
                               TextureEffect::Transparent);
        }
    }
    // This one is not returned, since the texture still draws; the finding is added and the list
    // is returned below. 256x256 and 512x256 pass, while 256x512 is flagged.
    if (isTileAtlas(name) && h.width != h.height && h.width != 2 * h.height)
        finding("a tile atlas of " + sides(h.width, h.height) +
                    ": the game lays out tiles for square atlases or twice as wide as tall",
                TextureEffect::WrongTiles);
    return out;
}

}  // namespace tools
