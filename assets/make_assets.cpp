// Draws the program's artwork: the banner behind the top half of the window and the
// program icon. Runs on the build machine; every picture is computed here, so the
// build needs no image files or image tools.
//   make_assets OUTPUT_FOLDER   writes banner.bmp and ThemePatcher.ico there

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba mix(const Rgba& p, const Rgba& q, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
            p.a + (q.a - p.a) * t};
}

double smoothEdge(double distance, double width) {
    return std::clamp(0.5 - distance / width, 0.0, 1.0);
}

// A repeatable pseudo-random value in [0, 1) for a grid cell.
double cellNoise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0;
}

// Night sky over three bands of terrain; u runs left to right, v top to bottom, both
// 0..1. The upper left stays dark for the white path label, the lower right for the
// grey credit line.
Rgba bannerColour(double u, double v, double pixelV) {
    const double aspect = 741.0 / 269.0;
    Rgba sky = mix({14, 22, 52, 1}, {58, 92, 122, 1}, v / 0.62);

    // Stars: one candidate per grid cell, brighter near the top.
    const int cells = 90;
    int cx = static_cast<int>(u * cells), cy = static_cast<int>(v * cells / aspect);
    double n = cellNoise(cx, cy);
    if (n > 0.86) {
        double sx = (cx + cellNoise(cy, cx)) / cells, sy = (cy + n) * aspect / cells;
        double d = std::hypot((u - sx) * aspect, v - sy) / pixelV;
        sky = mix(sky, {230, 236, 255, 1}, smoothEdge(d - 0.6, 1.2) * (1.0 - v / 0.6));
    }

    // Moon with a soft halo, right of the buttons' column.
    double moon = std::hypot((u - 0.86) * aspect, v - 0.56);
    sky = mix(sky, {120, 150, 180, 1}, 0.35 * std::exp(-moon * 9.0));
    sky = mix(sky, {236, 232, 206, 1}, smoothEdge(moon - 0.07, pixelV));

    // Terrain bands, far to near; each ridge is a sum of slow waves.
    struct Band {
        double base, a1, f1, p1, a2, f2, p2;
        Rgba top, bottom;
    };
    const Band bands[] = {
        {0.60, 0.07, 5.0, 0.4, 0.03, 13.0, 1.1, {44, 64, 86, 1}, {36, 54, 72, 1}},
        {0.72, 0.05, 3.0, 2.0, 0.025, 11.0, 0.3, {38, 82, 60, 1}, {26, 60, 44, 1}},
        {0.86, 0.04, 4.0, 4.1, 0.02, 17.0, 2.2, {30, 66, 42, 1}, {16, 38, 26, 1}},
    };
    Rgba colour = sky;
    for (const Band& b : bands) {
        double ridge = b.base - b.a1 * std::sin(u * b.f1 + b.p1) - b.a2 * std::sin(u * b.f2 + b.p2);
        double cover = smoothEdge(ridge - v, pixelV);
        if (cover <= 0) continue;
        Rgba ground = mix(b.top, b.bottom, (v - ridge) / (1.0 - ridge));
        // A faint diamond grid on the ground: the tiles a terrain theme repaints.
        double gu = u * aspect * 14.0, gv = v * 14.0;
        double diamond = std::fabs(std::fmod(gu + gv, 1.0) - 0.5) +
                         std::fabs(std::fmod(gu - gv + 100.0, 1.0) - 0.5);
        ground = mix(ground, {ground.r * 1.25, ground.g * 1.25, ground.b * 1.2, 1},
                     smoothEdge(0.06 - std::fabs(diamond - 0.5), 0.05) * 0.5);
        colour = mix(colour, ground, cover);
    }
    return colour;
}

// The icon: a rounded tile, sky above a green hill with a bright tile on its crest.
Rgba iconColour(double u, double v, double pixel) {
    double qx = std::max(std::fabs(u - 0.5) - 0.30, 0.0),
           qy = std::max(std::fabs(v - 0.5) - 0.30, 0.0);
    double box = std::hypot(qx, qy) - 0.16;
    double cover = smoothEdge(box, pixel);
    if (cover <= 0) return {};
    Rgba c = mix({40, 90, 170, 1}, {120, 190, 235, 1}, v / 0.65);
    double hill = std::hypot(u - 0.42, v - 1.35) - 0.78;
    Rgba ground = mix({70, 170, 70, 1}, {30, 100, 40, 1}, (v - 0.57) / 0.4);
    c = mix(c, ground, smoothEdge(hill, pixel));
    // Diamond on the crest.
    double diamond = std::fabs(u - 0.66) + std::fabs(v - 0.40) - 0.16;
    c = mix(c, {250, 214, 70, 1}, smoothEdge(diamond, pixel));
    c = mix(c, {120, 80, 10, 1}, smoothEdge(std::fabs(diamond) - 0.02, pixel) * 0.8);
    // Dark rim.
    c = mix(c, {20, 36, 60, 1}, smoothEdge(std::fabs(box + 0.03) - 0.03, pixel));
    c.a = cover;
    return c;
}

// Averages f over a grid of samples inside each pixel.
template <class F>
std::vector<Rgba> render(int width, int height, int samples, F f) {
    std::vector<Rgba> image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    double u = (x + (sx + 0.5) / samples) / width;
                    double v = (y + (sy + 0.5) / samples) / height;
                    Rgba c = f(u, v, 1.0 / height);
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            Rgba& out = image[static_cast<size_t>(y) * width + x];
            if (sum.a > 0)
                out = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (samples * samples)};
        }
    }
    return image;
}

uint8_t channel(double value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

class Bytes {
  public:
    void u8(uint8_t v) { data.push_back(v); }
    void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void pad4(size_t rowStart) {
        while ((data.size() - rowStart) % 4 != 0) u8(0);
    }
    std::vector<uint8_t> data;
};

void infoHeader(Bytes& out, int width, int height, int bits, uint32_t imageSize) {
    out.u32(40);
    out.u32(static_cast<uint32_t>(width));
    out.u32(static_cast<uint32_t>(height));
    out.u16(1);
    out.u16(static_cast<uint16_t>(bits));
    out.u32(0);  // BI_RGB: uncompressed
    out.u32(imageSize);
    out.u32(2835);  // 72 dpi
    out.u32(2835);
    out.u32(0);
    out.u32(0);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> banner() {
    const int width = 741, height = 269;
    std::vector<Rgba> image = render(width, height, 3, bannerColour);
    Bytes out;
    uint32_t pixels = width * height * 4;
    out.u16(0x4D42);  // "BM"
    out.u32(14 + 40 + pixels);
    out.u32(0);
    out.u32(14 + 40);
    infoHeader(out, width, height, 32, pixels);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up rows
        for (int x = 0; x < width; ++x) {
            const Rgba& c = image[static_cast<size_t>(y) * width + x];
            out.u8(channel(c.b)), out.u8(channel(c.g)), out.u8(channel(c.r)), out.u8(0);
        }
    }
    return out.data;
}

struct Colour {
    uint8_t r, g, b;
};

std::vector<Colour> palette16() {
    return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

// The 16 standard colours, a 6x6x6 cube and 24 greys.
std::vector<Colour> palette256() {
    std::vector<Colour> p = palette16();
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                             static_cast<uint8_t>(b * 51)});
    for (int i = 0; i < 24; ++i)
        p.push_back({static_cast<uint8_t>(8 + i * 10), static_cast<uint8_t>(8 + i * 10),
                     static_cast<uint8_t>(8 + i * 10)});
    return p;
}

int nearest(const std::vector<Colour>& palette, double r, double g, double b) {
    int best = 0;
    double bestDistance = 1e18;
    for (size_t i = 0; i < palette.size(); ++i) {
        double dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
        double d = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
        if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
    }
    return best;
}

// One icon image: header, palette (for 4 and 8 bits), colour rows, mask rows.
std::vector<uint8_t> iconImage(int size, int bits) {
    std::vector<Rgba> image = render(size, size, 4, iconColour);
    std::vector<Colour> palette = bits == 4 ? palette16() : palette256();
    int maskRow = ((size + 31) / 32) * 4;
    int colourRow = ((size * bits + 31) / 32) * 4;
    Bytes out;
    infoHeader(out, size, size * 2, bits, static_cast<uint32_t>((colourRow + maskRow) * size));
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            Colour c = palette[static_cast<size_t>(i)];
            out.u8(c.b), out.u8(c.g), out.u8(c.r), out.u8(0);
        }
    }
    // Ordered dithering keeps the gradients of the 16-colour image from banding.
    const double bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = size - 1; y >= 0; --y) {
        size_t rowStart = out.data.size();
        uint8_t pending = 0;
        for (int x = 0; x < size; ++x) {
            const Rgba& c = image[static_cast<size_t>(y) * size + x];
            if (bits == 32) {
                out.u8(channel(c.b)), out.u8(channel(c.g)), out.u8(channel(c.r));
                out.u8(channel(c.a * 255));
                continue;
            }
            int index = 0;
            if (c.a >= 0.5) {
                double spread = bits == 4 ? 48.0 : 20.0,
                       t = (bayer[y % 4][x % 4] / 16.0 - 0.5) * spread;
                index = nearest(palette, c.r + t, c.g + t, c.b + t);
            }
            if (bits == 8) {
                out.u8(static_cast<uint8_t>(index));
            } else if (x % 2 == 0) {
                pending = static_cast<uint8_t>(index << 4);
            } else {
                out.u8(static_cast<uint8_t>(pending | index));
            }
        }
        if (bits == 4 && size % 2 != 0) out.u8(pending);
        out.pad4(rowStart);
    }
    // Mask: a set bit lets the screen show through.
    for (int y = size - 1; y >= 0; --y) {
        size_t rowStart = out.data.size();
        for (int x = 0; x < size; x += 8) {
            uint8_t byte = 0;
            for (int k = 0; k < 8 && x + k < size; ++k) {
                if (image[static_cast<size_t>(y) * size + x + k].a < 0.5) byte |= 0x80 >> k;
            }
            out.u8(byte);
        }
        out.pad4(rowStart);
    }
    return out.data;
}

std::vector<uint8_t> icon() {
    struct Entry {
        int size, bits;
        std::vector<uint8_t> image;
    };
    std::vector<Entry> entries;
    for (int bits : {32, 8, 4}) {
        for (int size : {48, 32, 16}) entries.push_back({size, bits, iconImage(size, bits)});
    }
    Bytes out;
    out.u16(0);
    out.u16(1);  // icon
    out.u16(static_cast<uint16_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (const Entry& e : entries) {
        out.u8(static_cast<uint8_t>(e.size));
        out.u8(static_cast<uint8_t>(e.size));
        out.u8(e.bits == 4 ? 16 : 0);  // palette entries, 0 for 256 and above
        out.u8(0);
        out.u16(1);
        out.u16(static_cast<uint16_t>(e.bits));
        out.u32(static_cast<uint32_t>(e.image.size()));
        out.u32(offset);
        offset += static_cast<uint32_t>(e.image.size());
    }
    for (const Entry& e : entries) out.data.insert(out.data.end(), e.image.begin(), e.image.end());
    return out.data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!writeFile(folder + "/banner.bmp", banner()) ||
        !writeFile(folder + "/ThemePatcher.ico", icon())) {
        std::fprintf(stderr, "make_assets: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
