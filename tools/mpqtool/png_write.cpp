#include "tools/mpqtool/png_write.h"

#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <vector>

namespace tools {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

bool encode(const Image& image, std::vector<uint8_t>* png, std::string* error) {
    // Rows of RGB, each after its filter byte (0: none).
    std::vector<uint8_t> raw;
    raw.reserve(size_t(image.height) * (1 + size_t(image.width) * 3));
    for (uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const uint8_t* s = image.rgba.data() + 4 * size_t(y) * image.width;
        for (uint32_t x = 0; x < image.width; ++x) raw.insert(raw.end(), s + 4 * x, s + 4 * x + 3);
    }
    uLongf packed = compressBound(uLong(raw.size()));
    std::vector<uint8_t> idat(packed);
    if (compress2(idat.data(), &packed, raw.data(), uLong(raw.size()), 9) != Z_OK) {
        *error = "the picture could not be compressed";
        return false;
    }
    idat.resize(packed);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png->assign(signature, signature + 8);
    std::vector<uint8_t> header;
    put32(header, image.width);
    put32(header, image.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, plain
    chunk(*png, "IHDR", header);
    chunk(*png, "IDAT", idat);
    chunk(*png, "IEND", {});
    return true;
}

// Renames `from` over `to`, which may exist (Windows' rename refuses to replace a file).
// The program's safe replace (toolkit/safe_replace.h) is for Windows and wide paths only;
// this tool builds natively as well, on byte paths.
bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool writePng(const std::string& path, const Image& image, std::string* error) {
    std::vector<uint8_t> png;
    if (!encode(image, &png, error)) return false;
    const std::string temp = path + ".writing";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *error = "cannot write " + temp;
    if (ok && !replaceFile(temp, path)) {
        *error = "cannot rename " + temp + " to " + path;
        ok = false;
    }
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace tools
