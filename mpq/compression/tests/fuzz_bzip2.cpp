#include <algorithm>
#include <vector>

#include "mpq/compression/methods.h"
#include "mpq/compression/tests/fuzz_common.h"

// The first byte picks whether the rest is a whole stream or a block body. For a body the
// stream header (its block size digit from the same byte) and the block mark are put in
// front, so the fuzzer works on blocks from the start instead of first having to find a
// 48-bit mark one bit at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    return mpq::fuzz::run(
        data + 1, size - 1, size_t(1) << 18,
        [mode](const uint8_t* in, size_t inSize, uint8_t* out, size_t& outSize) {
            if (!(mode & 1)) return mpq::detail::decompressBzip2(in, inSize, out, outSize);
            const uint8_t head[] = {
                'B', 'Z', 'h', uint8_t('1' + (mode >> 1) % 9), 0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
            std::vector<uint8_t> block(sizeof(head) + inSize);  // exact size, as run() keeps it
            std::copy(head, head + sizeof(head), block.begin());
            std::copy(in, in + inSize, block.begin() + sizeof(head));
            return mpq::detail::decompressBzip2(block.data(), block.size(), out, outSize);
        });
}
