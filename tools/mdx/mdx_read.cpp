// The model reader. The game trusts the counts and sizes it finds, so every one of them is
// checked here before it is used: a count that runs past its chunk is where a game loading
// the model reads garbage and falls over.
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <set>

#include "tools/mdx/mdx.h"

namespace tools {
namespace {

// Byte sizes of each fixed record, built from the fields the reader takes. VERS holds one u32, and
// MODL holds an 80-byte name, a 260-byte field it skips, a 28-byte extent and the blend time.
constexpr size_t kVersSize = 4;
constexpr size_t kModlSize = 80 + 260 + 28 + 4;
// The sequence record is 132 bytes: name 80, start and end 8, move speed, flags, rarity and the
// skipped sync point at 4 each, and an extent of 28.
constexpr size_t kSequenceSize = 80 + 8 + 4 + 4 + 4 + 4 + 28;
// A texture record is the replaceable id, a 260-byte path and the flags, 268 bytes in all.
constexpr size_t kTextureSize = 4 + 260 + 4;
constexpr size_t kPivotSize = 12;
// The node part is 96 bytes, and its own byte count is among them. readNode refuses a smaller
// count, so the name, id, parent and flags always lie inside the node.
constexpr size_t kNodeSize = 4 + 80 + 4 + 4 + 4;  // the node part of every node record
// The smallest layer is its own count plus six u32 fields, so a layer of exactly 28 bytes has no
// tracks.
constexpr size_t kLayerSize = 28;
// The record's count plus alpha, flags, three colour floats and the geoset id come to 4 + 4 + 4 +
// 12 + 4 = 28.
constexpr size_t kGeosetAnimationSize = 28;
constexpr uint32_t kTriangles = 4;

// Bytes of one key of an animated track, by its tag, without tangents.
size_t trackValueBytes(const char* tag) {
    // The lookup compares the first four bytes of the tag against each entry in turn.
    static const struct {
        const char* tag;
        size_t bytes;
    } kinds[] = {{"KGTR", 12}, {"KGRT", 16}, {"KGSC", 12}, {"KMTF", 4},  {"KMTA", 4},  {"KGAO", 4},
                 {"KGAC", 12}, {"KATV", 4},  {"KTAT", 12}, {"KTAR", 16}, {"KTAS", 12}, {"KLAS", 4},
                 {"KLAE", 4},  {"KLAC", 12}, {"KLAI", 4},  {"KLBI", 4},  {"KLBC", 12}, {"KLAV", 4},
                 {"KP2S", 4},  {"KP2R", 4},  {"KP2L", 4},  {"KP2G", 4},  {"KP2E", 4},  {"KP2N", 4},
                 {"KP2W", 4},  {"KP2V", 4},  {"KPEE", 4},  {"KPEG", 4},  {"KPLN", 4},  {"KPLT", 4},
                 {"KPEL", 4},  {"KPES", 4},  {"KPEV", 4},  {"KRHA", 4},  {"KRHB", 4},  {"KRAL", 4},
                 {"KRCO", 12}, {"KRTX", 4},  {"KRVS", 4},  {"KCTR", 12}, {"KTTR", 12}, {"KCRL", 4}};
    for (const auto& k : kinds)
        if (std::memcmp(k.tag, tag, 4) == 0) return k.bytes;
    // Zero means the tag is not listed, and skipTracks treats that as an unknown block and stops.
    return 0;
}

// Renders a four-byte tag for messages and for the chunk-name comparisons in Reader::read. Any
// byte outside the printable range 0x20 to 0x7E becomes '?', whether char is signed or not.
std::string tagText(const uint8_t* p) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const char c = char(p[i]);
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out;
}

// A window on the bytes that refuses to read past its end. A failed read leaves it failed,
// so a record's fields can be read one after another and checked once.
class Cursor {
  public:
    // The cursor does not own the bytes, so they must outlive it and every sub-window cut from it.
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_ - at_; }
    size_t at() const { return at_; }
    bool ok() const { return ok_; }
    // Takes n bytes and, if asked, points p at them. Once a take fails, every later take fails
    // too, and the position stays where the failure happened.
    bool take(size_t n, const uint8_t** p = nullptr) {
        if (!ok_ || n > left()) {
            ok_ = false;
            return false;
        }
        if (p) *p = data_ + at_;
        at_ += n;
        return true;
    }
    // Reads a little-endian u32. After a failed read it returns 0, so callers must check ok() or
    // the bounds before trusting the value.
    uint32_t u32() {
        const uint8_t* p = nullptr;
        if (!take(4, &p)) return 0;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Reinterprets the four bytes read by u32() as a float, so a failed read yields 0.0.
    float f32() {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The field is always n bytes long, but the string stops at its first NUL. An 80-byte name
    // with no NUL keeps all 80 bytes.
    std::string text(size_t n) {
        const uint8_t* p = nullptr;
        if (!take(n, &p)) return "";
        return std::string(reinterpret_cast<const char*>(p),
                           strnlen(reinterpret_cast<const char*>(p), n));
    }
    // Only looks at the next four bytes and does not consume them, so callers skip the tag
    // themselves with u32().
    bool tagIs(const char* tag) const {
        return ok_ && left() >= 4 && std::memcmp(data_ + at_, tag, 4) == 0;
    }
    // A sub-window of the next n bytes, which this cursor steps over.
    Cursor sub(size_t n) {
        const uint8_t* p = nullptr;
        // When the take fails, this cursor is already marked failed and the caller gets an empty
        // window whose first read also fails.
        if (!take(n, &p)) return Cursor(data_, 0);
        return Cursor(p, n);
    }
    std::array<float, 3> vec3() { return {f32(), f32(), f32()}; }
    // Reads the radius followed by the minimum and maximum points, which is seven floats or 28
    // bytes.
    Extent extent() {
        Extent e;
        e.radius = f32();
        e.min = vec3();
        e.max = vec3();
        return e;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    // Position from the start of this window, not from the start of the file.
    size_t at_ = 0;
    // Sticky failure flag, cleared only by making a new cursor.
    bool ok_ = true;
};

// Fills the model and appends findings in one pass over the chunks. References between chunks are
// only checked once every chunk has been read.
class Reader {
  public:
    Reader(Model* model, std::vector<std::string>* findings) : m_(*model), f_(*findings) {}

    void read(const std::vector<uint8_t>& bytes) {
        if (bytes.size() < 4 || std::memcmp(bytes.data(), "MDLX", 4) != 0) {
            f_.push_back("not a model: it does not start with MDLX");
            return;
        }
        // The file cursor starts after the four magic bytes, so its offsets are four less than
        // file offsets.
        Cursor file(bytes.data() + 4, bytes.size() - 4);
        bool version = false, model = false;
        // Each pass reads one chunk header and hands a window of exactly that chunk's bytes to its
        // handler.
        while (file.left() > 0) {
            // This is the chunk's offset in the whole file. For example, the first chunk sits at
            // byte 4, just after the magic.
            const size_t at = file.at() + 4;
            const uint8_t* tag = nullptr;
            // A chunk header needs eight bytes, four for the tag and four for the size. A shorter
            // tail cannot start another chunk.
            if (file.left() < 8) {
                f_.push_back(std::to_string(file.left()) + " stray bytes after the last chunk");
                return;
            }
            file.take(4, &tag);
            const uint32_t size = file.u32();
            const std::string name = tagText(tag);
            // After this check, sub(size) below cannot fail, and a chunk that overruns the file
            // ends the read.
            if (size > file.left()) {
                f_.push_back("chunk " + name + " at byte " + std::to_string(at) + " claims " +
                             std::to_string(size) + " bytes, " + std::to_string(file.left()) +
                             " are left in the file");
                return;
            }
            // The file cursor steps over the whole chunk however much of it the handler reads, so
            // the next header is always found at the chunk's end.
            Cursor chunk = file.sub(size);
            if (name == "VERS") {
                version = true;
                // Any handler that returns false ends the whole read at once. In that case the
                // missing-chunk and reference checks after the loop do not run.
                if (!fixedSize(name, chunk, kVersSize)) return;
                m_.version = chunk.u32();
                if (m_.version != kMdxVersion)
                    f_.push_back("version " + std::to_string(m_.version) + ", not " +
                                 std::to_string(kMdxVersion));
            } else if (name == "MODL") {
                model = true;
                if (!fixedSize(name, chunk, kModlSize)) return;
                m_.name = chunk.text(80);
                // The 260-byte field after the name is read and dropped.
                chunk.text(260);
                m_.extent = chunk.extent();
                m_.blendTime = chunk.u32();
                checkExtent(m_.extent, "the model's extent");
            } else if (name == "SEQS") {
                // With the chunk a whole number of records, none of the fixed reads in
                // readSequence can fail.
                if (!evenRecords(name, chunk, kSequenceSize)) return;
                while (chunk.left()) readSequence(chunk);
            } else if (name == "GLBS") {
                if (!evenRecords(name, chunk, 4)) return;
                while (chunk.left()) m_.globalSequences.push_back(chunk.u32());
            } else if (name == "TEXS") {
                if (!evenRecords(name, chunk, kTextureSize)) return;
                while (chunk.left()) {
                    Texture t;
                    t.replaceableId = chunk.u32();
                    t.path = chunk.text(260);
                    t.flags = chunk.u32();
                    m_.textures.push_back(t);
                }
            } else if (name == "PIVT") {
                if (!evenRecords(name, chunk, kPivotSize)) return;
                while (chunk.left()) m_.pivots.push_back(chunk.vec3());
            } else if (name == "MTLS") {
                // The 12 bytes are the material's own count plus the priority plane and flags,
                // which readMaterial reads before it looks for LAYS.
                if (!records(name, chunk, 12, &Reader::readMaterial)) return;
            } else if (name == "GEOS") {
                // A geoset only has to hold its count here. readGeoset checks every block inside
                // it on its own.
                if (!records(name, chunk, 4, &Reader::readGeoset)) return;
            } else if (name == "GEOA") {
                if (!records(name, chunk, kGeosetAnimationSize, &Reader::readGeosetAnimation))
                    return;
            } else if (name == "BONE" || name == "HELP" || name == "EVTS" || name == "CLID") {
                if (!nodeList(name, chunk)) return;
            } else if (name == "LITE" || name == "ATCH" || name == "PREM" || name == "PRE2" ||
                       name == "RIBB") {
                // Each record starts with its own count and then a complete node, so the least
                // size is that count plus the node part.
                if (!records(name, chunk, 4 + kNodeSize, &Reader::readWrappedNode)) return;
            } else if (name == "TXAN" || name == "CAMS") {
                // These records are only checked for their framing, and their contents are stepped
                // over unread.
                if (!records(name, chunk, 4, nullptr)) return;
            } else {
                // The game steps over chunks it does not know; tools store their own data so.
                m_.unknownChunks.push_back(name);
            }
        }
        // These two checks run only when every chunk was read to the end.
        if (!version) f_.push_back("no VERS chunk: the game cannot tell the model's version");
        if (!model) f_.push_back("no MODL chunk");
        // Runs last because a reference may point into a chunk that comes later in the file.
        checkReferences();
    }

  private:
    // The chunk must be exactly the given size. A smaller or larger one is reported, and the read
    // stops.
    bool fixedSize(const std::string& name, const Cursor& chunk, size_t size) {
        if (chunk.left() == size) return true;
        f_.push_back("chunk " + name + " is " + std::to_string(chunk.left()) + " bytes, not " +
                     std::to_string(size));
        return false;
    }

    // Only checks that the chunk divides evenly. An empty chunk passes and holds no records.
    bool evenRecords(const std::string& name, const Cursor& chunk, size_t record) {
        if (chunk.left() % record == 0) return true;
        f_.push_back("chunk " + name + " of " + std::to_string(chunk.left()) +
                     " bytes is no whole number of " + std::to_string(record) + "-byte records");
        return false;
    }

    // A list whose records start with their own byte count, which counts itself.
    bool records(const std::string& name, Cursor& chunk, size_t least,
                 bool (Reader::*readOne)(Cursor&, const std::string&)) {
        // Records are numbered from 0 in messages, counting from the start of the chunk.
        size_t index = 0;
        while (chunk.left()) {
            const std::string what = name + " record " + std::to_string(index++);
            if (chunk.left() < 4) {
                f_.push_back(what + ": " + std::to_string(chunk.left()) +
                             " stray bytes at the end of the chunk");
                return false;
            }
            // The copy reads the count without moving chunk, because the count is part of the size
            // it gives. A record whose count is 20 covers that count and 16 more bytes. peek
            // cannot fail, since four bytes are known to be left.
            Cursor peek = chunk;
            const uint32_t size = peek.u32();
            // A count below the fixed part would leave the handler's fixed reads outside the
            // record. A count above what is left would run into the next record.
            if (size < least || size > chunk.left()) {
                f_.push_back(what + " claims " + std::to_string(size) + " bytes, " +
                             (size < least
                                  ? "less than its fixed part of " + std::to_string(least)
                                  : std::to_string(chunk.left()) + " are left in the chunk"));
                return false;
            }
            Cursor record = chunk.sub(size);
            // Steps over the record's own count, so the handler starts at its first field.
            record.u32();
            // A null handler means the record is only framed and then stepped over.
            if (readOne && !(this->*readOne)(record, what)) return false;
        }
        return true;
    }

    // Returns true, after reporting, when any read on c went past its end.
    bool cutShort(const Cursor& c, const std::string& what) {
        if (c.ok()) return false;
        f_.push_back(what + " runs past its own end");
        return true;
    }

    // Called only on whole 132-byte records, so every read here succeeds.
    void readSequence(Cursor& c) {
        Sequence s;
        s.name = c.text(80);
        s.start = c.u32();
        s.end = c.u32();
        s.moveSpeed = c.f32();
        s.flags = c.u32();
        s.rarity = c.f32();
        // Four bytes between the rarity and the extent are read and dropped.
        c.u32();  // sync point
        s.extent = c.extent();
        const std::string what = "sequence \"" + s.name + "\"";
        // An end equal to the start is also reported: a sequence running from 100 to 100 has no
        // length.
        if (s.end <= s.start)
            f_.push_back(what + " runs from " + std::to_string(s.start) + " to " +
                         std::to_string(s.end) + ": no length");
        checkExtent(s.extent, what + "'s extent");
        m_.sequences.push_back(s);
    }

    // Steps over the animated tracks that end a record, checking each lies inside it.
    bool skipTracks(Cursor& c, const std::string& what) {
        // Tracks fill the rest of the window, so the loop ends exactly at its end or at the first
        // fault.
        while (c.left()) {
            const uint8_t* tag = nullptr;
            // With one to three bytes left the tag cannot be taken. The cursor fails, and cutShort
            // reports it below.
            if (!c.take(4, &tag)) break;
            const size_t value = trackValueBytes(reinterpret_cast<const char*>(tag));
            if (!value) {
                f_.push_back(what + ": unknown block " + tagText(tag));
                return false;
            }
            const uint32_t keys = c.u32();
            const uint32_t interpolation = c.u32();
            c.u32();  // global sequence
            // Each key is 4 bytes plus the value, and three values are stored when interpolation
            // is above 1. For example, a 16-byte value with interpolation 2 makes each key 4 + 48
            // = 52 bytes, so 10 keys need 520. The 64-bit product keeps a large key count from
            // wrapping.
            const uint64_t key = 4 + uint64_t(value) * (interpolation > 1 ? 3 : 1);
            // Interpolation above 3 is refused outright.
            if (interpolation > 3 || uint64_t(keys) * key > c.left()) {
                f_.push_back(what + ": track " + tagText(tag) + " of " + std::to_string(keys) +
                             " keys runs past the record");
                return false;
            }
            // The bounds check above guarantees this take succeeds.
            c.take(size_t(keys * key));
        }
        // Catches a failure in the key count, interpolation or global-sequence reads that the
        // bounds check would not show.
        return !cutShort(c, what);
    }

    // Reads the material fields, then LAYS with its layer count, then each layer. Each layer is
    // cut to its own window so that its tracks cannot reach into the next layer.
    bool readMaterial(Cursor& c, const std::string& what) {
        Material m;
        m.priorityPlane = int32_t(c.u32());
        m.flags = c.u32();
        // The tag is checked without consuming it, and u32() below steps over it.
        if (!c.tagIs("LAYS")) {
            f_.push_back(what + ": no LAYS block");
            return false;
        }
        c.u32();
        const uint32_t layers = c.u32();
        for (uint32_t i = 0; i < layers; ++i) {
            const std::string layer = what + " layer " + std::to_string(i);
            const uint32_t size = c.u32();
            // A failed count read shows up as 0 and must not be taken as a size. Requiring at
            // least kLayerSize also keeps size - 4 from wrapping around.
            if (!c.ok() || size < kLayerSize || size - 4 > c.left()) {
                f_.push_back(layer + " claims " + std::to_string(size) +
                             " bytes, past its material");
                return false;
            }
            // The count has already been read, so the window is the other size - 4 bytes. A
            // 28-byte layer gives 24 bytes, exactly the six fields.
            Cursor r = c.sub(size - 4);
            Layer l;
            l.filterMode = r.u32();
            l.shadingFlags = r.u32();
            l.textureId = r.u32();
            l.textureAnimationId = r.u32();
            l.coordId = r.u32();
            l.alpha = r.f32();
            if (!skipTracks(r, layer)) return false;
            m.layers.push_back(l);
        }
        // The material must end right after its last layer. Leftover bytes are reported rather
        // than skipped.
        if (c.left()) {
            f_.push_back(what + ": " + std::to_string(c.left()) + " bytes after its layers");
            return false;
        }
        m_.materials.push_back(m);
        return !cutShort(c, what);
    }

    // A tagged block of `count` elements of `each` bytes, which must lie inside the record.
    bool block(Cursor& c, const char* tag, size_t each, uint32_t* count, const uint8_t** data,
               const std::string& what) {
        // A geoset's blocks must come in a fixed order, and a wrong or missing tag at this
        // position ends the geoset.
        if (!c.tagIs(tag)) {
            f_.push_back(what + ": no " + tag + " block where it belongs");
            return false;
        }
        // Steps over the tag that tagIs just matched.
        c.u32();
        *count = c.u32();
        // The product is taken in 64 bits, so a huge count cannot wrap into a small size that
        // passes.
        if (!c.ok() || uint64_t(*count) * each > c.left()) {
            f_.push_back(what + ": " + tag + " of " + std::to_string(*count) +
                         " entries runs past the geoset");
            return false;
        }
        // Points data at the raw elements. The caller decodes them with floatAt or u32At, and they
        // stay valid as long as the input bytes do.
        c.take(size_t(*count) * each, data);
        return true;
    }

    static float floatAt(const uint8_t* p) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    // Decodes a little-endian u32 from bytes already checked to lie in range.
    static uint32_t u32At(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    bool readGeoset(Cursor& c, const std::string& what) {
        Geoset g;
        uint32_t n;
        const uint8_t* p = nullptr;
        // Every block's count is checked against the bytes left before any element is read.
        if (!block(c, "VRTX", 12, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i)
            g.vertices.push_back(
                {floatAt(p + 12 * i), floatAt(p + 12 * i + 4), floatAt(p + 12 * i + 8)});
        if (!block(c, "NRMS", 12, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i)
            g.normals.push_back(
                {floatAt(p + 12 * i), floatAt(p + 12 * i + 4), floatAt(p + 12 * i + 8)});
        if (!block(c, "PTYP", 4, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i) g.faceTypes.push_back(u32At(p + 4 * i));
        if (!block(c, "PCNT", 4, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i) g.faceGroups.push_back(u32At(p + 4 * i));
        if (!block(c, "PVTX", 2, &n, &p, what)) return false;
        // Two bytes make one little-endian vertex index.
        for (uint32_t i = 0; i < n; ++i) g.faces.push_back(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
        if (!block(c, "GNDX", 1, &n, &p, what)) return false;
        // Each vertex group index is one byte.
        g.vertexGroups.assign(p, p + n);
        if (!block(c, "MTGC", 4, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i) g.matrixGroupSizes.push_back(u32At(p + 4 * i));
        if (!block(c, "MATS", 4, &n, &p, what)) return false;
        for (uint32_t i = 0; i < n; ++i) g.matrixIndices.push_back(u32At(p + 4 * i));
        // The fields after MATS are read without a bounds check, and cutShort reports them below
        // if they overran.
        g.materialId = c.u32();
        g.selectionGroup = c.u32();
        g.selectionFlags = c.u32();
        g.extent = c.extent();
        const uint32_t extents = c.u32();
        // 28 is the size of one extent as Cursor::extent reads it.
        if (!c.ok() || uint64_t(extents) * 28 > c.left()) {
            f_.push_back(what + ": " + std::to_string(extents) +
                         " sequence extents run past the geoset");
            return false;
        }
        for (uint32_t i = 0; i < extents; ++i) g.sequenceExtents.push_back(c.extent());
        // With 0 bytes per element the size check always passes. The count here is the number of
        // UVBS blocks that follow.
        if (!block(c, "UVAS", 0, &n, &p, what)) return false;
        // Each set is its own tagged UVBS block of two floats per entry.
        for (uint32_t s = 0; s < n; ++s) {
            uint32_t count;
            if (!block(c, "UVBS", 8, &count, &p, what)) return false;
            std::vector<std::array<float, 2>> uv;
            for (uint32_t i = 0; i < count; ++i)
                uv.push_back({floatAt(p + 8 * i), floatAt(p + 8 * i + 4)});
            g.uvSets.push_back(std::move(uv));
        }
        // Catches overruns in the fixed fields read after MATS.
        if (cutShort(c, what)) return false;
        if (c.left()) {
            f_.push_back(what + ": " + std::to_string(c.left()) + " bytes after its UVBS blocks");
            return false;
        }
        // Consistency faults are reported, but the geoset is still kept and the read goes on.
        checkGeoset(g, what);
        m_.geosets.push_back(std::move(g));
        return true;
    }

    // Compares the geoset's blocks against each other. For a clean geoset, face groups {6, 3} sum
    // to the 9 PVTX indices, and 9 makes 3 triangles.
    void checkGeoset(const Geoset& g, const std::string& what) {
        const size_t v = g.vertices.size();
        if (g.normals.size() != v)
            f_.push_back(what + ": " + std::to_string(g.normals.size()) + " normals for " +
                         std::to_string(v) + " vertices");
        if (g.vertexGroups.size() != v)
            f_.push_back(what + ": " + std::to_string(g.vertexGroups.size()) +
                         " vertex groups for " + std::to_string(v) + " vertices");
        if (g.uvSets.empty()) f_.push_back(what + ": no texture coordinates");
        for (size_t s = 0; s < g.uvSets.size(); ++s)
            if (g.uvSets[s].size() != v)
                f_.push_back(what + ": texture coordinate set " + std::to_string(s) + " has " +
                             std::to_string(g.uvSets[s].size()) + " entries for " +
                             std::to_string(v) + " vertices");
        // Unequal lengths are reported. The type check below then only covers types that have a
        // group at the same position.
        if (g.faceTypes.size() != g.faceGroups.size())
            f_.push_back(what + ": " + std::to_string(g.faceTypes.size()) + " face types for " +
                         std::to_string(g.faceGroups.size()) + " face groups");
        // Summed in 64 bits, so many large groups cannot wrap.
        uint64_t indices = 0;
        for (size_t i = 0; i < g.faceGroups.size(); ++i) {
            indices += g.faceGroups[i];
            if (i < g.faceTypes.size() && g.faceTypes[i] != kTriangles)
                f_.push_back(what + ": faces of type " + std::to_string(g.faceTypes[i]) +
                             ", the game draws triangles (4)");
        }
        if (indices != g.faces.size())
            f_.push_back(what + ": its face groups count " + std::to_string(indices) +
                         " indices, PVTX holds " + std::to_string(g.faces.size()));
        if (g.faces.size() % 3)
            f_.push_back(what + ": " + std::to_string(g.faces.size()) +
                         " face indices are no whole number of triangles");
        // Only the first index out of range is reported.
        for (size_t i = 0; i < g.faces.size(); ++i)
            if (g.faces[i] >= v) {
                f_.push_back(what + ": face index " + std::to_string(i) + " is vertex " +
                             std::to_string(g.faces[i]) + " of " + std::to_string(v));
                break;
            }
        // Each vertex group must name a matrix group. Only the first one out of range is reported.
        for (size_t i = 0; i < g.vertexGroups.size(); ++i)
            if (g.vertexGroups[i] >= g.matrixGroupSizes.size()) {
                f_.push_back(what + ": vertex " + std::to_string(i) + " is in matrix group " +
                             std::to_string(g.vertexGroups[i]) + " of " +
                             std::to_string(g.matrixGroupSizes.size()));
                break;
            }
        // The matrix group sizes must add up to the MATS length. For example, sizes {1, 2} need 3
        // node ids.
        uint64_t matrices = 0;
        for (uint32_t s : g.matrixGroupSizes) matrices += s;
        if (matrices != g.matrixIndices.size())
            f_.push_back(what + ": its matrix groups count " + std::to_string(matrices) +
                         " matrices, MATS holds " + std::to_string(g.matrixIndices.size()));
        checkExtent(g.extent, what + "'s extent");
        for (size_t i = 0; i < g.sequenceExtents.size(); ++i)
            checkExtent(g.sequenceExtents[i], what + "'s extent " + std::to_string(i));
    }

    // The records check guarantees 28 bytes, so the fixed fields always succeed and only the
    // tracks can fail.
    bool readGeosetAnimation(Cursor& c, const std::string& what) {
        GeosetAnimation a;
        a.alpha = c.f32();
        a.flags = c.u32();
        a.color = c.vec3();
        a.geosetId = c.u32();
        if (!skipTracks(c, what)) return false;
        m_.geosetAnimations.push_back(a);
        return true;
    }

    // The node part of a record: its own byte count, name, object id, parent, flags, tracks.
    bool readNode(Cursor& c, const std::string& what, Bone* node) {
        // This count also counts itself. In a wrapped record it sits after the record's own count.
        const uint32_t size = c.u32();
        // Requiring at least kNodeSize ensures the fixed node fields fit and that size - 4 cannot
        // wrap.
        if (!c.ok() || size < kNodeSize || size - 4 > c.left()) {
            f_.push_back(what + ": its node claims " + std::to_string(size) +
                         " bytes, past the record");
            return false;
        }
        // The node's tracks stay inside this window. For bones and the other listed nodes, the
        // kind's tail then follows in the enclosing cursor.
        Cursor r = c.sub(size - 4);
        node->name = r.text(80);
        node->objectId = r.u32();
        node->parentId = r.u32();
        node->flags = r.u32();
        if (!skipTracks(r, what)) return false;
        // Ids of every kind of node are recorded before any tail is read, so geoset bindings and
        // parents can refer to lights, helpers and the rest.
        m_.nodeIds.push_back(node->objectId);
        // Parents are checked only after all chunks are read, because a parent may appear in a
        // later chunk.
        nodeParents_.push_back({what, node->parentId});
        return true;
    }

    // Records whose own byte count comes before the node: lights, attachments, emitters.
    bool readWrappedNode(Cursor& c, const std::string& what) {
        // records() has already stepped over the whole record, so any bytes after the node are
        // left unread.
        Bone node;
        return readNode(c, what, &node);
    }

    // Bones, helpers, event objects and collision shapes: records that are a node and a
    // tail whose size the kind gives.
    bool nodeList(const std::string& name, Cursor& chunk) {
        // These records have no outer count, so each node and its tail are read straight from the
        // chunk.
        for (size_t index = 0; chunk.left(); ++index) {
            const std::string what = name + " record " + std::to_string(index);
            Bone node;
            if (!readNode(chunk, what, &node)) return false;
            // A bone's tail is a geoset id and a geoset animation id. It is kept only if both
            // reads fit.
            if (name == "BONE") {
                node.geosetId = chunk.u32();
                node.geosetAnimationId = chunk.u32();
                if (!cutShort(chunk, what)) m_.bones.push_back(node);
            } else if (name == "EVTS") {
                // The key block is optional, and without it an event object is just its node.
                if (chunk.tagIs("KEVT")) {
                    chunk.u32();
                    const uint32_t keys = chunk.u32();
                    // A third u32 after the key count is read and dropped.
                    chunk.u32();
                    if (uint64_t(keys) * 4 > chunk.left()) {
                        f_.push_back(what + ": KEVT of " + std::to_string(keys) +
                                     " keys runs past the chunk");
                        return false;
                    }
                    chunk.take(size_t(keys) * 4);
                }
            } else if (name == "CLID") {
                // Shapes 0 to 3 are accepted, and anything else ends the chunk.
                const uint32_t shape = chunk.u32();
                if (shape > 3) {
                    f_.push_back(what + ": unknown collision shape " + std::to_string(shape));
                    return false;
                }
                // Shape 2 takes 12 bytes, and the others take 24. Shapes 2 and 3 then add one more
                // float.
                chunk.take(shape == 2 ? 12 : 24);
                if (shape == 2 || shape == 3) chunk.f32();
            }
            // Any failed read in the tail is reported here and ends the chunk.
            if (cutShort(chunk, what)) return false;
        }
        return true;
    }

    // Reports only the first axis whose minimum lies above its maximum. For example, a minimum x
    // of 2 with a maximum x of 1 is reported as "axis x".
    void checkExtent(const Extent& e, const std::string& what) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(e.min[axis] > e.max[axis])) continue;
            // Skips exactly the markers that emptyExtent writes. Both values must match for the
            // axis to count as empty.
            if (e.min[axis] == FLT_MAX && e.max[axis] == -FLT_MAX) continue;  // empty
            f_.push_back(what + " is inverted: its minimum lies above its maximum on axis " +
                         std::string(1, char('x' + axis)));
            return;
        }
    }

    // Collects every index and id that points outside what was read. Geoset bindings and parents
    // are checked against the node ids of every kind.
    void checkReferences() {
        const std::set<uint32_t> nodes(m_.nodeIds.begin(), m_.nodeIds.end());
        for (size_t i = 0; i < m_.materials.size(); ++i)
            for (size_t j = 0; j < m_.materials[i].layers.size(); ++j) {
                const Layer& l = m_.materials[i].layers[j];
                if (l.textureId >= m_.textures.size())
                    f_.push_back("material " + std::to_string(i) + " layer " + std::to_string(j) +
                                 " uses texture " + std::to_string(l.textureId) + " of " +
                                 std::to_string(m_.textures.size()));
            }
        for (size_t i = 0; i < m_.geosets.size(); ++i) {
            const Geoset& g = m_.geosets[i];
            const std::string what = "geoset " + std::to_string(i);
            if (g.materialId >= m_.materials.size())
                f_.push_back(what + " uses material " + std::to_string(g.materialId) + " of " +
                             std::to_string(m_.materials.size()));
            // Reports only the first missing node of each geoset.
            for (uint32_t node : g.matrixIndices)
                if (!nodes.count(node)) {
                    f_.push_back(what + " is bound to node " + std::to_string(node) +
                                 ", which the model does not have");
                    break;
                }
        }
        for (size_t i = 0; i < m_.geosetAnimations.size(); ++i)
            if (m_.geosetAnimations[i].geosetId >= m_.geosets.size())
                f_.push_back("geoset animation " + std::to_string(i) + " animates geoset " +
                             std::to_string(m_.geosetAnimations[i].geosetId) + " of " +
                             std::to_string(m_.geosets.size()));
        // kNoReference marks a bone with no geoset and is allowed.
        for (const Bone& b : m_.bones)
            if (b.geosetId != kNoReference && b.geosetId >= m_.geosets.size())
                f_.push_back("bone \"" + b.name + "\" belongs to geoset " +
                             std::to_string(b.geosetId) + " of " +
                             std::to_string(m_.geosets.size()));
        // kNoReference marks a root node and is allowed.
        for (const auto& [what, parent] : nodeParents_)
            if (parent != kNoReference && !nodes.count(parent))
                f_.push_back(what + " has parent node " + std::to_string(parent) +
                             ", which the model does not have");
    }

    // The model being filled; it belongs to readModel's caller.
    Model& m_;
    std::vector<std::string>& f_;
    // Each node's message label paired with its parent id, kept for checkReferences.
    std::vector<std::pair<std::string, uint32_t>> nodeParents_;
};

}  // namespace

// The radius stays 0. These are the only min and max values that checkExtent lets through
// inverted.
Extent emptyExtent() {
    Extent e;
    e.min = {FLT_MAX, FLT_MAX, FLT_MAX};
    e.max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    return e;
}

// *out is reset first, so values from an earlier model never mix into this one.
std::vector<std::string> readModel(const std::vector<uint8_t>& bytes, Model* out) {
    *out = Model();
    std::vector<std::string> findings;
    // A temporary Reader writes straight into out and findings. An empty result means no fault was
    // found.
    Reader(out, &findings).read(bytes);
    return findings;
}

}  // namespace tools
