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
// The game's limits: sides up to 512, and a shared JPEG header it copies into a buffer of
// 624 bytes.
constexpr uint32_t kBlpMaxSide = 512;
constexpr uint32_t kBlpMaxJpegHeader = 624;

// Pixels as red, green, blue, alpha bytes, row by row.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct BlpHeader {
    uint32_t compression = 0;
    uint32_t alphaBits = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pictureType = 0;
    uint32_t hasMipmaps = 0;
    uint32_t offsets[kBlpMaxMipmaps] = {};
    uint32_t sizes[kBlpMaxMipmaps] = {};
};

// False when the bytes are too short for a header or do not start with "BLP1".
bool readBlpHeader(const std::vector<uint8_t>& bytes, BlpHeader* out);

// Width and height of mipmap `level`: each halves the one above, down to 1.
uint32_t blpLevelSide(uint32_t side, uint32_t level);
// How many levels make the whole chain down to 1x1.
uint32_t blpLevelCount(uint32_t width, uint32_t height);

// A palettized BLP1 of `image` with an 8-bit alpha plane when `withAlpha`, and the whole
// mipmap chain down to 1x1. The image's colours are reduced to `palette` (at most 256
// entries, each 0xRRGGBB) by nearest match; width and height must be powers of two.
std::vector<uint8_t> writePalettedBlp(const Image& image, const std::vector<uint32_t>& palette,
                                      bool withAlpha);

// Decodes mipmap `level` of a BLP1 (JPEG-coded or palettized). False with a reason for
// anything else or damaged bytes.
bool decodeBlpLevel(const std::vector<uint8_t>& bytes, uint32_t level, Image* out,
                    std::string* error);
// The largest mipmap.
bool decodeBlp(const std::vector<uint8_t>& bytes, Image* out, std::string* error);
// False in builds without libjpeg, where JPEG-coded textures decode to an error.
bool jpegDecodingAvailable();

// What the game does with a texture that has a fault.
enum class TextureEffect { Crash, Transparent, WrongTiles };
const char* describe(TextureEffect effect);

struct TextureFinding {
    std::string what;
    TextureEffect effect;
};

// Checks a texture as the game reads it: a known kind and alpha depth, power-of-two sides of
// at most 512, the whole mipmap chain inside the file, the shared JPEG header's size, every
// level decoding, and for a terrain tile atlas (by its name) the shape the game lays its
// tiles out by. Empty when the game draws it as meant.
std::vector<TextureFinding> checkTexture(const std::string& name,
                                         const std::vector<uint8_t>& bytes);

}  // namespace tools
