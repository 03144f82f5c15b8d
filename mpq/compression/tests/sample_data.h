// Deterministic inputs for the compression tests: text, binary with repeats, and 16-bit
// wave samples, each from a seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mpq::test_support {

constexpr double kPi = 3.14159265358979323846;

inline uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline std::vector<uint8_t> text(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"terrain", "doodad", "texture", "Units\\",   "war3", "mpq",
                                         "\r\n",    " ",      "0123",    "Lordaeron", ";"};
    std::vector<uint8_t> out;
    while (out.size() < size) {
        std::string w = kWords[nextRandom(seed) % (sizeof(kWords) / sizeof(kWords[0]))];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// Random bytes with copies of earlier runs, so LZ coders find matches near and far.
inline std::vector<uint8_t> binary(size_t size, uint32_t seed) {
    std::vector<uint8_t> out;
    while (out.size() < size) {
        uint32_t r = nextRandom(seed);
        if (out.size() > 16 && r % 6 == 0) {
            size_t dist = 1 + nextRandom(seed) % std::min<size_t>(out.size(), 5000);
            size_t len = 2 + nextRandom(seed) % (r % 12 == 0 ? 300 : 12);
            for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        } else {
            out.push_back(static_cast<uint8_t>(r % 97));
        }
    }
    out.resize(size);
    return out;
}

// Little-endian 16-bit samples: a few tones with noise, channels interleaved.
inline std::vector<uint8_t> wave(size_t samplesPerChannel, unsigned channels, uint32_t seed) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samplesPerChannel; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            double t = double(i) / 22050.0;
            double v = 9000.0 * std::sin(2 * kPi * (440.0 + 110.0 * c) * t) +
                       5000.0 * std::sin(2 * kPi * 97.0 * t) +
                       double(int(nextRandom(seed) % 2001) - 1000);
            if (i % 5000 < 40) v *= 3.5;  // loud bursts reach the clamps
            int s = int(std::lround(v));
            s = s > 32767 ? 32767 : (s < -32768 ? -32768 : s);
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return out;
}

}  // namespace mpq::test_support
