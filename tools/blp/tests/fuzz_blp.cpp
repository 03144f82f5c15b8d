// Fuzz target: any bytes as a texture, for the preview's decoder and the texture check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/blp/blp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    tools::Image image;
    std::string error;
    tools::decodeBlp(bytes, &image, &error);
    tools::checkTexture("terrainart\\fuzz.blp", bytes);
    return 0;
}
