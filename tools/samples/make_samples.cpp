/*
 * Makes sample data from the game's replacement list. replacementEntries pairs each theme source
 * name with the game target it replaces. writeSampleTheme writes one drawn file per distinct
 * source into a folder. makeSamples writes two archives: kelmo.mpq with those sources, and
 * War3Patch.mpq with the targets mixed among many made-up members. Every byte comes from a Random
 * seeded by hashing a name with the caller's seed, so the same seed gives the same output. Archive
 * members are generated one at a time into a scratch file and added through UpdateSession.
 */
#include "tools/samples/make_samples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "contract/outside_libraries.h"
#include "engine/replacement_list.h"
#include "mpq/update/attributes.h"
#include "mpq/update/update_session.h"
#include "toolkit/name_list.h"
#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"
#include "tools/samples/sample_models.h"
#include "tools/samples/theme_folder.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace tools {
namespace {

// Member flags as the archive stores them; kReplace asks the updater to replace
// a member of the same name.
constexpr uint32_t kReplace = mpq::addflags::kReplaceExisting;
constexpr uint32_t kCompress = mpq::addflags::kCompress;
constexpr uint32_t kEncrypt = mpq::addflags::kEncrypted;
constexpr uint32_t kFixKey = mpq::addflags::kFixKey;
constexpr uint32_t kSingleUnit = mpq::addflags::kSingleUnit;
// Opened and deflated as the patch update does: create the archive when missing, keep its
// (listfile).
constexpr uint32_t kOpenCreate = contract::kOpenForUpdate;
constexpr uint32_t kDeflate = contract::kCompressionDeflate;
constexpr int kLevel = contract::kDeflateLevel;

// Defaults for planPatch when the options give zero: 240 members, and 3 << 20 = 3145728 bytes of
// archive.
constexpr uint32_t kDefaultPatchMembers = 240;
constexpr uint64_t kDefaultPatchBytes = 3u << 20;

// splitmix64: tiny, and the same sequence on every compiler and platform,
// which std:: distributions do not promise.
class Random {
  public:
    // The whole state is one 64-bit value advanced by a fixed step on each draw, so equal seeds
    // give equal sequences.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // An n of 0 gives 0 instead of dividing by zero; otherwise the result is the remainder of a
    // 64-bit draw, for example 0..47 for below(48).
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }

  private:
    uint64_t state_;
};

// Folds each byte in with xor, then multiply, starting from a fixed value xored with `salt`, so a
// different salt gives an unrelated value for the same text.
uint64_t hashText(const std::string& text, uint64_t salt) {
    uint64_t h = 0xCBF29CE484222325ull ^ salt;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// Case-sensitive, unlike hasExtension: "x.BLP" does not end with ".blp".
bool endsWith(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Only `text` is lower-cased, so `word` must be given in lower case to match.
bool contains(const std::string& text, const char* word) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.find(word) != std::string::npos;
}

// A drawn pattern, one look per kind of terrain, so a preview of the sample shows what is
// what: soil blotches, grass blades, ice cracks, bricks, cliff strata, a round splat with
// a soft edge, and framed panels for the interface tiles.
std::vector<uint8_t> sampleTexture(const std::string& name, uint64_t seed) {
    enum Kind { Soil, Grass, Ice, Bricks, Cliff, Blight, Splat, Panel };
    // The first matching test wins, so a name holding both "cliff" and "ice" is drawn as Cliff. A
    // name matching none stays Soil with the default browns.
    Kind kind = Soil;
    uint32_t dark = 0x4A3020, light = 0x9A7048;
    if (contains(name, "uitile")) {
        kind = Panel, dark = 0x1C2A3C, light = 0x8CA8C8;
    } else if (contains(name, "splat")) {
        kind = Splat, dark = 0x301808, light = 0x806040;
    } else if (contains(name, "cliff")) {
        kind = Cliff, dark = 0x383838, light = 0x9C9890;
    } else if (contains(name, "brick") || contains(name, "squares")) {
        kind = Bricks, dark = 0x302C2C, light = 0xA09484;
    } else if (contains(name, "ice") || contains(name, "snow")) {
        kind = Ice, dark = 0x6C90B8, light = 0xF4F8FF;
    } else if (contains(name, "blight")) {
        kind = Blight, dark = 0x281830, light = 0x8C6C9C;
    } else if (contains(name, "grass") || contains(name, "leaves") || contains(name, "vines")) {
        kind = Grass, dark = 0x1C3C10, light = 0x78B040;
    }
    // Seeded by the name and the caller's seed, so textures differ from one another but each is
    // the same on every run.
    Random random(hashText(name, seed) ^ 0x74657874ull);
    constexpr uint32_t kSide = 64;
    Image image;
    image.width = image.height = kSide;
    // Every pixel starts opaque; only Splat changes alpha further down.
    image.rgba.assign(kSide * kSide * 4, 255);
    std::vector<uint8_t> shade(kSide * kSide);
    // Each pixel gets a base shade of 96..143, the noise every kind starts from.
    for (uint8_t& v : shade) v = uint8_t(96 + random.below(48));
    auto blob = [&](int cx, int cy, int r, int delta) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    // Coordinates wrap at the 64-pixel edges, so a blob near one side continues on
                    // the opposite side. Adding kSide first keeps offsets down to -64 in range. A
                    // radius of 0 touches only the centre pixel.
                    uint8_t& v = shade[((y + kSide) % kSide) * kSide + (x + kSide) % kSide];
                    v = uint8_t(std::clamp(int(v) + delta, 0, 255));
                }
    };
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t& v = shade[y * kSide + x];
            switch (kind) {
                case Bricks: {
                    // Bricks are 8 rows high and 16 pixels wide, with every other row shifted by
                    // 8. For example, at y = 9 (row 1) and x = 8, (8 + 8) % 16 = 0, so that pixel
                    // is mortar and set to 20.
                    const uint32_t row = y / 8;
                    const uint32_t col = (x + (row % 2) * 8) / 16;
                    if (y % 8 == 0 || (x + (row % 2) * 8) % 16 == 0)
                        v = 20;
                    else
                        v = uint8_t(std::min<uint32_t>(255, v + (col * 37 + row * 11) % 40));
                    break;
                }
                case Cliff:
                    // Halves the noise and adds one of 12 bands, 12 shades apart. The band shifts
                    // by one every 8 pixels across, which slants the strata.
                    v = uint8_t(std::min<uint32_t>(255, v / 2 + ((y + x / 8) % 12) * 12));
                    break;
                case Panel: {
                    const uint32_t edge =
                        std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
                    v = edge < 3 ? 230 : edge < 5 ? 30 : uint8_t(90 + (y * 2) % 40);
                    if ((x == 8 || x == kSide - 9) && (y == 8 || y == kSide - 9)) v = 250;
                    break;
                }
                default:
                    break;
            }
        }
    }
    if (kind == Soil || kind == Blight || kind == Splat)
        for (int i = 0; i < 40; ++i)
            blob(int(random.below(kSide)), int(random.below(kSide)), 2 + int(random.below(6)),
                 int(random.below(60)) - 30);
    if (kind == Grass)
        for (int i = 0; i < 160; ++i) {
            const int x = int(random.below(kSide)), y = int(random.below(kSide));
            // A blade of 5 pixels rising from (x, y), drifting one pixel right after every third
            // pixel.
            for (int j = 0; j < 5; ++j) blob(x + j / 3, y - j, 0, 60);
        }
    if (kind == Ice)
        for (int i = 0; i < 6; ++i) {
            // Each of the 6 cracks walks 30 pixels downward, moving left or right by at most one
            // pixel per step.
            int x = int(random.below(kSide)), y = int(random.below(kSide));
            for (int j = 0; j < 30; ++j) {
                blob(x, y, 0, -90);
                x += int(random.below(3)) - 1;
                y += 1;
            }
        }
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const uint32_t t = shade[i];
        uint8_t* p = image.rgba.data() + 4 * i;
        for (int c = 0; c < 3; ++c) {
            // Channel c takes byte 16 - 8c of each colour, red first. Shade 0 gives `dark`, shade
            // 255 gives `light`, and shades between give a linear mix.
            const uint32_t a = (dark >> (16 - 8 * c)) & 0xFF, b = (light >> (16 - 8 * c)) & 0xFF;
            p[c] = uint8_t((a * (255 - t) + b * t) / 255);
        }
        if (kind == Splat) {
            const int dx = int(i % kSide) - 32, dy = int(i / kSide) - 32;
            const int d = dx * dx + dy * dy;
            // Alpha is full within radius 24 of the centre, zero beyond 31, and falls linearly
            // between. For example, at d = 28 * 28 = 784 it is 255 * (961 - 784) / (961 - 576) =
            // 117.
            p[3] = d < 24 * 24   ? 255
                   : d > 31 * 31 ? 0
                                 : uint8_t(255 * (31 * 31 - d) / (31 * 31 - 24 * 24));
        }
    }
    std::vector<uint32_t> palette;
    // Entry t holds the same blend the pixels use for shade t, so every colour in the image has an
    // exact palette entry.
    for (uint32_t t = 0; t < 256; ++t) {
        uint32_t c = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = (dark >> (16 - 8 * k)) & 0xFF, b = (light >> (16 - 8 * k)) & 0xFF;
            c |= ((a * (255 - t) + b * t) / 255) << (16 - 8 * k);
        }
        palette.push_back(c);
    }
    // Splat is the only kind written with alpha.
    return writePalettedBlp(image, palette, kind == Splat);
}

// Bytes that look and compress roughly like game data: a format tag, the
// name, then runs of a small alphabet broken by noise.
std::vector<uint8_t> memberBytes(const std::string& name, uint64_t seed, const char* salt,
                                 uint32_t size) {
    // Only the salt "kelmo" gets drawn textures and built models for .blp and .mdx names, and
    // those ignore `size`. Other names and salts fall through to filler bytes.
    if (!std::strcmp(salt, "kelmo")) {
        if (endsWith(name, ".blp")) return sampleTexture(name, seed);
        if (endsWith(name, ".mdx")) return writeModel(sampleModel(name));
    }
    Random random(hashText(name, seed) ^ hashText(salt, 0));
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    // Filler layout: a four-byte tag, the name and a zero byte, then a series of steps until
    // `size` is reached. The low bit of each draw picks the step: either a run of 1 to 24 bytes
    // from an 8-byte alphabet, or 6 raw bytes of the draw.
    const char* tag = endsWith(name, ".mdx") ? "MDLX" : endsWith(name, ".blp") ? "BLP1" : "DATA";
    bytes.insert(bytes.end(), tag, tag + 4);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    uint8_t alphabet[8];
    for (uint8_t& a : alphabet) a = static_cast<uint8_t>(random.next());
    while (bytes.size() < size) {
        uint64_t r = random.next();
        if (r & 1) {
            size_t run = 1 + (r >> 8) % 24;
            // Bits from 16 + i % 16 upward of the draw, masked to 3 bits, pick the alphabet byte
            // for the i-th position of the run.
            for (size_t i = 0; i < run; ++i) bytes.push_back(alphabet[(r >> (16 + i % 16)) & 7]);
        } else {
            for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<uint8_t>(r >> (8 + 8 * i)));
        }
    }
    // The last step can overshoot `size` by up to 23 bytes, and a `size` shorter than the header
    // cuts into the tag and name. resize trims both cases to exactly `size`.
    bytes.resize(size);
    return bytes;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + path;
        return false;
    }
    // An empty vector is only opened and closed, since its data() may be null. A failing fclose
    // also counts as a write failure, because buffered bytes reach the file only then.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

// A member to write; its bytes are made only when it is written, so a large
// sample never sits in memory whole.
struct PlannedMember {
    std::string name;
    // The salt passed to memberBytes: "kelmo" for theme sources, "patch" for patch members.
    const char* salt;
    uint32_t size;
    // Add flags for the updater; writeArchive adds kReplace when the member is written.
    uint32_t flags;
};

// Makes the same draw as companionMember, so the size planned here is the size that function picks
// for the same name and seed.
uint32_t companionSize(const std::string& name, uint64_t seed) {
    Random random(hashText(name, seed));
    return endsWith(name, ".mdx") ? 4096 + random.below(60000) : 1024 + random.below(40000);
}

// Writes a new archive at `path` holding `members` in order, through our
// updater. With `attributes` the archive gets an (attributes) member first, so
// the updater keeps checksums and times of every later member in it.
bool writeArchive(const std::string& path, const std::string& scratch,
                  const std::vector<PlannedMember>& members, uint64_t seed, bool attributes,
                  std::string* error) {
    // Any old archive is deleted first, so the sessions below create a new one.
    std::remove(path.c_str());
    if (attributes) {
        std::unique_ptr<mpq::UpdateSession> first =
            mpq::UpdateSession::open(path, kOpenCreate, error);
        if (!first) return false;
        mpq::AttributesTable table;
        // An (attributes) table with one entry is added and closed in a session of its own, before
        // any other member.
        table.resize(1);
        if (!first->addBytes(table.serialize(), "(attributes)", kCompress, kDeflate, kLevel,
                             error) ||
            !first->close(error)) {
            return false;
        }
    }
    std::unique_ptr<mpq::UpdateSession> session =
        mpq::UpdateSession::open(path, kOpenCreate, error);
    if (!session) return false;
    for (const PlannedMember& m : members) {
        // Every member's bytes go through the same scratch file, overwritten each time, so only
        // one member is in memory at once.
        if (!writeFile(scratch, memberBytes(m.name, seed, m.salt, m.size), error)) return false;
        // Deflate is used only for members flagged kCompress; the others are stored with
        // compression 0.
        uint32_t compression = (m.flags & kCompress) ? kDeflate : 0;
        if (!session->addFile(scratch, m.name, m.flags | kReplace, compression, kLevel, error)) {
            *error = m.name + ": " + *error;
            std::remove(scratch.c_str());
            return false;
        }
    }
    std::remove(scratch.c_str());
    return session->close(error);
}

// The kinds of member a patch archive holds, in the proportions we cycle through.
const uint32_t kPatchKinds[] = {
    kCompress,                       // most members: deflated sectors
    kCompress | kEncrypt,            // encrypted with the name's key
    kCompress,                       //
    kCompress | kEncrypt | kFixKey,  // key adjusted by position: moves on compaction
    kCompress | kSingleUnit,         // one compressed unit instead of sectors
    0,                               // stored as is
    kCompress | kEncrypt | kFixKey,  //
    kEncrypt | kFixKey,              // stored, position-keyed
    kCompress | kSingleUnit | kEncrypt,
};

const char* const kFolders[] = {"Units\\Human\\Footman",
                                "Units\\Orc\\Grunt",
                                "Units\\Undead\\Ghoul",
                                "Units\\NightElf\\Archer",
                                "Abilities\\Spells\\Human",
                                "Abilities\\Weapons",
                                "Textures",
                                "UI\\Widgets\\Console",
                                "Doodads\\Cinematic",
                                "ReplaceableTextures\\CommandButtons",
                                "Sound\\Units",
                                "Splats"};
// ".mdx" and ".blp" each appear twice, so each is picked twice as often as ".wav", ".txt" or
// ".slk".
const char* const kExtensions[] = {".mdx", ".blp", ".blp", ".mdx", ".wav", ".txt", ".slk"};

std::vector<PlannedMember> planPatch(const std::vector<SampleEntry>& entries,
                                     const SampleOptions& options) {
    uint64_t seed = options.seed;
    std::vector<std::string> targets;
    // Only the first 78 replacement targets become patch members; entries beyond 78 are left out.
    for (size_t i = 0; i < entries.size() && i < 78; ++i) targets.push_back(entries[i].target);
    uint32_t count = options.patchMembers ? options.patchMembers : kDefaultPatchMembers;
    // `count` never drops below the number of kept targets, so all of them fit.
    count = std::max<uint32_t>(count, static_cast<uint32_t>(targets.size()));
    // The members' data deflates to about 68% (measured on this generator), so
    // this many raw bytes give an archive of about the size asked for.
    uint64_t total = (options.patchBytes ? options.patchBytes : kDefaultPatchBytes) * 100 / 68;

    Random random(seed ^ 0x7061746368ull);
    std::vector<std::string> names = targets;
    std::vector<std::string> absent;
    for (size_t i = 78; i < entries.size(); ++i) absent.push_back(entries[i].target);
    // Made-up names carry the counter n, so they never repeat among themselves, for example
    // Textures\sample5.blp.
    for (uint32_t n = 0; names.size() < count; ++n) {
        std::string name = std::string(kFolders[random.below(std::size(kFolders))]) + "\\" +
                           "sample" + std::to_string(n) +
                           kExtensions[random.below(std::size(kExtensions))];
        names.push_back(name);
    }
    // Spread the replaced members through the archive instead of bunching them.
    for (size_t i = names.size() - 1; i > 0; --i) {
        // A Fisher-Yates shuffle driven by the seeded Random, so the order is the same for the
        // same seed.
        std::swap(names[i], names[random.below(static_cast<uint32_t>(i + 1))]);
    }

    // A few large members hold about a third of the bytes, as models and
    // music do in a real patch; the rest share the remainder.
    const size_t large = std::max<size_t>(2, names.size() / 800);
    // With the defaults, 240 names give large = 2 and stride = 120, so the large members sit at
    // positions 60 and 180.
    const size_t stride = names.size() / large;
    // With the default 3 MiB, total = 3145728 * 100 / 68 = 4626070. Each large member gets 4626070
    // / 3 / 2 = 771011 bytes, and the rest share a mean of (4626070 - 1542022) / 238 = 12958.
    const uint64_t largeBytes = total / 3 / large;
    const uint64_t meanBytes = (total - largeBytes * large) / (names.size() - large);

    std::vector<PlannedMember> plan;
    plan.reserve(names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        // Only the middle position of each of the first `large` strides is large. This gives
        // exactly `large` large members even when stride does not divide the count.
        bool isLarge = i % stride == stride / 2 && i / stride < large;
        // A small member gets meanBytes / 4 plus up to 1.5 * meanBytes, averaging about meanBytes.
        // For a mean of 12958 that is 3239 to 22676 bytes.
        uint64_t size =
            isLarge ? largeBytes : meanBytes / 4 + random.next() % (meanBytes * 3 / 2 + 1);
        size = std::max<uint64_t>(size, 64);
        uint32_t flags = kPatchKinds[random.below(std::size(kPatchKinds))];
        // A single unit is meant for small members.
        if ((flags & kSingleUnit) && size > 64 * 1024) flags &= ~kSingleUnit;
        // The "patch" salt keeps these bytes as filler even for .blp and .mdx names.
        plan.push_back({names[i], "patch", uint32_t(size), flags});
    }
    return plan;
}

}  // namespace

std::vector<SampleEntry> replacementEntries() {
    NameList sources;
    NameList targets;
    buildReplacementList(replacementListText(), sources, targets);
    std::vector<SampleEntry> entries;
    // NameList entries are numbered from 1 to count(), and entry i of sources pairs with entry i
    // of targets. A source that appears in several pairs is kept each time.
    for (int32_t i = 1; i <= sources.count(); ++i) {
        entries.push_back({sources.entry(i), targets.entry(i)});
    }
    return entries;
}

std::vector<uint8_t> companionMember(const std::string& name, uint64_t seed) {
    Random random(hashText(name, seed));
    uint32_t size =
        endsWith(name, ".mdx") ? 4096 + random.below(60000) : 1024 + random.below(40000);
    // The size matches what companionSize gives. For .blp and .mdx names it is ignored, because
    // memberBytes draws those.
    return memberBytes(name, seed, "kelmo", size);
}

bool writeSampleTheme(const std::string& dir, uint64_t seed, std::string* error) {
    std::vector<std::string> written;
    for (const SampleEntry& e : replacementEntries()) {
        // A source shared by several entries is written only once.
        if (std::find(written.begin(), written.end(), e.source) != written.end()) continue;
        written.push_back(e.source);
        std::string path = dir;
        // Each backslash-separated part but the last becomes a folder, joined with joinLocal. For
        // example, "UI\Console\x.blp" creates UI, then UI/Console, then writes x.blp in it. mkdir
        // results are ignored, so folders that already exist pass.
        for (size_t start = 0;;) {
            const size_t end = e.source.find('\\', start);
            path = joinLocal(path, e.source.substr(start, end - start));
            if (end == std::string::npos) break;
#ifdef _WIN32
            _mkdir(path.c_str());
#else
            mkdir(path.c_str(), 0777);
#endif
            start = end + 1;
        }
        if (!writeFile(path, companionMember(e.source, seed), error)) return false;
    }
    return true;
}

bool makeSamples(const std::string& dir, const SampleOptions& options, std::string* error) {
    std::vector<SampleEntry> entries = replacementEntries();
    // One scratch file inside `dir` serves both archives; writeArchive removes it once all its
    // members are added.
    const std::string scratch = joinLocal(dir, "make-samples.tmp");

    std::vector<PlannedMember> companion;
    for (const SampleEntry& e : entries) {
        bool seen = std::any_of(companion.begin(), companion.end(),
                                [&](const PlannedMember& m) { return m.name == e.source; });
        if (seen) continue;
        // Every member is deflated, and every third distinct source, starting with the first, is
        // also encrypted.
        companion.push_back({e.source, "kelmo", companionSize(e.source, options.seed),
                             kCompress | (companion.size() % 3 == 0 ? kEncrypt : 0)});
    }
    // kelmo.mpq gets no (attributes). War3Patch.mpq is written only after kelmo.mpq succeeds, and
    // it does get one.
    if (!writeArchive(joinLocal(dir, "kelmo.mpq"), scratch, companion, options.seed, false, error))
        return false;
    return writeArchive(joinLocal(dir, "War3Patch.mpq"), scratch, planPatch(entries, options),
                        options.seed, true, error);
}

}  // namespace tools
