/*
 * Builds a table of 0x500 words once, on first use, and shares it between the name hash and the
 * word decryption. hashName walks the name through one 256-word block chosen by kind; decryptWords
 * indexes the fifth block, from 0x400, with the low byte of a key it changes after every word.
 */
#include "backup/archive_crypto.h"

#include <array>

namespace {

// The 0x500 words every archive reader derives from the same seed.
const std::array<uint32_t, 0x500>& cryptTable() {
    // A function-local static is built once, even with several threads calling at the same time.
    static const std::array<uint32_t, 0x500> table = [] {
        std::array<uint32_t, 0x500> words{};
        uint32_t seed = 0x00100001;
        for (uint32_t first = 0; first < 0x100; ++first) {
            // Each pass fills five words 0x100 apart, one in each 256-word block.
            for (uint32_t index = first, i = 0; i < 5; ++i, index += 0x100) {
                seed = (seed * 125 + 3) % 0x2AAAAB;
                const uint32_t high = (seed & 0xFFFF) << 16;
                seed = (seed * 125 + 3) % 0x2AAAAB;
                words[index] = high | (seed & 0xFFFF);
            }
        }
        return words;
    }();
    return table;
}

}  // namespace

uint32_t hashName(const std::string& name, NameHash kind) {
    const auto& table = cryptTable();
    // kind picks the block: kFileKey (3) starts at 0x300.
    const uint32_t offset = static_cast<uint32_t>(kind) << 8;
    uint32_t seed1 = 0x7FED7FED;
    uint32_t seed2 = 0xEEEEEEEE;
    // Iterating as unsigned char keeps bytes above 0x7F at 128 to 255, inside the block.
    for (unsigned char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
        seed1 = table[offset + c] ^ (seed1 + seed2);
        seed2 = c + seed1 + seed2 + (seed2 << 5) + 3;
    }
    return seed1;
}

void decryptWords(uint32_t* words, size_t count, uint32_t key) {
    const auto& table = cryptTable();
    uint32_t seed = 0xEEEEEEEE;
    for (size_t i = 0; i < count; ++i) {
        seed += table[0x400 + (key & 0xFF)];
        const uint32_t plain = words[i] ^ (key + seed);
        // The key changes after each word, so a run must be decrypted in order from its first
        // word.
        key = ((~key << 0x15) + 0x11111111) | (key >> 0x0B);
        seed = plain + seed + (seed << 5) + 3;
        words[i] = plain;
    }
}
