// preview in builds without libjpeg and libpng (Windows): the command is there and says where
// it works.
#include <cstdio>

#include "tools/mpqtool/commands.h"

namespace tools {

int runPreview(const Arguments&) {
    std::fprintf(stderr, "mpqtool: preview is in the Linux build of mpqtool only\n");
    return 1;
}

}  // namespace tools
