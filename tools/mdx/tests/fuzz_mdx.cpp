// Fuzz target: any bytes as a model for the model check.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/mdx/mdx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tools::Model model;
    tools::readModel(std::vector<uint8_t>(data, data + size), &model);
    return 0;
}
