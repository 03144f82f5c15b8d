// BLP1 decoding for the preview. The JPEG-coded kind goes through libjpeg; the texture's
// four channels are stored as they are (no colour transform), blue, green, red, alpha.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/blp/blp.h"

namespace tools {
namespace {

// Larger textures are not game textures; the bound keeps a hostile header from asking for
// gigabytes.
constexpr uint32_t kMaxSide = 8192;
// 16u << 20 is 16,777,216 pixels (4096x4096), so an 8192x8192 texture passes the side limit but
// not this one. The shared JPEG header may be up to 1 MiB here.
constexpr uint64_t kMaxPixels = 16u << 20;
constexpr uint32_t kMaxJpegHeader = 1u << 20;

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Sets the reason and returns false, so each check can fail in one line.
bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

// `manager` comes first so the pointer libjpeg keeps in cinfo->err can be cast back to the whole
// struct, reaching `jump` and `message`.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which would end the process. The message is kept and
// control jumps back to the setjmp in decodeJpeg.
void onJpegError(j_common_ptr cinfo) {
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    e->manager.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Silences libjpeg's printing of warnings. The default handler still counts them in num_warnings,
// which is checked after decoding.
void quiet(j_common_ptr) {}

// Plain C data only between setjmp and longjmp: nothing with a destructor is skipped.
bool decodeJpeg(const uint8_t* data, size_t size, bool alpha, Image* out, std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = onJpegError;
    jerr.manager.output_message = quiet;
    jerr.message[0] = 0;
    // Nonzero when onJpegError jumps back here; destroying cinfo frees everything libjpeg
    // allocated.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPEG data: ") + jerr.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from `data`, which must stay alive until decoding ends.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const int components = cinfo.num_components;
    if (components != 4 && components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, "JPEG data of " + std::to_string(components) + " channels");
    }
    // Four-channel streams ask for CMYK output, which libjpeg hands back as stored. This way the
    // blue, green, red and alpha bytes arrive unchanged.
    cinfo.out_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const uint32_t w = cinfo.output_width;
    const uint32_t h = cinfo.output_height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, "JPEG picture of an unusable size");
    }
    out->width = w;
    out->height = h;
    out->rgba.assign(size_t(w) * h * 4, 255);
    uint8_t* row = out->rgba.data();
    // Allocates one row of w * components bytes from libjpeg's image pool. libjpeg frees it
    // itself, so the longjmp path leaks nothing.
    uint8_t* line = static_cast<uint8_t*>((*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, w * unsigned(components), 1)[0]);
    while (cinfo.output_scanline < h) {
        uint8_t* y = row + size_t(cinfo.output_scanline) * w * 4;
        jpeg_read_scanlines(&cinfo, &line, 1);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = line + x * unsigned(components);
            // The stored order is blue, green, red, so the third byte becomes red: {B, G, R, A}
            // turns into {R, G, B, A}.
            y[4 * x] = p[2];
            y[4 * x + 1] = p[1];
            y[4 * x + 2] = p[0];
            // Alpha comes from the fourth channel only when the header gives alpha bits;
            // three-channel streams stay opaque.
            y[4 * x + 3] = components == 4 && alpha ? p[3] : 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    // libjpeg goes on past damaged data with a warning and grey pixels; a texture that
    // decodes only in part is a damaged texture.
    if (jerr.manager.num_warnings > 0) {
        // format_message reports the last message libjpeg raised, which here is the last warning.
        jerr.manager.format_message(reinterpret_cast<j_common_ptr>(&cinfo), jerr.message);
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPEG data: ") + jerr.message;
        return false;
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

// Reads only the largest mipmap, taking its offset from byte 28 and its size from byte 92, the
// first entries of the two tables.
bool decodeBlp(const std::vector<uint8_t>& bytes, Image* out, std::string* error) {
    if (bytes.size() < kBlpHeaderSize || std::memcmp(bytes.data(), "BLP1", 4) != 0)
        return fail(error, "not a BLP1 texture");
    const uint32_t compression = get32(bytes, 4);
    const uint32_t alphaBits = get32(bytes, 8);
    const uint32_t w = get32(bytes, 12);
    const uint32_t h = get32(bytes, 16);
    const uint32_t offset = get32(bytes, 28);
    const uint32_t size = get32(bytes, 92);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels)
        return fail(error, "a texture of " + std::to_string(w) + "x" + std::to_string(h));
    if (alphaBits != 0 && alphaBits != 1 && alphaBits != 4 && alphaBits != 8)
        return fail(error, "alpha of " + std::to_string(alphaBits) + " bits");
    if (uint64_t(offset) + size > bytes.size() || size == 0)
        return fail(error, "the largest mipmap lies outside the file");

    if (compression == kBlpCompressionJpeg) {
        if (bytes.size() < kBlpHeaderSize + 4) return fail(error, "the JPEG header is cut short");
        const uint32_t headerSize = get32(bytes, kBlpHeaderSize);
        if (headerSize > kMaxJpegHeader || kBlpHeaderSize + 4 + uint64_t(headerSize) > bytes.size())
            return fail(error, "the JPEG header lies outside the file");
        // The mipmap is a JPEG stream once the shared header is put in front of it.
        std::vector<uint8_t> stream(bytes.begin() + kBlpHeaderSize + 4,
                                    bytes.begin() + kBlpHeaderSize + 4 + headerSize);
        stream.insert(stream.end(), bytes.begin() + offset, bytes.begin() + offset + size);
        return decodeJpeg(stream.data(), stream.size(), alphaBits != 0, out, error);
    }
    if (compression != kBlpCompressionPalette)
        return fail(error, "unknown BLP1 compression " + std::to_string(compression));
    const size_t pixels = size_t(w) * h;
    const size_t alphaBytes = (pixels * alphaBits + 7) / 8;
    // The palette's 1024 bytes must lie inside the file, and so must the index and alpha planes
    // starting at `offset`. This is measured against the file length, not the stored size.
    if (kBlpHeaderSize + 1024 > bytes.size() ||
        uint64_t(offset) + pixels + alphaBytes > bytes.size())
        return fail(error, "the largest mipmap is cut short");
    const uint8_t* palette = bytes.data() + kBlpHeaderSize;
    const uint8_t* index = bytes.data() + offset;
    const uint8_t* alpha = index + pixels;
    out->width = w;
    out->height = h;
    out->rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Each palette entry is four bytes, of which the first three (blue, green, red) are read.
        // An index byte of at most 255 keeps the read within the 1024 bytes.
        const uint8_t* c = palette + 4 * index[i];
        uint8_t* p = out->rgba.data() + 4 * i;
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
        switch (alphaBits) {
            case 8:
                p[3] = alpha[i];
                break;
            case 4:
                // Two pixels share a byte, with the even one in the low nibble. Multiplying by 17
                // spreads 0..15 over 0..255 (15 * 17 = 255). Pixel 3 is the high nibble of byte 1.
                p[3] = uint8_t(((alpha[i / 2] >> (4 * (i % 2))) & 0x0F) * 17);
                break;
            case 1:
                // Eight pixels share a byte, lowest bit first: pixel 10 is bit 2 of byte 1.
                p[3] = (alpha[i / 8] >> (i % 8)) & 1 ? 255 : 0;
                break;
            default:
                p[3] = 255;
        }
    }
    return true;
}

}  // namespace tools
