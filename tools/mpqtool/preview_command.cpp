// mpqtool preview: what a theme looks like, as one PNG.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "tools/blp/blp.h"
#include "tools/mpqtool/commands.h"
#include "tools/mpqtool/contact_sheet.h"

namespace tools {
namespace {

bool hasExtension(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

}  // namespace

int runPreview(const std::vector<std::string>& args) {
    std::string error;
    std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(args[0], &error);
    if (!archive) {
        std::fprintf(stderr, "mpqtool: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    std::vector<SheetTexture> textures;
    std::vector<std::string> models;
    size_t broken = 0;
    std::vector<uint8_t> bytes;
    for (const std::string& name : archive->listNames()) {
        if (hasExtension(name, ".mdx")) {
            models.push_back(name);
            std::printf("model    %s\n", name.c_str());
            continue;
        }
        if (!hasExtension(name, ".blp")) continue;
        SheetTexture t;
        t.name = name;
        std::string why;
        t.decoded = archive->readFile(name, &bytes, &why) && decodeBlp(bytes, &t.image, &why);
        if (t.decoded) {
            std::printf("texture  %s (%ux%u)\n", name.c_str(), t.image.width, t.image.height);
        } else {
            ++broken;
            std::fprintf(stderr, "mpqtool: %s: %s\n", name.c_str(), why.c_str());
        }
        textures.push_back(std::move(t));
    }
    if (textures.empty() && models.empty()) {
        std::fprintf(stderr, "mpqtool: %s: no textures or models to show\n", args[0].c_str());
        return 1;
    }
    if (!writePng(args[1], drawContactSheet(textures, models), &error)) {
        std::fprintf(stderr, "mpqtool: %s\n", error.c_str());
        return 1;
    }
    // The sheet is made, so the preview did its job; check-theme is what judges a theme.
    if (broken) {
        std::fprintf(stderr,
                     "mpqtool: warning: %zu of %zu textures could not be decoded; %s shows them "
                     "crossed out\n",
                     broken, textures.size(), args[1].c_str());
    }
    return 0;
}

}  // namespace tools
