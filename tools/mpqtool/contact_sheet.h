// The preview's picture: a grid of texture thumbnails, each labelled with its name, and the
// names of the models below them.
#pragma once

#include <string>
#include <vector>

#include "tools/blp/blp.h"

namespace tools {

struct SheetTexture {
    std::string name;
    bool decoded = false;  // a texture that could not be decoded is drawn crossed out
    Image image;
};

Image drawContactSheet(const std::vector<SheetTexture>& textures,
                       const std::vector<std::string>& models);

// Writes `image` as an RGB PNG through a file beside `path` renamed over it, so `path` is
// either untouched or complete. False with a reason.
bool writePng(const std::string& path, const Image& image, std::string* error);

}  // namespace tools
