// The model writer: the chunks of a static model, in the order the game's exporters write
// them.
#include <cstring>

#include "tools/mdx/mdx.h"

namespace tools {
namespace {

class Out {
  public:
    std::vector<uint8_t> bytes;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i) bytes.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void vec3(const std::array<float, 3>& v) {
        for (float f : v) f32(f);
    }
    void extent(const Extent& e) {
        f32(e.radius);
        vec3(e.min);
        vec3(e.max);
    }
    // Starts a byte count that counts from `from` bytes before it (0: after it, 4: itself).
    size_t open() {
        u32(0);
        return bytes.size();
    }
    void close(size_t mark, size_t counted) {
        const uint32_t n = uint32_t(bytes.size() - mark + counted);
        for (int i = 0; i < 4; ++i) bytes[mark - 4 + i] = uint8_t(n >> (8 * i));
    }
    size_t chunk(const char* t) {
        tag(t);
        return open();
    }
};

void node(Out& o, const Bone& b) {
    const size_t mark = o.open();
    o.text(b.name, 80);
    o.u32(b.objectId);
    o.u32(b.parentId);
    o.u32(b.flags);
    o.close(mark, 4);
}

}  // namespace

std::vector<uint8_t> writeModel(const Model& m) {
    Out o;
    o.tag("MDLX");
    size_t c = o.chunk("VERS");
    o.u32(m.version);
    o.close(c, 0);

    c = o.chunk("MODL");
    o.text(m.name, 80);
    o.text("", 260);
    o.extent(m.extent);
    o.u32(m.blendTime);
    o.close(c, 0);

    if (!m.sequences.empty()) {
        c = o.chunk("SEQS");
        for (const Sequence& s : m.sequences) {
            o.text(s.name, 80);
            o.u32(s.start);
            o.u32(s.end);
            o.f32(s.moveSpeed);
            o.u32(s.flags);
            o.f32(s.rarity);
            o.u32(0);
            o.extent(s.extent);
        }
        o.close(c, 0);
    }
    if (!m.globalSequences.empty()) {
        c = o.chunk("GLBS");
        for (uint32_t g : m.globalSequences) o.u32(g);
        o.close(c, 0);
    }
    if (!m.materials.empty()) {
        c = o.chunk("MTLS");
        for (const Material& mat : m.materials) {
            const size_t r = o.open();
            o.u32(uint32_t(mat.priorityPlane));
            o.u32(mat.flags);
            o.tag("LAYS");
            o.u32(uint32_t(mat.layers.size()));
            for (const Layer& l : mat.layers) {
                const size_t lr = o.open();
                o.u32(l.filterMode);
                o.u32(l.shadingFlags);
                o.u32(l.textureId);
                o.u32(l.textureAnimationId);
                o.u32(l.coordId);
                o.f32(l.alpha);
                o.close(lr, 4);
            }
            o.close(r, 4);
        }
        o.close(c, 0);
    }
    if (!m.textures.empty()) {
        c = o.chunk("TEXS");
        for (const Texture& t : m.textures) {
            o.u32(t.replaceableId);
            o.text(t.path, 260);
            o.u32(t.flags);
        }
        o.close(c, 0);
    }
    if (!m.geosets.empty()) {
        c = o.chunk("GEOS");
        for (const Geoset& g : m.geosets) {
            const size_t r = o.open();
            o.tag("VRTX");
            o.u32(uint32_t(g.vertices.size()));
            for (const auto& v : g.vertices) o.vec3(v);
            o.tag("NRMS");
            o.u32(uint32_t(g.normals.size()));
            for (const auto& v : g.normals) o.vec3(v);
            o.tag("PTYP");
            o.u32(uint32_t(g.faceTypes.size()));
            for (uint32_t t : g.faceTypes) o.u32(t);
            o.tag("PCNT");
            o.u32(uint32_t(g.faceGroups.size()));
            for (uint32_t n : g.faceGroups) o.u32(n);
            o.tag("PVTX");
            o.u32(uint32_t(g.faces.size()));
            for (uint16_t i : g.faces) {
                o.bytes.push_back(uint8_t(i));
                o.bytes.push_back(uint8_t(i >> 8));
            }
            o.tag("GNDX");
            o.u32(uint32_t(g.vertexGroups.size()));
            o.bytes.insert(o.bytes.end(), g.vertexGroups.begin(), g.vertexGroups.end());
            o.tag("MTGC");
            o.u32(uint32_t(g.matrixGroupSizes.size()));
            for (uint32_t n : g.matrixGroupSizes) o.u32(n);
            o.tag("MATS");
            o.u32(uint32_t(g.matrixIndices.size()));
            for (uint32_t n : g.matrixIndices) o.u32(n);
            o.u32(g.materialId);
            o.u32(g.selectionGroup);
            o.u32(g.selectionFlags);
            o.extent(g.extent);
            o.u32(uint32_t(g.sequenceExtents.size()));
            for (const Extent& e : g.sequenceExtents) o.extent(e);
            o.tag("UVAS");
            o.u32(uint32_t(g.uvSets.size()));
            for (const auto& set : g.uvSets) {
                o.tag("UVBS");
                o.u32(uint32_t(set.size()));
                for (const auto& uv : set) {
                    o.f32(uv[0]);
                    o.f32(uv[1]);
                }
            }
            o.close(r, 4);
        }
        o.close(c, 0);
    }
    if (!m.geosetAnimations.empty()) {
        c = o.chunk("GEOA");
        for (const GeosetAnimation& a : m.geosetAnimations) {
            const size_t r = o.open();
            o.f32(a.alpha);
            o.u32(a.flags);
            o.vec3(a.color);
            o.u32(a.geosetId);
            o.close(r, 4);
        }
        o.close(c, 0);
    }
    if (!m.bones.empty()) {
        c = o.chunk("BONE");
        for (const Bone& b : m.bones) {
            node(o, b);
            o.u32(b.geosetId);
            o.u32(b.geosetAnimationId);
        }
        o.close(c, 0);
    }
    if (!m.pivots.empty()) {
        c = o.chunk("PIVT");
        for (const auto& p : m.pivots) o.vec3(p);
        o.close(c, 0);
    }
    return o.bytes;
}

}  // namespace tools
