// BLP1 decoding against known pixels: palettized with each alpha depth, JPEG-coded with its
// shared header, and damaged files that must fail cleanly; the texture check, one row per
// fault; and Pillow, the independent reader, decoding what we write as we do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/blp/blp.h"
#include "tools/samples/make_samples.h"

namespace {

using tools::Image;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> header(uint32_t compression, uint32_t alphaBits, uint32_t w, uint32_t h) {
    std::vector<uint8_t> b(tools::kBlpHeaderSize, 0);
    std::memcpy(b.data(), "BLP1", 4);
    put32(b, 4, compression);
    put32(b, 8, alphaBits);
    put32(b, 12, w);
    put32(b, 16, h);
    put32(b, 20, alphaBits ? 4 : 5);
    return b;
}

std::vector<uint8_t> pixelAt(const Image& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.rgba.data() + 4 * (size_t(y) * image.width + x);
    return {p[0], p[1], p[2], p[3]};
}

TEST(Blp, PalettizedDecodesIndexesThroughThePaletteWithEachAlphaDepth) {
    // 4x2 pixels over three palette colours stored blue, green, red.
    const uint8_t indices[8] = {0, 1, 2, 0, 2, 1, 0, 1};
    const std::vector<std::vector<uint8_t>> rgb = {
        {0x30, 0x20, 0x10}, {0x80, 0x00, 0xFF}, {0xFF, 0xFF, 0xFE}};
    struct Case {
        uint32_t bits;
        std::vector<uint8_t> plane;
        uint8_t alpha[8];
    } cases[] = {
        {0, {}, {255, 255, 255, 255, 255, 255, 255, 255}},
        {1, {0xA5}, {255, 0, 255, 0, 0, 255, 0, 255}},                  // lowest bit first
        {4, {0x3C, 0xF0, 0x01, 0x00}, {204, 51, 0, 255, 17, 0, 0, 0}},  // low nibble first
        {8, {0, 1, 2, 3, 128, 253, 254, 255}, {0, 1, 2, 3, 128, 253, 254, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> b = header(tools::kBlpCompressionPalette, c.bits, 4, 2);
        b.resize(tools::kBlpHeaderSize + 1024, 0);
        for (size_t i = 0; i < rgb.size(); ++i)
            for (int k = 0; k < 3; ++k) b[tools::kBlpHeaderSize + 4 * i + k] = rgb[i][2 - k];
        put32(b, 28, uint32_t(b.size()));
        put32(b, 92, uint32_t(8 + c.plane.size()));
        b.insert(b.end(), indices, indices + 8);
        b.insert(b.end(), c.plane.begin(), c.plane.end());

        Image image;
        std::string error;
        ASSERT_TRUE(tools::decodeBlp(b, &image, &error)) << error;
        ASSERT_EQ(image.width, 4u);
        ASSERT_EQ(image.height, 2u);
        for (uint32_t i = 0; i < 8; ++i) {
            std::vector<uint8_t> want = rgb[indices[i]];
            want.push_back(c.alpha[i]);
            EXPECT_EQ(pixelAt(image, i % 4, i / 4), want) << "pixel " << i;
        }
    }
}

// A JPEG of four channels taken as they are: blue, green, red, alpha.
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& bgra, uint32_t w, uint32_t h) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(bgra.data() + size_t(cinfo.next_scanline) * w * 4);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A 16x16 texture of four flat quadrants as a JPEG-coded BLP1: the stream's first bytes are
// the shared header, the rest the largest mipmap, as the format splits them.
std::vector<uint8_t> jpegBlp(uint32_t alphaBits) {
    const uint8_t quadrant[4][4] = {{0x20, 0x40, 0xC0, 0xFF},
                                    {0xE0, 0x30, 0x30, 0x80},
                                    {0x30, 0xD0, 0x30, 0x00},
                                    {0xF0, 0xF0, 0xF0, 0xFF}};  // blue, green, red, alpha
    std::vector<uint8_t> bgra(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            std::memcpy(&bgra[4 * (y * 16 + x)], quadrant[(y / 8) * 2 + x / 8], 4);
    const std::vector<uint8_t> jpeg = encodeJpeg(bgra, 16, 16);
    const uint32_t split = 200;
    std::vector<uint8_t> b = header(tools::kBlpCompressionJpeg, alphaBits, 16, 16);
    put32(b, tools::kBlpHeaderSize, split);
    b.insert(b.end(), jpeg.begin(), jpeg.begin() + split);
    put32(b, 28, uint32_t(b.size()));
    put32(b, 92, uint32_t(jpeg.size() - split));
    b.insert(b.end(), jpeg.begin() + split, jpeg.end());
    return b;
}

TEST(Blp, JpegCodedDecodesTheSharedHeaderAndMipmapAsChannelsInStoredOrder) {
    // The texture fuzzer starts from one of these.
    if (const char* seeds = std::getenv("TP_FUZZ_SEEDS")) {
        const std::vector<uint8_t> b = jpegBlp(8);
        FILE* f = std::fopen((std::string(seeds) + "/jpeg.blp").c_str(), "wb");
        if (f) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
    }
    // Red, green, blue, alpha of each quadrant's middle.
    const int want[4][4] = {{0xC0, 0x40, 0x20, 0xFF},
                            {0x30, 0x30, 0xE0, 0x80},
                            {0x30, 0xD0, 0x30, 0x00},
                            {0xF0, 0xF0, 0xF0, 0xFF}};
    for (uint32_t alphaBits : {8u, 0u}) {
        SCOPED_TRACE(alphaBits);
        Image image;
        std::string error;
        ASSERT_TRUE(tools::decodeBlp(jpegBlp(alphaBits), &image, &error)) << error;
        ASSERT_EQ(image.width, 16u);
        ASSERT_EQ(image.height, 16u);
        for (int q = 0; q < 4; ++q) {
            const std::vector<uint8_t> got = pixelAt(image, 4 + 8 * (q % 2), 4 + 8 * (q / 2));
            for (int c = 0; c < 4; ++c) {
                const int expected = c == 3 && alphaBits == 0 ? 255 : want[q][c];
                EXPECT_NEAR(got[c], expected, 4) << "quadrant " << q << " channel " << c;
            }
        }
    }
}

TEST(Blp, DamagedOrForeignTexturesFailWithAReason) {
    std::vector<uint8_t> jpeg = jpegBlp(8);
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    std::vector<uint8_t> garbled = jpeg;
    for (size_t i = garbled.size() - 40; i < garbled.size(); ++i) garbled[i] = 0xFF;
    std::vector<uint8_t> noImage = jpeg;
    noImage.resize(tools::kBlpHeaderSize + 4 + 200 + 2);
    put32(noImage, 92, 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"too short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100)},
        {"another signature", with(jpeg, 0, 0x32504C42)},  // "BLP2"
        {"no width", with(jpeg, 12, 0)},
        {"too large", with(with(jpeg, 12, 100000), 16, 100000)},
        {"mipmap past the end", with(jpeg, 28, 0x7FFFFFF0)},
        {"mipmap size past the end", with(jpeg, 92, 0xFFFFFFF0)},
        {"JPEG header past the end", with(jpeg, tools::kBlpHeaderSize, 0xFFFFFF00)},
        {"unknown compression", with(jpeg, 4, 7)},
        {"alpha of 3 bits", with(jpeg, 8, 3)},
        {"garbled JPEG data", garbled},
        {"JPEG without a picture", noImage},
        {"JPEG header size cut off",
         with(with(header(tools::kBlpCompressionJpeg, 8, 16, 16), 28, 0), 92, 100)},
        {"palette cut short", with(header(tools::kBlpCompressionPalette, 8, 64, 64), 28, 156)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        std::string error;
        EXPECT_FALSE(tools::decodeBlp(c.bytes, &image, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Each mipmap its own JPEG stream of the picture at that level; the bytes before the frame
// header are the same for all of them and become the shared header, as the format has it.
std::vector<uint8_t> jpegChainBlp(uint32_t w, uint32_t h) {
    std::vector<std::vector<uint8_t>> streams;
    for (uint32_t level = 0; level < tools::blpLevelCount(w, h); ++level) {
        const uint32_t lw = tools::blpLevelSide(w, level), lh = tools::blpLevelSide(h, level);
        std::vector<uint8_t> bgra(size_t(lw) * lh * 4);
        for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 7 + level * 40);
        streams.push_back(encodeJpeg(bgra, lw, lh));
    }
    size_t split = 2;
    while (split + 1 < streams[0].size() &&
           !(streams[0][split] == 0xFF && streams[0][split + 1] == 0xC0))
        ++split;
    std::vector<uint8_t> b = header(tools::kBlpCompressionJpeg, 8, w, h);
    put32(b, 24, 1);
    put32(b, tools::kBlpHeaderSize, uint32_t(split));
    b.insert(b.end(), streams[0].begin(), streams[0].begin() + long(split));
    for (size_t level = 0; level < streams.size(); ++level) {
        EXPECT_TRUE(std::equal(streams[0].begin(), streams[0].begin() + long(split),
                               streams[level].begin()));
        put32(b, 28 + 4 * level, uint32_t(b.size()));
        put32(b, 92 + 4 * level, uint32_t(streams[level].size() - split));
        b.insert(b.end(), streams[level].begin() + long(split), streams[level].end());
    }
    return b;
}

std::vector<uint8_t> palettedBlp(uint32_t w, uint32_t h, bool alpha) {
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(size_t(w) * h * 4, 200);
    return tools::writePalettedBlp(image, {0x102030, 0xC8C8C8}, alpha);
}

TEST(BlpCheck, WholeTexturesOfEachKindPass) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"terrainart\\ruins\\ruins_smallbricks.blp", palettedBlp(64, 64, false)},
        {"TerrainArt\\Ruins\\Ruins_Grassdark.blp", palettedBlp(128, 64, false)},  // variations
        {"replaceabletextures\\splats\\splat01mature.blp", palettedBlp(512, 8, true)},
        {"NightelfUITile01.blp", jpegChainBlp(32, 16)},
        {"NightelfUITile02.blp", jpegBlp(8)},  // one level, mipmaps off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<tools::TextureFinding> findings = tools::checkTexture(c.name, c.bytes);
        EXPECT_TRUE(findings.empty()) << findings[0].what;
    }
}

TEST(BlpCheck, EachFaultIsOneFindingWithWhatTheGameDoes) {
    using tools::TextureEffect;
    const std::vector<uint8_t> paletted = palettedBlp(16, 16, true);
    const std::vector<uint8_t> jpeg = jpegChainBlp(16, 16);
    auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        put32(b, at, v);
        return b;
    };
    std::vector<uint8_t> garbledLevel = jpeg;
    const uint32_t level2 = uint32_t(garbledLevel[28 + 8]) | uint32_t(garbledLevel[29 + 8]) << 8;
    for (size_t i = level2; i < level2 + 20; ++i) garbledLevel[i] = 0xFF;
    const std::string tile = "terrainart\\felwood\\felwood_dirt.blp";
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> bytes;
        TextureEffect effect;
        const char* says;
    } cases[] = {
        {"another signature", tile, with(paletted, 0, 0x32504C42), TextureEffect::Transparent,
         "not a BLP1 texture"},
        {"an unknown content kind", tile, with(paletted, 4, 2), TextureEffect::Transparent,
         "unknown content kind 2"},
        {"an unknown alpha depth", tile, with(paletted, 8, 3), TextureEffect::Transparent,
         "alpha depth of 3 bits"},
        {"a JPEG-coded one of 4-bit alpha", tile, with(jpeg, 8, 4), TextureEffect::Transparent,
         "alpha depth of 4 bits"},
        {"a side not a power of two", tile, with(paletted, 12, 48), TextureEffect::Transparent,
         "48x16: sides must be powers of two"},
        {"sides over 512", tile, with(with(paletted, 12, 1024), 16, 1024),
         TextureEffect::Transparent, "sides of more than 512 are refused"},
        {"a JPEG header over 624 bytes", tile, with(jpeg, tools::kBlpHeaderSize, 625),
         TextureEffect::Crash, "a JPEG header of 625 bytes"},
        {"a JPEG header past the end", tile,
         with(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 400), tools::kBlpHeaderSize, 600),
         TextureEffect::Crash, "runs past the end"},
        {"a chain that stops early", tile, with(with(paletted, 28 + 4 * 4, 0), 92 + 4 * 4, 0),
         TextureEffect::Transparent, "stops before mipmap 4 (1x1)"},
        {"a level outside the file", tile, with(paletted, 28 + 4 * 2, 0x00100000),
         TextureEffect::Crash, "mipmap 2 (4x4) lies outside the file"},
        {"a level too short for its pixels", tile, with(paletted, 92 + 4 * 1, 64),
         TextureEffect::Crash, "mipmap 1 (8x8) holds 64 bytes, its pixels need 128"},
        {"a palette cut short", tile,
         std::vector<uint8_t>(paletted.begin(), paletted.begin() + 600), TextureEffect::Crash,
         "the palette is cut short"},
        {"a level that does not decode", tile, garbledLevel, TextureEffect::Transparent,
         "mipmap 2 (4x4) does not decode"},
        {"a tile atlas of the wrong shape", tile, palettedBlp(64, 16, false),
         TextureEffect::WrongTiles, "a tile atlas of 64x16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<tools::TextureFinding> findings = tools::checkTexture(c.name, c.bytes);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].effect, c.effect);
        EXPECT_NE(findings[0].what.find(c.says), std::string::npos) << findings[0].what;
    }
    // Only terrain tiles are atlases.
    EXPECT_TRUE(
        tools::checkTexture("replaceabletextures\\cliff\\cliff0.blp", palettedBlp(64, 16, false))
            .empty());
}

// Pillow (Debian's python3-pil) is an independent BLP1 reader: it must open what we write and
// see the colours we decode in the largest level. Pillow 9 takes a palettized texture's alpha
// from the palette instead of the alpha plane, so only colours are compared; and it converts
// a JPEG-coded one's four channels as if they were CMYK, where the game (and we) take them as
// stored blue, green, red, alpha, so of that one it must only open it whole at its size.
TEST(BlpReference, PillowDecodesOurTexturesToTheSamePixels) {
    const std::string dir = ::testing::TempDir() + "blp_pillow_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> textures;
    std::string error;
    ASSERT_TRUE(tools::writeSampleTheme(dir, 1, &error)) << error;
    std::set<std::string> seen;
    for (const tools::SampleEntry& e : tools::replacementEntries()) {
        if (e.source.find(".blp") == std::string::npos || !seen.insert(e.source).second) continue;
        std::string relative = e.source;
        for (char& c : relative)
            if (c == '\\') c = '/';
        std::ifstream in(dir + "/" + relative, std::ios::binary);
        textures.push_back(
            {dir + "/" + relative, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    textures.push_back({dir + "/flat.blp", palettedBlp(8, 4, false)});
    textures.push_back({dir + "/jpeg.blp", jpegChainBlp(16, 8)});
    ASSERT_EQ(textures.size(), 24u);
    const std::string script = dir + "/read.py";
    std::ofstream(script)
        << "import sys\n"
           "from PIL import Image\n"
           "for path in sys.argv[1:]:\n"
           "    im = Image.open(path)\n"
           "    im.load()\n"
           "    print(im.size[0], im.size[1], im.convert('RGB').tobytes().hex())\n";
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const auto& t : textures) {
        std::ofstream(t.first, std::ios::binary)
            .write(reinterpret_cast<const char*>(t.second.data()),
                   std::streamsize(t.second.size()));
        command += " '" + t.first + "'";
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << "Pillow must be installed (scripts/setup.sh): " << output;
    std::istringstream lines(output);
    for (const auto& t : textures) {
        SCOPED_TRACE(t.first);
        uint32_t w = 0, h = 0;
        std::string hex;
        ASSERT_TRUE(lines >> w >> h >> hex);
        Image ours;
        ASSERT_TRUE(tools::decodeBlp(t.second, &ours, &error)) << error;
        EXPECT_EQ(w, ours.width);
        EXPECT_EQ(h, ours.height);
        ASSERT_EQ(hex.size(), size_t(w) * h * 6);
        size_t differ = 0;
        if (t.second[4] == tools::kBlpCompressionJpeg) continue;
        for (size_t i = 0; i < size_t(w) * h * 3; ++i)
            if (std::stoi(hex.substr(2 * i, 2), nullptr, 16) != ours.rgba[i / 3 * 4 + i % 3])
                ++differ;
        EXPECT_EQ(differ, 0u);
    }
    if (!HasFailure()) std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
