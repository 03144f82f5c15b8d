// mpqtool preview as a program: the sample theme's textures and models on the sheet, a model
// drawn with its texture from the theme, files that fail the check crossed out with their
// reason, and an output that cannot be written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"
#include "tools/mpqtool/tests/run_tool.h"
#include "tools/samples/make_samples.h"
#include "tools/samples/sample_models.h"

namespace {

using test_support::runTool;

// Decodes a PNG with libpng's simplified API, converted to 8-bit RGBA. Returns false if the file
// cannot be opened as a PNG or the decode fails.
bool readPng(const std::string& path, tools::Image* out) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = image.width;
    out->height = image.height;
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Packs red, green and blue as 0xRRGGBB and drops alpha. There is no bounds check, so x and y must
// lie inside the image.
uint32_t colourAt(const tools::Image& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.rgba.data() + 4 * (size_t(y) * image.width + x);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

class Preview : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = test_support::scratchFolder("mpqtool_preview"); }
    void TearDown() override {
        if (!HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

// make-samples builds kelmo.mpq. Every colour on the sheet is then collected so each texture's
// sample pixel can be looked up.
TEST_F(Preview, TheSampleThemeShowsEveryTextureAndListsEveryModel) {
    ASSERT_EQ(runTool("make-samples " + dir_ + "/s 1", dir_).status, 0);
    const std::string kelmo = dir_ + "/s/kelmo.mpq";
    const test_support::ToolRun r = runTool("preview " + kelmo + " " + dir_ + "/p.png", dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    tools::Image sheet;
    ASSERT_TRUE(readPng(dir_ + "/p.png", &sheet));
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < sheet.height; ++y)
        for (uint32_t x = 0; x < sheet.width; ++x) colours.insert(colourAt(sheet, x, y));

    // Each texture's middle pixel (opaque in the samples) lands on the sheet unchanged.
    std::string error;
    auto archive = mpq::Archive::open(kelmo, &error);
    ASSERT_TRUE(archive) << error;
    size_t textures = 0, models = 0;
    for (const std::string& name : archive->listNames()) {
        // A model is any name ending in ".mdx". stdout must contain a line starting "model    NAME
        // (".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mdx") == 0) {
            ++models;
            EXPECT_NE(r.out.find("model    " + name + " ("), std::string::npos) << name;
        }
        // Names that do not end in ".blp" are skipped from here on.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".blp") != 0) continue;
        ++textures;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(archive->readFile(name, &bytes, &error));
        tools::Image texture;
        ASSERT_TRUE(tools::decodeBlp(bytes, &texture, &error)) << name << ": " << error;
        EXPECT_EQ(texture.width, 64u);
        EXPECT_NE(r.out.find("texture  " + name + " (64x64)"), std::string::npos) << name;
        // A set holds each colour at most once, so the count is 1 exactly when the texture's
        // (32,32) pixel appears somewhere on the sheet.
        EXPECT_EQ(colours.count(colourAt(texture, 32, 32)), 1u) << name;
    }
    // The totals the sample theme is expected to contain.
    EXPECT_EQ(textures, 22u);
    EXPECT_EQ(models, 56u);
}

// Walks the RGBA data four bytes at a time and counts the pixels for which `is` returns true.
size_t countPixels(const tools::Image& image, const std::function<bool(const uint8_t*)>& is) {
    size_t n = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4) n += is(&image.rgba[i]) ? 1 : 0;
    return n;
}

// Previews a plain folder used as a theme instead of an archive.
TEST_F(Preview, AModelIsDrawnWithItsTextureFromTheThemeAndAFailedOneIsCrossedOutWithItsReason) {
    const std::string theme = dir_ + "/theme";
    std::system(("mkdir -p '" + theme + "/doodads' '" + theme + "/tex'").c_str());
    tools::Image blue;
    blue.width = blue.height = 8;
    blue.rgba.assign(8 * 8 * 4, 255);
    // Red and green are set to 0 while blue and alpha stay 255, giving an opaque blue 8x8 texture.
    for (size_t i = 0; i < blue.rgba.size(); i += 4) blue.rgba[i] = blue.rgba[i + 1] = 0;
    const std::vector<uint8_t> texture = tools::writePalettedBlp(blue, {0x0000FF}, false);
    test_support::spit(theme + "/tex/blue.blp", std::string(texture.begin(), texture.end()));
    tools::Model model = tools::sampleModel("doodads\\terrain\\losblocker\\losblocker.mdx");
    model.textures[0].path = "TEX\\Blue.blp";  // letter case does not count
    std::vector<uint8_t> bytes = tools::writeModel(model);
    test_support::spit(theme + "/doodads/post.mdx", std::string(bytes.begin(), bytes.end()));
    // Face index 3 now points at vertex 500, but the geoset has only 20, so the check rejects
    // broken.mdx with the message expected below.
    model.geosets[0].faces[3] = 500;
    bytes = tools::writeModel(model);
    test_support::spit(theme + "/doodads/broken.mdx", std::string(bytes.begin(), bytes.end()));

    const test_support::ToolRun r = runTool("preview '" + theme + "' " + dir_ + "/p.png", dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("model    doodads\\post.mdx (24 triangles, textured with TEX\\Blue.blp)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("doodads\\broken.mdx: GEOS record 0: face index 3 is vertex 500 of 20"),
              std::string::npos)
        << r.err;
    tools::Image sheet;
    ASSERT_TRUE(readPng(dir_ + "/p.png", &sheet));
    // The post's faces in lit and shaded blue, and the cross over the broken one.
    EXPECT_GT(
        countPixels(sheet, [](const uint8_t* p) { return p[2] > 80 && p[0] < 20 && p[1] < 20; }),
        500u);
    // Pixels with red 0xE0 and green 0x40 count the cross drawn over the failed model.
    EXPECT_GT(countPixels(sheet, [](const uint8_t* p) { return p[0] == 0xE0 && p[1] == 0x40; }),
              200u);
}

TEST_F(Preview, AnUndecodableTextureIsNamedAndCrossedOutAndAnUnwritableOutputLeavesNothing) {
    mkdir((dir_ + "/in").c_str(), 0777);
    // A BLP1 text header with nothing usable after it, and an .mdx that holds only its magic.
    test_support::spit(dir_ + "/in/broken.blp", "BLP1 but nothing after it");
    test_support::spit(dir_ + "/in/tree.mdx", "MDLX");
    ASSERT_EQ(runTool("create " + dir_ + "/t.mpq " + dir_ + "/in", dir_).status, 0);
    test_support::ToolRun r = runTool("preview " + dir_ + "/t.mpq " + dir_ + "/p.png", dir_);
    EXPECT_EQ(r.status, 0) << "the sheet is made; the damage is a warning";
    EXPECT_NE(r.err.find("broken.blp"), std::string::npos) << r.err;
    tools::Image sheet;
    EXPECT_TRUE(readPng(dir_ + "/p.png", &sheet)) << "the sheet is still drawn";

    // An output inside a missing folder gives status 1, and the folder is not created.
    r = runTool("preview " + dir_ + "/t.mpq " + dir_ + "/no/such/folder/p.png", dir_);
    EXPECT_EQ(r.status, 1);
    struct stat st;
    EXPECT_NE(stat((dir_ + "/no").c_str(), &st), 0);
    // A missing output argument is a usage error, 2. A missing archive gives 1 and leaves no
    // q.png.
    EXPECT_EQ(runTool("preview " + dir_ + "/t.mpq", dir_).status, 2);
    EXPECT_EQ(runTool("preview " + dir_ + "/none.mpq " + dir_ + "/q.png", dir_).status, 1);
    EXPECT_NE(stat((dir_ + "/q.png").c_str(), &st), 0);
}

}  // namespace
