// Builds without libjpeg (Windows): JPEG-coded textures are checked for their layout only.
#include "tools/blp/blp_jpeg.h"

namespace tools {

bool decodeJpegStream(const uint8_t*, size_t, bool, Image*, std::string* error) {
    *error = "this build decodes no JPEG-coded textures";
    return false;
}

bool jpegDecodingAvailable() { return false; }

}  // namespace tools
