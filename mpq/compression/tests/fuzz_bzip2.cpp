#include "mpq/compression/methods.h"
#include "mpq/compression/tests/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return mpq::fuzz::run(data, size, size_t(1) << 20, mpq::detail::decompressBzip2);
}
