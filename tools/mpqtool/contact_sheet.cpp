#include "tools/mpqtool/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mpq/crypto.h"
#include "tools/mpqtool/bitmap_font.h"

namespace tools {
namespace {

constexpr int kScale = 2;
constexpr int kLineHeight = (kGlyphHeight + 2) * kScale;
constexpr int kSmallLineHeight = kGlyphHeight + 2;
constexpr int kNameLines = 2;
constexpr int kReasonLines = 4;
constexpr int kMargin = 8;
constexpr int kSheetWidth = 6 * 160 + 2 * kMargin;
constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kModelGround = 0x343C44;
constexpr uint32_t kLabel = 0xE8E8E8;
constexpr uint32_t kHeading = 0xF0C040;
constexpr uint32_t kBroken = 0xE04040;

// One grid: its cell width and the side of the picture in a cell.
struct Grid {
    int cellWidth;
    int thumb;
    int columns() const { return (kSheetWidth - 2 * kMargin) / cellWidth; }
    int cellHeight() const {
        return 8 + thumb + 6 + kNameLines * kLineHeight + kReasonLines * kSmallLineHeight + 4;
    }
    int height(size_t items) const {
        return int((items + size_t(columns()) - 1) / size_t(columns())) * cellHeight();
    }
};
constexpr Grid kTextureGrid{160, 128};
constexpr Grid kModelGrid{120, 104};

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

// The picture scaled to fit the box, over a checkerboard (textures) or a flat ground
// (models) where it is transparent.
void drawThumbnail(Image* sheet, int x0, int y0, int box, const Image& picture, bool checker) {
    const uint32_t longest = std::max(picture.width, picture.height);
    const int w = std::max(1, int(uint64_t(picture.width) * uint32_t(box) / longest));
    const int h = std::max(1, int(uint64_t(picture.height) * uint32_t(box) / longest));
    if (!checker) fill(sheet, x0, y0, box, box, kModelGround);
    x0 += (box - w) / 2;
    y0 += (box - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t sx = size_t(x) * picture.width / size_t(w);
            const size_t sy = size_t(y) * picture.height / size_t(h);
            const uint8_t* s = picture.rgba.data() + 4 * (sy * picture.width + sx);
            uint8_t* d = sheet->rgba.data() + 4 * (size_t(y0 + y) * sheet->width + size_t(x0 + x));
            for (int c = 0; c < 3; ++c) {
                const int ground = checker ? (((x / 8) + (y / 8)) % 2 ? 0x99 : 0x66)
                                           : (kModelGround >> (16 - 8 * c)) & 0xFF;
                d[c] = uint8_t((s[c] * s[3] + ground * (255 - s[3])) / 255);
            }
            d[3] = 255;
        }
    }
}

void drawCross(Image* sheet, int x0, int y0, int box) {
    fill(sheet, x0, y0, box, box, 0x402020);
    for (int i = 0; i < box; ++i) {
        fill(sheet, x0 + i - 1, y0 + i, 3, 1, kBroken);
        fill(sheet, x0 + box - i - 2, y0 + i, 3, 1, kBroken);
    }
}

void drawWrapped(Image* sheet, int x, int y, const std::string& text, int maxChars, int lines,
                 uint32_t colour, int scale) {
    const int lineHeight = (kGlyphHeight + 2) * scale;
    for (int line = 0; line < lines && size_t(line * maxChars) < text.size(); ++line) {
        std::string piece = text.substr(size_t(line * maxChars), size_t(maxChars));
        if (line == lines - 1 && text.size() > size_t((line + 1) * maxChars))
            piece.back() = '>';  // cut short
        drawText(sheet, x, y + line * lineHeight, piece, colour, scale);
    }
}

int drawGrid(Image* sheet, int top, const char* heading, const std::vector<SheetItem>& items,
             const Grid& grid, bool checker) {
    drawText(sheet, kMargin, top, std::string(heading) + " (" + std::to_string(items.size()) + ")",
             kHeading, kScale);
    top += 2 * kLineHeight;
    const int nameChars = (grid.cellWidth - 8) / ((kGlyphWidth + 1) * kScale);
    const int reasonChars = (grid.cellWidth - 8) / (kGlyphWidth + 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const int left = kMargin + int(i % size_t(grid.columns())) * grid.cellWidth;
        const int x = left + (grid.cellWidth - grid.thumb) / 2;
        const int y = top + int(i / size_t(grid.columns())) * grid.cellHeight() + 8;
        if (items[i].ok)
            drawThumbnail(sheet, x, y, grid.thumb, items[i].image, checker);
        else if (items[i].undrawn)
            fill(sheet, x, y, grid.thumb, grid.thumb, kModelGround);
        else
            drawCross(sheet, x, y, grid.thumb);
        const int label = y + grid.thumb + 6;
        drawWrapped(sheet, left + 4, label, mpq::bareName(items[i].name), nameChars, kNameLines,
                    kLabel, kScale);
        if (!items[i].ok)
            drawWrapped(sheet, left + 4, label + kNameLines * kLineHeight, items[i].reason,
                        reasonChars, kReasonLines, items[i].undrawn ? kLabel : kBroken, 1);
    }
    return top + grid.height(items.size());
}

}  // namespace

Image drawContactSheet(const std::vector<SheetItem>& textures,
                       const std::vector<SheetItem>& models) {
    int height = kMargin;
    if (!textures.empty())
        height += 2 * kLineHeight + kTextureGrid.height(textures.size()) + kMargin;
    if (!models.empty()) height += 2 * kLineHeight + kModelGrid.height(models.size()) + kMargin;
    Image sheet;
    sheet.width = uint32_t(kSheetWidth);
    sheet.height = uint32_t(height);
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 0);
    fill(&sheet, 0, 0, int(sheet.width), int(sheet.height), kBackground);
    int top = kMargin;
    if (!textures.empty())
        top = drawGrid(&sheet, top, "TEXTURES", textures, kTextureGrid, true) + kMargin;
    if (!models.empty()) drawGrid(&sheet, top, "MODELS", models, kModelGrid, false);
    return sheet;
}

}  // namespace tools
