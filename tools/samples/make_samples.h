#pragma once
// Sample data shared by the tests, the benchmark and the program's sample folder:
// a companion archive kelmo.mpq with a member for every distinct source name of
// the replacement list (drawn BLP1 textures with their whole
// mipmap chains, small models of each doodad's kind), and a synthetic patch archive
// War3Patch.mpq with the member kinds a real one has. Both follow from the seed alone.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct SampleOptions {
    uint64_t seed = 1;
    // Members of War3Patch.mpq besides (listfile) and (attributes); at least
    // the 78 targets the list replaces. 0 keeps the small default.
    uint32_t patchMembers = 0;
    // Approximate size of War3Patch.mpq in bytes; 0 keeps the default (about 3 MB).
    uint64_t patchBytes = 0;
};

// One replacement: the member read from kelmo.mpq, the member written into War3Patch.mpq.
struct SampleEntry {
    std::string source;
    std::string target;
};

// The 84 entries of the compiled-in replacement list, in order.
std::vector<SampleEntry> replacementEntries();

// The bytes of a kelmo.mpq placeholder, from its name and the seed.
std::vector<uint8_t> companionMember(const std::string& name, uint64_t seed);

// Writes the companion's members as a theme folder under `dir` (which must exist): one
// file per distinct source name, in its folder levels. What `create` makes kelmo.mpq from.
bool writeSampleTheme(const std::string& dir, uint64_t seed, std::string* error);

// Writes DIR/kelmo.mpq and DIR/War3Patch.mpq (DIR must exist); false with a
// reason when an archive cannot be written.
bool makeSamples(const std::string& dir, const SampleOptions& options, std::string* error);

}  // namespace tools
