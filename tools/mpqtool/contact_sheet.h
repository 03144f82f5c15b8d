// The preview's picture: a grid of texture thumbnails and one of model pictures, each labelled
// with its name, and crossed out with the reason under it where the check failed.
#pragma once

#include <string>
#include <vector>

#include "tools/blp/blp.h"

namespace tools {

struct SheetItem {
    std::string name;
    bool ok = false;  // a failed one is drawn crossed out, `reason` under its name
    // Not failed, but this build cannot draw it: a plain box with `reason` under its name.
    bool undrawn = false;
    std::string reason;
    Image image;  // ok ones: a texture, or a model drawn on a transparent ground
};

Image drawContactSheet(const std::vector<SheetItem>& textures,
                       const std::vector<SheetItem>& models);

}  // namespace tools
