// BLP1 decoding against known pixels: palettized with each alpha depth, JPEG-coded with its
// shared header, and damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/blp/blp.h"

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

}  // namespace
