// The adaptive Huffman coder of wave sectors. Decompression is declared with the other
// single-method codecs in methods.h; the encoder is here for writers and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpq::detail {

// Number of starting weight tables a stream may name in its first byte.
constexpr unsigned kHuffmanTables = 9;

// Writes the Huffman stream of `in` started from weight table `table` (0..8) into `out`
// (cleared first): no method byte, just what decompressHuffman reads. Table 0 adapts to the
// data as it goes; the others keep their weights and suit data close to their profile.
// False for a table that does not exist or an input of more than 1 GiB.
bool compressHuffman(const uint8_t* in, size_t inSize, unsigned table, std::vector<uint8_t>& out);

}  // namespace mpq::detail
