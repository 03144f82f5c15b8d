#include "mpq/tests/storm_fixture.h"

#include <StormLib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mpq/tests/test_archive.h"

namespace mpq {
namespace test_support {
namespace {

constexpr uint32_t kListAndAttributes = MPQ_CREATE_LISTFILE | MPQ_CREATE_ATTRIBUTES;
constexpr uint32_t kZ = MPQ_COMPRESSION_ZLIB;
constexpr uint32_t kC = MPQ_FILE_COMPRESS;

StormMember text(const std::string& name, size_t size, uint32_t flags, uint32_t compression,
                 uint32_t seed = 1) {
    return {name, size, Content::Text, flags, compression, seed};
}

void putLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> wave(size_t sampleBytes, int channels, uint32_t seed) {
    std::vector<uint8_t> out;
    const uint32_t rate = 22050;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLe(out, uint32_t(36 + sampleBytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2);  // PCM
    putLe(out, uint32_t(channels), 2);
    putLe(out, rate, 4);
    putLe(out, rate * 2 * uint32_t(channels), 4);
    putLe(out, 2 * uint32_t(channels), 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, uint32_t(sampleBytes), 4);
    uint32_t noise = seed;
    for (size_t i = 0; out.size() < 44 + sampleBytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        const double t = double(i / channels) / rate;
        const double tone = std::sin(t * 2 * 3.14159265 * (440 + 110 * (i % channels)));
        const int sample = int(tone * 12000) + int((noise >> 16) % 512) - 256;
        putLe(out, uint32_t(uint16_t(int16_t(sample))), 2);
    }
    out.resize(44 + sampleBytes);
    return out;
}

std::vector<StormArchiveSpec> makeSpecs() {
    const uint32_t enc = MPQ_FILE_ENCRYPTED;
    const uint32_t fix = MPQ_FILE_FIX_KEY;
    std::vector<StormArchiveSpec> specs = {
        {"deflate",
         kListAndAttributes,
         64,
         {text("deflate\\a.txt", 10000, kC, kZ), text("b.txt", 3000, kC, kZ, 2)}},
        {"pkware",
         kListAndAttributes,
         64,
         {text("pkware\\a.txt", 10000, kC, MPQ_COMPRESSION_PKWARE),
          {"pkware\\b.bin", 9000, Content::Binary, kC, MPQ_COMPRESSION_PKWARE, 3}}},
        {"imploded flag",
         kListAndAttributes,
         64,
         {text("implode\\a.txt", 10000, MPQ_FILE_IMPLODE, 0),
          {"implode\\b.bin", 5000, Content::Binary, MPQ_FILE_IMPLODE, 0, 4}}},
        {"huffman and adpcm",
         kListAndAttributes,
         64,
         {{"sound\\mono.wav", 30000, Content::WaveMono, kC, MPQ_WAVE_QUALITY_MEDIUM, 5},
          {"sound\\mono-low.wav", 9000, Content::WaveMono, kC, MPQ_WAVE_QUALITY_LOW, 6},
          {"sound\\stereo.wav", 30000, Content::WaveStereo, kC, MPQ_WAVE_QUALITY_HIGH, 7},
          {"sound\\stereo-medium.wav", 9000, Content::WaveStereo, kC, MPQ_WAVE_QUALITY_MEDIUM, 8}}},
        {"bzip2",
         kListAndAttributes,
         64,
         {text("bzip2\\a.txt", 10000, kC, MPQ_COMPRESSION_BZIP2),
          {"bzip2\\b.bin", 5000, Content::Binary, kC, MPQ_COMPRESSION_BZIP2, 9}}},
        {"encrypted",
         kListAndAttributes,
         64,
         {text("secret\\a.txt", 10000, kC | enc, kZ),
          {"secret\\raw.bin", 9000, Content::Binary, enc, 0, 10}}},
        {"position-adjusted key",
         kListAndAttributes,
         64,
         {text("fixed\\a.txt", 10000, kC | enc | fix, kZ),
          {"fixed\\raw.bin", 9000, Content::Binary, enc | fix, 0, 11},
          text("fixed\\b.txt", 4097, kC | enc | fix, kZ, 12)}},
        {"single unit",
         kListAndAttributes,
         64,
         {text("unit\\a.txt", 10000, kC | MPQ_FILE_SINGLE_UNIT, kZ),
          text("unit\\enc.txt", 10000, kC | MPQ_FILE_SINGLE_UNIT | enc | fix, kZ, 13),
          {"unit\\raw.bin", 3000, Content::Binary, MPQ_FILE_SINGLE_UNIT, 0, 14}}},
        {"sector crc",
         kListAndAttributes,
         64,
         {text("crc\\a.txt", 10000, kC | MPQ_FILE_SECTOR_CRC, kZ),
          text("crc\\enc.txt", 10000, kC | MPQ_FILE_SECTOR_CRC | enc | fix, kZ, 15)}},
        {"no listfile, no attributes",
         0,
         64,
         {text("bare\\a.txt", 10000, kC, kZ), text("bare\\b.txt", 100, kC | enc, kZ, 16)}},
        {"listfile without attributes",
         MPQ_CREATE_LISTFILE,
         64,
         {text("half\\a.txt", 10000, kC, kZ)}},
        {"sizes around a sector",
         kListAndAttributes,
         64,
         {text("size\\zero.txt", 0, kC, kZ),
          text("size\\one.txt", 1, kC, kZ),
          text("size\\sector.txt", 4096, kC, kZ),
          text("size\\sector+1.txt", 4097, kC, kZ),
          {"size\\sector-enc.bin", 4096, Content::Binary, kC | enc | fix, kZ, 17},
          {"size\\one-enc.bin", 1, Content::Binary, enc | fix, 0, 18}}},
        {"gbk name",
         kListAndAttributes,
         64,
         {text("地形\\贴图\\灰谷.blp", 5000, kC | enc | fix, kZ),
          text("界面\\按钮.txt", 100, kC, kZ, 19)}},
    };
    // Protected maps use sectors of up to 16 MiB, so members are a single sector.
    StormArchiveSpec huge{"16 MiB sectors",
                          kListAndAttributes,
                          64,
                          {text("huge\\a.txt", 100000, kC, kZ, 50),
                           text("huge\\enc.txt", 50000, kC | enc | fix, kZ, 51)}};
    huge.sectorSize = 16u << 20;
    specs.push_back(huge);
    // A hash table of 32 slots holding 29 members, the (listfile) and the (attributes).
    StormArchiveSpec full{"hash table nearly full", kListAndAttributes, 30, {}};
    for (uint32_t i = 0; i < 29; ++i) {
        full.members.push_back(
            text("full\\member" + std::to_string(i) + ".txt", 200 + 37 * i, kC, kZ, 20 + i));
    }
    specs.push_back(full);
    return specs;
}

bool writeLocal(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

const std::vector<StormArchiveSpec>& stormArchiveSpecs() {
    static const std::vector<StormArchiveSpec> specs = makeSpecs();
    return specs;
}

std::vector<uint8_t> memberContent(const StormMember& m) {
    switch (m.content) {
        case Content::Text:
            return sampleBytes(m.size, m.seed);
        case Content::Binary: {
            std::vector<uint8_t> out(m.size);
            uint32_t x = m.seed * 747796405u + 2891336453u;
            for (uint8_t& b : out) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = uint8_t(x);
            }
            return out;
        }
        case Content::WaveMono:
            return wave(m.size, 1, m.seed);
        case Content::WaveStereo:
            return wave(m.size, 2, m.seed);
    }
    return {};
}

bool buildStormArchive(const std::string& path, const StormArchiveSpec& spec, std::string* error) {
    std::remove(path.c_str());
    HANDLE mpq = nullptr;
    // The extended call, because the plain one adds a (listfile) whatever its flags say.
    SFILE_CREATE_MPQ create = {};
    create.cbSize = sizeof create;
    create.dwMpqVersion = spec.formatVersion;
    create.dwFileFlags1 = (spec.createFlags & MPQ_CREATE_LISTFILE) ? MPQ_FILE_DEFAULT_INTERNAL : 0;
    const bool attributes = (spec.createFlags & MPQ_CREATE_ATTRIBUTES) != 0;
    create.dwFileFlags2 = attributes ? MPQ_FILE_DEFAULT_INTERNAL : 0;
    create.dwAttrFlags =
        attributes ? MPQ_ATTRIBUTE_CRC32 | MPQ_ATTRIBUTE_FILETIME | MPQ_ATTRIBUTE_MD5 : 0;
    create.dwSectorSize = spec.sectorSize ? spec.sectorSize : 4096;
    create.dwMaxFileCount = spec.maxFiles;
    if (!SFileCreateArchive2(path.c_str(), &create, &mpq)) {
        *error = "SFileCreateArchive2 failed: " + std::to_string(GetLastError());
        return false;
    }
    const std::string local = path + ".member";
    bool ok = true;
    for (const StormMember& m : spec.members) {
        if (!writeLocal(local, memberContent(m))) {
            *error = "cannot write " + local;
            ok = false;
            break;
        }
        const bool added =
            m.lossy() ? SFileAddWave(mpq, local.c_str(), m.name.c_str(), m.flags, m.compression)
                      : SFileAddFileEx(mpq, local.c_str(), m.name.c_str(), m.flags, m.compression,
                                       m.compression);
        if (!added) {
            *error = "adding " + m.name + " failed: " + std::to_string(GetLastError());
            ok = false;
            break;
        }
    }
    std::remove(local.c_str());
    if (!SFileCloseArchive(mpq) && ok) {
        *error = "SFileCloseArchive failed";
        ok = false;
    }
    return ok;
}

bool stormReadMember(const std::string& archivePath, const std::string& name,
                     std::vector<uint8_t>* out) {
    HANDLE mpq = nullptr;
    if (!SFileOpenArchive(archivePath.c_str(), 0, MPQ_OPEN_READ_ONLY, &mpq)) return false;
    HANDLE file = nullptr;
    bool ok = SFileOpenFileEx(mpq, name.c_str(), 0, &file);
    if (ok) {
        const DWORD size = SFileGetFileSize(file, nullptr);
        out->assign(size, 0);
        DWORD got = 0;
        ok = size == SFILE_INVALID_SIZE
                 ? false
                 : (size == 0 || SFileReadFile(file, out->data(), size, &got, nullptr)) &&
                       got == size;
        SFileCloseFile(file);
    }
    SFileCloseArchive(mpq);
    return ok;
}

}  // namespace test_support
}  // namespace mpq
