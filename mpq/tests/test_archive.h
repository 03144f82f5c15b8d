// Small archives built byte by byte for the reader's tests, with every field reachable so a
// test can bend one of them the way protectors and damage do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpq/block_table.h"
#include "mpq/hash_table.h"
#include "mpq/header.h"

namespace mpq {
namespace test_support {

struct TestMember {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t flags = blockflags::kExists | blockflags::kCompress;
    uint16_t locale = kLocaleNeutral;
};

struct TestArchiveOptions {
    uint16_t sectorShift = 0;  // 512-byte sectors: small members still span several
    uint32_t hashCount = 16;
    uint16_t formatVersion = 0;
    size_t junkBefore = 0;  // bytes before the header (a multiple of 512 to be found)
    bool userData = false;  // put a user-data block at 0 that points at the header
    bool listfile = true;   // add a (listfile) naming every member
};

struct TestArchive {
    std::vector<uint8_t> bytes;
    Header header;
    std::vector<HashEntry> hashEntries;
    std::vector<BlockEntry> blocks;  // in member order; the (listfile) last when added

    // Rewrites the header and tables into `bytes` after a test changed them.
    void rewriteHeader();
    void rewriteTables();
};

TestArchive buildTestArchive(const std::vector<TestMember>& members,
                             const TestArchiveOptions& options = {});

// Deterministic bytes that compress somewhat (repeated words with noise).
std::vector<uint8_t> sampleBytes(size_t size, uint32_t seed);

}  // namespace test_support
}  // namespace mpq
