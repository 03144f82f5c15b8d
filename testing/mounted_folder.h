#pragma once
// Folders ./test mounts for the Windows tests (a small tmpfs, a read-only bind mount) and
// names in an environment variable by their Unix path.

#include <cstdlib>

#include "toolkit/text.h"

namespace test_support {

// The folder `variable` names, as a Windows program under Wine reaches it (Wine's drive Z:
// is the Unix root); empty when ./test did not set it.
inline Text mountedFolder(const char* variable) {
    const char* given = std::getenv(variable);
    if (given == nullptr) return Text();
    Text folder = joinTexts("Z:", given);
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder;
}

}  // namespace test_support
