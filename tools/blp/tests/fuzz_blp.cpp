// Fuzz target: any bytes as a texture for the preview.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/blp/blp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tools::Image image;
    std::string error;
    tools::decodeBlp(std::vector<uint8_t>(data, data + size), &image, &error);
    return 0;
}
