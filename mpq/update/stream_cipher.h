// The format's stream cipher as a running state, so that a sector can be (de|en)crypted in
// pieces: moving a member streams it through a small buffer however large its sectors are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mpq/crypto.h"

namespace mpq {

class StreamCipher {
  public:
    explicit StreamCipher(uint32_t key) : key_(key) {}

    // `count` whole words in place. The state lives in locals while a call runs: a store
    // through `words` could otherwise alias the members and force a reload per word.
    void decrypt(uint32_t* words, size_t count) {
        const uint32_t* t = cryptTable();
        uint32_t key = key_, seed = seed_;
        for (size_t i = 0; i < count; ++i) {
            seed += t[0x400 + (key & 0xFF)];
            const uint32_t plain = words[i] ^ (key + seed);
            step(key, seed, plain);
            words[i] = plain;
        }
        key_ = key;
        seed_ = seed;
    }
    void encrypt(uint32_t* words, size_t count) {
        const uint32_t* t = cryptTable();
        uint32_t key = key_, seed = seed_;
        for (size_t i = 0; i < count; ++i) {
            seed += t[0x400 + (key & 0xFF)];
            const uint32_t plain = words[i];
            words[i] = plain ^ (key + seed);
            step(key, seed, plain);
        }
        key_ = key;
        seed_ = seed;
    }

    // Decrypts `count` whole words with `from` and encrypts them again with `to`, in place.
    // One pass: the two ciphers' chains are independent, so the processor overlaps them.
    static void rekey(uint32_t* words, size_t count, StreamCipher& from, StreamCipher& to) {
        const uint32_t* t = cryptTable();
        uint32_t fromKey = from.key_, fromSeed = from.seed_;
        uint32_t toKey = to.key_, toSeed = to.seed_;
        for (size_t i = 0; i < count; ++i) {
            fromSeed += t[0x400 + (fromKey & 0xFF)];
            toSeed += t[0x400 + (toKey & 0xFF)];
            const uint32_t plain = words[i] ^ (fromKey + fromSeed);
            words[i] = plain ^ (toKey + toSeed);
            step(fromKey, fromSeed, plain);
            step(toKey, toSeed, plain);
        }
        from.key_ = fromKey;
        from.seed_ = fromSeed;
        to.key_ = toKey;
        to.seed_ = toSeed;
    }

  private:
    static void step(uint32_t& key, uint32_t& seed, uint32_t plain) {
        key = ((~key << 0x15) + 0x11111111) | (key >> 0x0B);
        seed = plain + seed + (seed << 5) + 3;
    }
    uint32_t key_;
    uint32_t seed_ = 0xEEEEEEEE;
};

// Re-keys bytes of one encrypted stream in place: whole words only, as the format encrypts
// them (the caller leaves a stream's last size % 4 bytes alone). Words are little-endian.
inline void rekeyWords(uint8_t* data, size_t words, StreamCipher& from, StreamCipher& to) {
    uint32_t buf[256];
    while (words > 0) {
        size_t n = words < 256 ? words : 256;
        std::memcpy(buf, data, n * 4);
        StreamCipher::rekey(buf, n, from, to);
        std::memcpy(data, buf, n * 4);
        data += n * 4;
        words -= n;
    }
}

}  // namespace mpq
