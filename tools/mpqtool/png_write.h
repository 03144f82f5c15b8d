// The preview's output: a PNG, written with zlib alone so every build of mpqtool has it.
#pragma once

#include <string>

#include "tools/blp/blp.h"

namespace tools {

// Writes `image` as an RGB PNG through a file beside `path` renamed over it, so `path` is
// either untouched or complete. False with a reason.
bool writePng(const std::string& path, const Image& image, std::string* error);

}  // namespace tools
