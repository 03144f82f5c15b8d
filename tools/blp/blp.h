// BLP1, the game's texture format: a 156-byte header, then either 256 palette colours with
// an index (and alpha) plane per mipmap, or one JPEG header shared by JPEG-coded mipmaps.
// Colours are stored blue, green, red.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr uint32_t kBlpCompressionJpeg = 0;
constexpr uint32_t kBlpCompressionPalette = 1;
constexpr size_t kBlpHeaderSize = 156;
constexpr uint32_t kBlpMaxMipmaps = 16;

// Pixels as red, green, blue, alpha bytes, row by row.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// A palettized BLP1 of `image` with an 8-bit alpha plane when `withAlpha`, and the whole
// mipmap chain down to 1x1. The image's colours are reduced to `palette` (at most 256
// entries, each 0xRRGGBB) by nearest match; width and height must be powers of two.
std::vector<uint8_t> writePalettedBlp(const Image& image, const std::vector<uint32_t>& palette,
                                      bool withAlpha);

// Decodes the largest mipmap of a BLP1 (JPEG-coded or palettized). False with a reason for
// anything else or damaged bytes. Native builds only (libjpeg).
bool decodeBlp(const std::vector<uint8_t>& bytes, Image* out, std::string* error);

}  // namespace tools
