// mpqtool preview: what a theme looks like, as one PNG: its textures, and its models drawn
// from their geometry; whatever fails the check crossed out with the reason.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mpq/listfile.h"
#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"
#include "tools/mpqtool/commands.h"
#include "tools/mpqtool/contact_sheet.h"
#include "tools/mpqtool/model_view.h"
#include "tools/mpqtool/png_write.h"
#include "tools/mpqtool/theme_source.h"
#include "tools/samples/sample_models.h"

namespace tools {
namespace {

constexpr uint32_t kModelSide = 208;  // drawn at twice the thumbnail, then scaled down

// Shaded colours by what the name says the model is, for models drawn without a texture.
ModelLook lookOf(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    ModelLook look;
    switch (modelKindOf(name)) {
        case ModelKind::Tree:
            if (name.find("northrend") != std::string::npos) look.highColour = 0x4E7A6A;
            break;
        case ModelKind::CanopyTree:
            look.lowPart = 0.55f;
            break;
        case ModelKind::Shrub:
            look.lowColour = 0x4A6A2C, look.highColour = 0x5C9A3C, look.lowPart = 0.2f;
            break;
        case ModelKind::Mushrooms:
            look.lowColour = 0xD8CCB0, look.highColour = 0xB04A3A, look.lowPart = 0.6f;
            break;
        case ModelKind::Flower:
            look.lowColour = 0x4A8A3A, look.highColour = 0xE070A0, look.lowPart = 0.55f;
            break;
        case ModelKind::SightBlocker:
            look.lowColour = look.highColour = 0x8A8A9A;
            break;
    }
    return look;
}

// The texture the model's first geoset draws with, when it names a file.
std::string texturePathOf(const Model& model) {
    if (model.geosets.empty()) return "";
    const uint32_t material = model.geosets[0].materialId;
    if (material >= model.materials.size() || model.materials[material].layers.empty()) return "";
    const uint32_t texture = model.materials[material].layers[0].textureId;
    if (texture >= model.textures.size() || model.textures[texture].replaceableId != 0) return "";
    return model.textures[texture].path;
}

}  // namespace

int runPreview(const Arguments& args) {
    std::string error;
    std::unique_ptr<ThemeSource> theme = openTheme(args[0], &error);
    if (!theme) {
        std::fprintf(stderr, "mpqtool: %s\n", error.c_str());
        return 1;
    }
    std::vector<SheetItem> textures, models;
    std::map<std::string, const Image*> byName;  // textures that pass, by normalized name
    size_t broken = 0;
    std::vector<uint8_t> bytes;
    const std::vector<std::string> names = theme->names();
    auto read = [&](const std::string& name, SheetItem* item) {
        std::string why;
        if (!theme->read(name, &bytes, &why)) {
            item->reason = "unreadable: " + why;
            return false;
        }
        const std::vector<FileFinding> findings = checkThemeFile(name, bytes);
        if (!findings.empty()) item->reason = findings[0].what;
        return findings.empty();
    };
    for (const std::string& name : names) {
        if (!hasExtension(name, ".blp")) continue;
        SheetItem t;
        t.name = name;
        const bool passed = read(name, &t);
        t.ok = passed && decodeBlp(bytes, &t.image, &t.reason);
        if (t.ok) {
            std::printf("texture  %s (%ux%u)\n", name.c_str(), t.image.width, t.image.height);
        } else if (passed && !jpegDecodingAvailable() && bytes[4] == kBlpCompressionJpeg) {
            // It passed the check, which in this build reads JPEG-coded levels' layout only.
            t.undrawn = true;
            t.reason = "JPEG-coded: the Linux build of mpqtool draws it";
            std::printf("texture  %s (%s)\n", name.c_str(), t.reason.c_str());
        } else {
            ++broken;
            std::fprintf(stderr, "mpqtool: %s: %s\n", name.c_str(), t.reason.c_str());
        }
        textures.push_back(std::move(t));
    }
    for (const SheetItem& t : textures)
        if (t.ok) byName[mpq::normalizedMemberName(t.name)] = &t.image;
    for (const std::string& name : names) {
        if (!hasExtension(name, ".mdx")) continue;
        SheetItem m;
        m.name = name;
        m.ok = read(name, &m);
        if (m.ok) {
            Model model;
            readModel(bytes, &model);
            ModelLook look = lookOf(name);
            const std::string path = texturePathOf(model);
            auto texture = byName.find(mpq::normalizedMemberName(path));
            if (!path.empty() && texture != byName.end()) look.texture = texture->second;
            m.image = drawModel(model, look, kModelSide);
            std::printf("model    %s (%zu triangles%s)\n", name.c_str(), triangleCount(model),
                        look.texture ? (", textured with " + path).c_str() : "");
        } else {
            ++broken;
            std::fprintf(stderr, "mpqtool: %s: %s\n", name.c_str(), m.reason.c_str());
        }
        models.push_back(std::move(m));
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
                     "mpqtool: warning: %zu of %zu files fail the check; %s shows them crossed "
                     "out\n",
                     broken, textures.size() + models.size(), args[1].c_str());
    }
    return 0;
}

}  // namespace tools
