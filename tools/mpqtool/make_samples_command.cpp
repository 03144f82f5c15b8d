// mpqtool make-samples: the sample archives for tests, the benchmark and dist/.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include "tools/samples/make_samples.h"
#include "tools/mpqtool/commands.h"

namespace tools {

int runMakeSamples(const std::vector<std::string>& args) {
    const char* usage = "usage: mpqtool make-samples DIR SEED [--size MB] [--count N]\n";
    if (args.size() < 2) {
        std::cerr << usage;
        return kUsageError;
    }
    SampleOptions options;
    char* end = nullptr;
    options.seed = std::strtoull(args[1].c_str(), &end, 10);
    if (*end != 0) {
        std::cerr << usage;
        return kUsageError;
    }
    for (size_t i = 2; i < args.size(); i += 2) {
        unsigned long long value = 0;
        if (i + 1 < args.size()) value = std::strtoull(args[i + 1].c_str(), &end, 10);
        if (i + 1 >= args.size() || *end != 0 || value == 0) {
            std::cerr << usage;
            return kUsageError;
        }
        if (args[i] == "--size") {
            options.patchBytes = uint64_t{value} << 20;
        } else if (args[i] == "--count") {
            options.patchMembers = static_cast<uint32_t>(std::min(value, 1000000ull));
        } else {
            std::cerr << usage;
            return kUsageError;
        }
    }
    // One missing level is made; anything deeper fails below with the reason.
#ifdef _WIN32
    _mkdir(args[0].c_str());
#else
    mkdir(args[0].c_str(), 0777);
#endif
    std::string error;
    // The companion's members as a folder too: a theme to start from, for create.
    const std::string theme = args[0] + "/theme";
#ifdef _WIN32
    _mkdir(theme.c_str());
#else
    mkdir(theme.c_str(), 0777);
#endif
    if (!writeSampleTheme(theme, options.seed, &error) || !makeSamples(args[0], options, &error)) {
        std::cerr << "make-samples: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tools
