// The JPEG decoder behind the JPEG-coded kind of BLP1: libjpeg where the build has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/blp/blp.h"

namespace tools {

// Decodes one whole JPEG stream (the shared header followed by a mipmap's bytes).
bool decodeJpegStream(const uint8_t* data, size_t size, bool alpha, Image* out, std::string* error);

}  // namespace tools
