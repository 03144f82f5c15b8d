// A tiny built-in font for labels on the preview: 3x5 pixel capitals, digits and the
// punctuation of file names. Lower case is drawn as capitals; other bytes as '?'.
#pragma once

#include <cstdint>
#include <string>

#include "tools/blp/blp.h"

namespace tools {

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

// Draws `text` with its top left at (x, y), each font pixel as a `scale` x `scale` square of
// `rgb` (0xRRGGBB). Pixels outside the image are skipped. Returns the x after the text.
int drawText(Image* image, int x, int y, const std::string& text, uint32_t rgb, int scale);
// The width drawText takes for `length` characters.
inline int textWidth(size_t length, int scale) { return int(length) * (kGlyphWidth + 1) * scale; }

}  // namespace tools
