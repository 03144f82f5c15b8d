// Models of the game's era (MDX, version 800): "MDLX", then chunks of a four-letter tag, a
// byte count and their bytes. Fixed-size chunks (VERS, MODL) and lists of fixed-size records
// (SEQS, GLBS, TEXS, PIVT) are known by their sizes; every other list (materials, geosets,
// nodes, emitters) starts each record with the record's own byte count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr uint32_t kMdxVersion = 800;
constexpr uint32_t kNoReference = 0xFFFFFFFF;  // "none" in a reference field

// The bounds exporters write; an unset one holds the largest float as minimum and its
// negative as maximum, and the game takes that as empty, not inverted.
struct Extent {
    float radius = 0;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

struct Sequence {
    std::string name;
    uint32_t start = 0;
    uint32_t end = 0;
    float moveSpeed = 0;
    uint32_t flags = 0;  // 1: does not loop
    float rarity = 0;
    Extent extent;
};

struct Layer {
    uint32_t filterMode = 0;  // 0 none, 1 transparent (alpha-tested), 2 blend, ...
    uint32_t shadingFlags = 0;
    uint32_t textureId = 0;
    uint32_t textureAnimationId = kNoReference;
    uint32_t coordId = 0;
    float alpha = 1;
};

struct Material {
    int32_t priorityPlane = 0;
    uint32_t flags = 0;
    std::vector<Layer> layers;
};

struct Texture {
    uint32_t replaceableId = 0;  // 0: the file below; otherwise a texture the game supplies
    std::string path;
    uint32_t flags = 0;
};

struct Geoset {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 3>> normals;
    std::vector<uint32_t> faceTypes;   // 4: triangles
    std::vector<uint32_t> faceGroups;  // index count of each face type entry
    std::vector<uint16_t> faces;       // vertex indices, three a triangle
    std::vector<uint8_t> vertexGroups;
    std::vector<uint32_t> matrixGroupSizes;
    std::vector<uint32_t> matrixIndices;  // node object ids
    uint32_t materialId = 0;
    uint32_t selectionGroup = 0;
    uint32_t selectionFlags = 0;
    Extent extent;
    std::vector<Extent> sequenceExtents;
    std::vector<std::vector<std::array<float, 2>>> uvSets;
};

struct GeosetAnimation {
    float alpha = 1;
    uint32_t flags = 0;
    std::array<float, 3> color{1, 1, 1};
    uint32_t geosetId = 0;
};

struct Bone {
    std::string name;
    uint32_t objectId = 0;
    uint32_t parentId = kNoReference;
    uint32_t flags = 256;  // a bone
    uint32_t geosetId = kNoReference;
    uint32_t geosetAnimationId = kNoReference;
};

struct Model {
    uint32_t version = kMdxVersion;
    std::string name;
    Extent extent;
    uint32_t blendTime = 150;
    std::vector<Sequence> sequences;
    std::vector<uint32_t> globalSequences;
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Geoset> geosets;
    std::vector<GeosetAnimation> geosetAnimations;
    std::vector<Bone> bones;
    std::vector<std::array<float, 3>> pivots;
    // Read only: the object id of every node of any kind, and the tags skipped as unknown.
    std::vector<uint32_t> nodeIds;
    std::vector<std::string> unknownChunks;
};

// Reads a model the way the game does and says what would go wrong when the game loads it:
// one line a fault, empty when the model loads. `out` holds what could be read.
std::vector<std::string> readModel(const std::vector<uint8_t>& bytes, Model* out);

// The model's chunks in the order the game's exporters write them; lists that are empty are
// left out. Writes the counts as given, so a test can write a model with counts that disagree.
std::vector<uint8_t> writeModel(const Model& model);

// An extent of nothing, as exporters write it.
Extent emptyExtent();

}  // namespace tools
