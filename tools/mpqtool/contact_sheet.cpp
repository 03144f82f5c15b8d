#include "tools/mpqtool/contact_sheet.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mpq/crypto.h"
#include "tools/mpqtool/bitmap_font.h"

namespace tools {
namespace {

constexpr int kThumb = 128;
constexpr int kScale = 2;
constexpr int kLineHeight = (kGlyphHeight + 2) * kScale;
constexpr int kCellWidth = 160;
constexpr int kLabelLines = 3;
constexpr int kCellHeight = 8 + kThumb + 6 + kLabelLines * kLineHeight + 8;
constexpr int kColumns = 6;
constexpr int kMargin = 8;
constexpr int kModelColumns = 4;
constexpr int kModelColumnWidth = kColumns * kCellWidth / kModelColumns;
constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kLabel = 0xE8E8E8;
constexpr uint32_t kHeading = 0xF0C040;
constexpr uint32_t kBroken = 0xE04040;

void fill(Image* image, int x0, int y0, int w, int h, uint32_t rgb) {
    for (int y = std::max(0, y0); y < y0 + h && y < int(image->height); ++y) {
        for (int x = std::max(0, x0); x < x0 + w && x < int(image->width); ++x) {
            uint8_t* p = image->rgba.data() + 4 * (size_t(y) * image->width + size_t(x));
            p[0] = uint8_t(rgb >> 16);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb);
            p[3] = 255;
        }
    }
}

// The texture scaled to fit the thumbnail box, over a checkerboard where it is transparent.
void drawThumbnail(Image* sheet, int x0, int y0, const Image& texture) {
    const uint32_t longest = std::max(texture.width, texture.height);
    const int w = std::max(1, int(uint64_t(texture.width) * kThumb / longest));
    const int h = std::max(1, int(uint64_t(texture.height) * kThumb / longest));
    x0 += (kThumb - w) / 2;
    y0 += (kThumb - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t sx = size_t(x) * texture.width / size_t(w);
            const size_t sy = size_t(y) * texture.height / size_t(h);
            const uint8_t* s = texture.rgba.data() + 4 * (sy * texture.width + sx);
            const int checker = ((x / 8) + (y / 8)) % 2 ? 0x99 : 0x66;
            uint8_t* d = sheet->rgba.data() + 4 * (size_t(y0 + y) * sheet->width + size_t(x0 + x));
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((s[c] * s[3] + checker * (255 - s[3])) / 255);
            d[3] = 255;
        }
    }
}

void drawCross(Image* sheet, int x0, int y0) {
    fill(sheet, x0, y0, kThumb, kThumb, 0x402020);
    for (int i = 0; i < kThumb; ++i) {
        fill(sheet, x0 + i - 1, y0 + i, 3, 1, kBroken);
        fill(sheet, x0 + kThumb - i - 2, y0 + i, 3, 1, kBroken);
    }
}

void drawWrapped(Image* sheet, int x, int y, const std::string& text, int maxChars, int lines) {
    for (int line = 0; line < lines && size_t(line * maxChars) < text.size(); ++line) {
        std::string piece = text.substr(size_t(line * maxChars), size_t(maxChars));
        if (line == lines - 1 && text.size() > size_t((line + 1) * maxChars))
            piece.back() = '>';  // cut short
        drawText(sheet, x, y + line * kLineHeight, piece, kLabel, kScale);
    }
}

}  // namespace

Image drawContactSheet(const std::vector<SheetTexture>& textures,
                       const std::vector<std::string>& models) {
    const int rows = int((textures.size() + kColumns - 1) / kColumns);
    const int modelRows = int((models.size() + kModelColumns - 1) / kModelColumns);
    const int texturesTop = kMargin + 2 * kLineHeight;
    const int modelsTop = texturesTop + rows * kCellHeight + kMargin;
    Image sheet;
    sheet.width = uint32_t(kColumns * kCellWidth + 2 * kMargin);
    sheet.height =
        uint32_t(modelsTop + (models.empty() ? 0 : (2 + modelRows) * kLineHeight) + kMargin);
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
    fill(&sheet, 0, 0, int(sheet.width), int(sheet.height), kBackground);

    drawText(&sheet, kMargin, kMargin, "TEXTURES (" + std::to_string(textures.size()) + ")",
             kHeading, kScale);
    const int labelChars = (kCellWidth - 8) / ((kGlyphWidth + 1) * kScale);
    for (size_t i = 0; i < textures.size(); ++i) {
        const int x = kMargin + int(i % kColumns) * kCellWidth + (kCellWidth - kThumb) / 2;
        const int y = texturesTop + int(i / kColumns) * kCellHeight + 8;
        if (textures[i].decoded)
            drawThumbnail(&sheet, x, y, textures[i].image);
        else
            drawCross(&sheet, x, y);
        drawWrapped(&sheet, kMargin + int(i % kColumns) * kCellWidth + 4, y + kThumb + 6,
                    mpq::bareName(textures[i].name), labelChars, kLabelLines);
    }
    if (!models.empty()) {
        drawText(&sheet, kMargin, modelsTop, "MODELS (" + std::to_string(models.size()) + ")",
                 kHeading, kScale);
        const int modelChars = (kModelColumnWidth - 8) / ((kGlyphWidth + 1) * kScale);
        for (size_t i = 0; i < models.size(); ++i) {
            const int column = int(i) / modelRows;
            const int row = int(i) % modelRows;
            drawWrapped(&sheet, kMargin + column * kModelColumnWidth,
                        modelsTop + (2 + row) * kLineHeight, mpq::bareName(models[i]), modelChars,
                        1);
        }
    }
    return sheet;
}

namespace {

// libpng reports errors by longjmp: only plain data lives in this frame.
bool writePngFile(FILE* f, const Image& image, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        *error = "cannot start the PNG writer";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    png_bytep row = static_cast<png_bytep>(std::malloc(size_t(image.width) * 3));
    if (!info || !row || setjmp(png_jmpbuf(png))) {
        std::free(row);
        png_destroy_write_struct(&png, &info);
        *error = "the PNG could not be written";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* s = image.rgba.data() + 4 * size_t(y) * image.width;
        for (uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = s[4 * x + c];
        png_write_row(png, row);
    }
    png_write_end(png, info);
    std::free(row);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const Image& image, std::string* error) {
    const std::string temp = path + ".writing";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    bool ok = writePngFile(f, image, error);
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (ok) *error = "cannot write " + temp;
        ok = false;
    }
    if (std::fclose(f) != 0 && ok) {
        *error = "cannot write " + temp;
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + temp + " to " + path;
        ok = false;
    }
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace tools
