// The JPEG-coded kind of BLP1 through libjpeg: the texture's four channels are stored as
// they are (no colour transform), blue, green, red, alpha.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/blp/blp_jpeg.h"

namespace tools {
namespace {

// Larger pictures are not game textures; the bound keeps a hostile stream from asking for
// gigabytes.
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 16u << 20;

bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo) {
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    e->manager.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void quiet(j_common_ptr) {}

}  // namespace

// Plain C data only between setjmp and longjmp: nothing with a destructor is skipped.
bool decodeJpegStream(const uint8_t* data, size_t size, bool alpha, Image* out,
                      std::string* error) {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = onJpegError;
    jerr.manager.output_message = quiet;
    jerr.message[0] = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPEG data: ") + jerr.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const int components = cinfo.num_components;
    if (components != 4 && components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return fail(error, "JPEG data of " + std::to_string(components) + " channels");
    }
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
    uint8_t* line = static_cast<uint8_t*>((*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, w * unsigned(components), 1)[0]);
    while (cinfo.output_scanline < h) {
        uint8_t* y = row + size_t(cinfo.output_scanline) * w * 4;
        jpeg_read_scanlines(&cinfo, &line, 1);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = line + x * unsigned(components);
            y[4 * x] = p[2];
            y[4 * x + 1] = p[1];
            y[4 * x + 2] = p[0];
            y[4 * x + 3] = components == 4 && alpha ? p[3] : 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    // libjpeg goes on past damaged data with a warning and grey pixels; a texture that
    // decodes only in part is a damaged texture.
    if (jerr.manager.num_warnings > 0) {
        jerr.manager.format_message(reinterpret_cast<j_common_ptr>(&cinfo), jerr.message);
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPEG data: ") + jerr.message;
        return false;
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool jpegDecodingAvailable() { return true; }

}  // namespace tools
