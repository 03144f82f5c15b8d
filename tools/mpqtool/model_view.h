// A model drawn from its geometry for the preview: seen from the front and above, as the
// game's camera sees doodads, lit from the upper left.
#pragma once

#include <cstdint>

#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"

namespace tools {

struct ModelLook {
    const Image* texture = nullptr;  // drawn with it where given, shaded colours otherwise
    uint32_t lowColour = 0x6A4A2C;   // untextured: the lower part (trunks, stems)
    uint32_t highColour = 0x4C8A3A;  // and the rest (foliage)
    float lowPart = 0.3f;            // of the model's height
};

// The model's geosets in a `side` x `side` picture, fitted to it; transparent where no face
// is. The model must have passed readModel without findings.
Image drawModel(const Model& model, const ModelLook& look, uint32_t side);

// Triangles drawn by drawModel, for what the preview prints.
size_t triangleCount(const Model& model);

}  // namespace tools
