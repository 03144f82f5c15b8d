// The palettized BLP1 writer: the sample theme's textures, and fixtures of the tests.
#include <cstring>

#include "tools/blp/blp.h"

namespace tools {
namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

uint8_t nearest(const std::vector<uint32_t>& palette, const uint8_t* rgb) {
    uint8_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        const long dr = long((palette[i] >> 16) & 0xFF) - rgb[0];
        const long dg = long((palette[i] >> 8) & 0xFF) - rgb[1];
        const long db = long(palette[i] & 0xFF) - rgb[2];
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = uint8_t(i);
        }
    }
    return best;
}

}  // namespace

std::vector<uint8_t> writePalettedBlp(const Image& image, const std::vector<uint32_t>& palette,
                                      bool withAlpha) {
    std::vector<uint8_t> out(kBlpHeaderSize + 1024, 0);
    std::memcpy(out.data(), "BLP1", 4);
    put32(out, 4, kBlpCompressionPalette);
    put32(out, 8, withAlpha ? 8 : 0);
    put32(out, 12, image.width);
    put32(out, 16, image.height);
    put32(out, 20,
          withAlpha ? 4 : 5);  // the picture kind: with an alpha plane or without
    put32(out, 24, 1);         // has mipmaps
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t c = i < palette.size() ? palette[i] : 0;
        out[kBlpHeaderSize + 4 * i] = uint8_t(c);
        out[kBlpHeaderSize + 4 * i + 1] = uint8_t(c >> 8);
        out[kBlpHeaderSize + 4 * i + 2] = uint8_t(c >> 16);
    }
    // Each smaller mipmap takes every other pixel of the one above.
    uint32_t w = image.width;
    uint32_t h = image.height;
    uint32_t step = 1;
    for (uint32_t level = 0; level < kBlpMaxMipmaps; ++level) {
        put32(out, 28 + 4 * level, uint32_t(out.size()));
        put32(out, 92 + 4 * level, w * h * (withAlpha ? 2 : 1));
        const size_t indices = out.size();
        out.resize(indices + size_t(w) * h * (withAlpha ? 2 : 1));
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p =
                    image.rgba.data() + 4 * (size_t(y * step) * image.width + x * step);
                out[indices + size_t(y) * w + x] = nearest(palette, p);
                if (withAlpha) out[indices + size_t(w) * h + size_t(y) * w + x] = p[3];
            }
        }
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        step *= 2;
    }
    return out;
}

}  // namespace tools
