/*
 * Builds small generated models for doodad names: modelKindOf picks a kind from substrings of the
 * lowercased name, and sampleModel turns that kind and the last digit of the file name into one
 * geoset of lathed rings. Each addLathe call appends vertices, normals, texture coordinates and
 * triangles to the same Geoset, so several calls stack parts into one mesh, which extentOf bounds
 * once it is finished. Every model gets one texture, one material with one layer, one root bone at
 * the origin, and sequences whose extents all equal the geoset's.
 */
#include "tools/samples/sample_models.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace tools {
namespace {

constexpr float kPi = 3.14159265f;
// The game hands terrain trees their texture at run time (the tree type's skin, swapped for
// the blighted one); their models name none.
constexpr uint32_t kReplaceableTree = 31;
constexpr uint32_t kFilterTransparent = 1;  // alpha-tested, as foliage is
constexpr uint32_t kTwoSided = 0x10;

// Only the bytes A to Z change; every other byte passes through, so matching does not depend on
// the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// One ring after another around the upright axis: (radius, height, v) per ring, `sides`
// faces around, texture u around and v as given. Closed where a ring's radius is 0.
void addLathe(Geoset& g, const std::vector<std::array<float, 3>>& rings, int sides, float cx,
              float cy, float twist) {
    // The faces below index from this first new vertex, which lets parts stack in one geoset; the
    // uint16_t casts wrap past 65535 vertices.
    const uint16_t first = uint16_t(g.vertices.size());
    for (size_t r = 0; r < rings.size(); ++r) {
        // The seam vertex is repeated (s runs to sides inclusive) so u reaches 1 without wrapping;
        // sides 6 gives 7 vertices per ring.
        for (int s = 0; s <= sides; ++s) {
            const float a = 2 * kPi * float(s) / float(sides) + twist;
            const float radius = rings[r][0];
            g.vertices.push_back(
                {cx + radius * std::cos(a), cy + radius * std::sin(a), rings[r][1]});
            // The slope of the profile tilts the normal up or down.
            const size_t lo = r ? r - 1 : r, hi = r + 1 < rings.size() ? r + 1 : r;
            // The difference spans the neighbouring rings and is one-sided at the first and last
            // ring; a profile of a single ring leaves both at 0 and the normal zero.
            const float dr = rings[hi][0] - rings[lo][0], dh = rings[hi][1] - rings[lo][1];
            // Turning the profile's tangent (dr, dh) a quarter turn: the trunk {14,0} to {10,81}
            // gives dr -4, dh 81, a normal pointing out and slightly up.
            float nx = dh, nz = -dr;
            const float len = std::sqrt(nx * nx + nz * nz);
            if (len > 0) nx /= len, nz /= len;
            g.normals.push_back({nx * std::cos(a), nx * std::sin(a), nz});
            g.uvSets[0].push_back({float(s) / float(sides), rings[r][2]});
            g.vertexGroups.push_back(0);
        }
    }
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int s = 0; s < sides; ++s) {
            // A quad between ring r and ring r+1, whose rows are sides+1 apart because of the seam
            // vertex; first 0 and sides 6 give a 0, b 1, c 7, d 8 and triangles (0,1,8) and
            // (0,8,7).
            const uint16_t a = uint16_t(first + r * (sides + 1) + s), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + sides + 1), d = uint16_t(c + 1);
            g.faces.insert(g.faces.end(), {a, b, d, a, d, c});
        }
    }
}

Extent extentOf(const Geoset& g) {
    Extent e = emptyExtent();
    for (const auto& v : g.vertices)
        for (int i = 0; i < 3; ++i) {
            e.min[i] = std::min(e.min[i], v[i]);
            e.max[i] = std::max(e.max[i], v[i]);
        }
    // The radius is the largest absolute coordinate on any axis, not the distance from the origin:
    // a vertex at (3,4,0) gives 4, not 5.
    for (int i = 0; i < 3; ++i) e.radius = std::max(e.radius, std::max(-e.min[i], e.max[i]));
    return e;
}

Sequence sequence(const char* name, uint32_t start, uint32_t end, uint32_t flags) {
    Sequence s;
    s.name = name;
    s.start = start;
    s.end = end;
    s.flags = flags;
    return s;
}

}  // namespace

// The first match wins, so the order of the tests decides names that hold two of these words.
ModelKind modelKindOf(const std::string& name) {
    const std::string n = lower(name);
    if (n.find("losblocker") != std::string::npos) return ModelKind::SightBlocker;
    if (n.find("canopytree") != std::string::npos) return ModelKind::CanopyTree;
    if (n.find("shrooms") != std::string::npos) return ModelKind::Mushrooms;
    if (n.find("flower") != std::string::npos) return ModelKind::Flower;
    if (n.find("shrub") != std::string::npos) return ModelKind::Shrub;
    return ModelKind::Tree;
}

Model sampleModel(const std::string& name) {
    const std::string n = lower(name);
    const size_t slash = n.find_last_of('\\');
    const std::string file = n.substr(slash == std::string::npos ? 0 : slash + 1);
    // The folder keeps the name's letter case while the file part is lowercased, so texture paths
    // mix both.
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    int variation = 0;
    // The last digit anywhere in the file name wins: "tree12.mdx" gives 2, and a name with no
    // digit gives 0.
    for (char c : file)
        if (c >= '0' && c <= '9') variation = c - '0';
    const float v = float(variation);
    const ModelKind kind = modelKindOf(name);

    Model m;
    m.name = file.substr(0, file.find('.'));
    Geoset g;
    g.uvSets.resize(1);
    Texture texture;
    Layer layer;
    layer.filterMode = kFilterTransparent;
    layer.shadingFlags = kTwoSided;
    // A doodad names its own texture beside it, as the game's do.
    std::string base = file.substr(0, file.find('.'));
    while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
    // "Doodads\Ashen\AshenTree2.mdx" references "Doodads\Ashen\ashentree.blp": trailing digits are
    // dropped so every variation shares one texture.
    texture.path = folder + base + ".blp";
    switch (kind) {
        case ModelKind::Tree: {
            // Trees keep no path; only the replaceable id names their texture.
            texture.path.clear();
            texture.replaceableId = kReplaceableTree;
            // Variation 2 gives a height of 210, with the trunk ending at 94.5.
            const float h = 180 + 15 * v;
            addLathe(g, {{{14, 0, 1}, {10, h * 0.45f, 0.75f}}}, 6, 0, 0, 0);
            const bool north = n.find("northrend") != std::string::npos;
            // A fir of stacked cones in the north, a round crown in Ashenvale.
            if (north) {
                for (int tier = 0; tier < 3; ++tier) {
                    // Tier 0 starts at 0.3h with radius 70, tier 1 at 0.52h with 54, tier 2 at
                    // 0.74h with 38; each cone rises 0.35h to a point and is turned by its tier in
                    // radians.
                    const float b = h * (0.3f + 0.22f * float(tier)), r = 70 - 16 * float(tier);
                    addLathe(g, {{{r, b, 0.5f}, {0, b + h * 0.35f, 0}}}, 8, 0, 0, float(tier));
                }
            } else {
                addLathe(g,
                         {{{0, h * 0.35f, 0.5f},
                           {62, h * 0.5f, 0.35f},
                           {70, h * 0.7f, 0.2f},
                           {44, h * 0.9f, 0.1f},
                           {0, h, 0}}},
                         8, 0, 0, 0);
            }
            m.sequences = {sequence("Stand", 0, 1000, 0), sequence("Stand Hit", 1100, 1600, 1),
                           sequence("Death", 1700, 2700, 1), sequence("Birth", 2800, 3800, 1)};
            break;
        }
        case ModelKind::CanopyTree: {
            const float h = 420 + 40 * v;
            addLathe(g, {{{26, 0, 1}, {18, h * 0.7f, 0.6f}}}, 6, 0, 0, 0);
            addLathe(
                g,
                {{{0, h * 0.6f, 0.5f}, {150, h * 0.75f, 0.3f}, {110, h * 0.95f, 0.1f}, {0, h, 0}}},
                10, 0, 0, 0);
            m.sequences = {sequence("Stand", 0, 2000, 0)};
            break;
        }
        case ModelKind::Shrub:
            addLathe(
                g,
                {{{30, 0, 1}, {48 + 4 * v, 22, 0.6f}, {36, 44 + 3 * v, 0.3f}, {0, 56 + 4 * v, 0}}},
                8, 0, 0, v);
            m.sequences = {sequence("Stand", 0, 1000, 0)};
            break;
        case ModelKind::Mushrooms:
            for (int cap = 0; cap < 3; ++cap) {
                // Three caps 2.1 radians apart on a circle of radius 22, the whole pattern turned
                // by the variation in radians.
                const float x = 22 * std::cos(float(cap) * 2.1f + v),
                            y = 22 * std::sin(float(cap) * 2.1f + v);
                // Heights cycle through 18, 26 and 34, shifted by the variation: variation 1 gives
                // 26, 34, 18.
                const float h = 18 + 8 * float((cap + variation) % 3);
                addLathe(g, {{{4, 0, 1}, {4, h, 0.6f}}}, 5, x, y, 0);
                addLathe(g, {{{16, h, 0.5f}, {12, h + 6, 0.2f}, {0, h + 9, 0}}}, 8, x, y, 0);
            }
            m.sequences = {sequence("Stand", 0, 1000, 0)};
            break;
        case ModelKind::Flower:
            for (int stem = 0; stem < 3; ++stem) {
                const float x = 10 * std::cos(float(stem) * 2.1f + v),
                            y = 10 * std::sin(float(stem) * 2.1f + v);
                const float h = 22 + 5 * float((stem + variation) % 3);
                addLathe(g, {{{1.5f, 0, 1}, {1.5f, h, 0.6f}}}, 4, x, y, 0);
                addLathe(g, {{{0, h - 2, 0.4f}, {9, h + 2, 0.2f}, {0, h + 3, 0}}}, 5, x, y, v);
            }
            m.sequences = {sequence("Stand", 0, 1000, 0)};
            break;
        case ModelKind::SightBlocker:
            // A post of the height sight is blocked to; the game draws it only in the editor.
            addLathe(g, {{{0, 0, 1}, {45, 0, 1}, {45, 256, 0}, {0, 256, 0}}}, 4, 0, 0, kPi / 4);
            layer.filterMode = 0;
            m.sequences = {sequence("Stand", 0, 1000, 0)};
            break;
    }
    g.faceTypes = {4};
    // One face group covering every index the lathes added.
    g.faceGroups = {uint32_t(g.faces.size())};
    // One matrix group holding bone 0, which every vertex's group 0 selects.
    g.matrixGroupSizes = {1};
    g.matrixIndices = {0};
    g.extent = extentOf(g);
    // One extent per sequence, each equal to the geoset's since nothing moves.
    g.sequenceExtents.assign(m.sequences.size(), g.extent);
    m.extent = g.extent;
    for (Sequence& s : m.sequences) s.extent = g.extent;
    m.geosets.push_back(std::move(g));
    m.textures.push_back(texture);
    Material material;
    material.layers.push_back(layer);
    m.materials.push_back(material);
    Bone root;
    root.name = "Root";
    m.bones.push_back(root);
    m.pivots.push_back({0, 0, 0});
    return m;
}

}  // namespace tools
