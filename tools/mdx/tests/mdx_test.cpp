// The model reader against models we write, the sample theme's, damaged ones (one row per
// way the game would fall over) and the leniencies the game's own models need.
#include "tools/mdx/mdx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/samples/make_samples.h"
#include "tools/samples/sample_models.h"

namespace {

using tools::Model;

const char* const kTree = "doodads\\terrain\\ashentree\\ashentree3.mdx";

std::string joined(const std::vector<std::string>& findings) {
    std::string out;
    for (const std::string& f : findings) out += f + "\n";
    return out;
}

size_t tagAt(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t i = 4; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], tag, 4) == 0) return i;
    ADD_FAILURE() << "no " << tag;
    return 0;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void appendChunk(std::vector<uint8_t>& b, const char* tag, const std::vector<uint8_t>& body) {
    b.insert(b.end(), tag, tag + 4);
    const size_t at = b.size();
    b.resize(at + 4);
    put32(b, at, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

TEST(Mdx, EverySampleModelReadsBackAsWrittenWithNoFinding) {
    for (const tools::SampleEntry& e : tools::replacementEntries()) {
        if (e.source.find(".mdx") == std::string::npos) continue;
        SCOPED_TRACE(e.source);
        const Model written = tools::sampleModel(e.source);
        Model read;
        const std::vector<std::string> findings =
            tools::readModel(tools::writeModel(written), &read);
        EXPECT_TRUE(findings.empty()) << joined(findings);
        EXPECT_EQ(read.version, 800u);
        ASSERT_EQ(read.geosets.size(), 1u);
        EXPECT_EQ(read.geosets[0].vertices, written.geosets[0].vertices);
        EXPECT_EQ(read.geosets[0].faces, written.geosets[0].faces);
        EXPECT_EQ(read.geosets[0].uvSets, written.geosets[0].uvSets);
        ASSERT_EQ(read.textures.size(), 1u);
        EXPECT_EQ(read.textures[0].path, written.textures[0].path);
        EXPECT_EQ(read.textures[0].replaceableId, written.textures[0].replaceableId);
        ASSERT_EQ(read.sequences.size(), written.sequences.size());
        EXPECT_EQ(read.sequences[0].name, "Stand");
        EXPECT_GT(read.geosets[0].faces.size(), 12u) << "a shape, not a placeholder";
    }
    // Terrain trees get their texture from the game, the other doodads name their own.
    EXPECT_EQ(tools::sampleModel(kTree).textures[0].replaceableId, 31u);
    EXPECT_EQ(tools::sampleModel("doodads\\ruins\\plants\\ruins_shrub\\ruins_shrub1.mdx")
                  .textures[0]
                  .path,
              "doodads\\ruins\\plants\\ruins_shrub\\ruins_shrub.blp");
}

TEST(Mdx, EachFaultTheGameFallsOverOnIsOneFinding) {
    const Model base = tools::sampleModel(kTree);
    using Edit = std::function<void(Model&)>;
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
        Damage damage;
        const char* says;
    } cases[] = {
        {"another signature", nullptr, [](auto& b) { b[0] = 'X'; }, "does not start with MDLX"},
        {"another version", [](Model& m) { m.version = 900; }, nullptr, "version 900, not 800"},
        {"a chunk past the end", nullptr, [](auto& b) { put32(b, tagAt(b, "PIVT") + 4, 1000); },
         "chunk PIVT at byte"},
        {"stray bytes after the last chunk", nullptr, [](auto& b) { b.resize(b.size() + 5); },
         "5 stray bytes after the last chunk"},
        {"MODL of another size", nullptr,
         [](auto& b) {
             const size_t at = tagAt(b, "MODL");
             put32(b, at + 4, get32(b, at + 4) - 4);
             put32(b, at + 8 + 368, 0x534B4E55);  // the 4 bytes left over read as "UNKS"
             put32(b, at + 8 + 372, 0);
         },
         "chunk MODL is 368 bytes, not 372"},
        {"SEQS not whole records", nullptr,
         [](auto& b) {
             const size_t at = tagAt(b, "SEQS");
             put32(b, at + 4, get32(b, at + 4) - 4);
             b.erase(b.begin() + long(at + 8), b.begin() + long(at + 12));
         },
         "no whole number of 132-byte records"},
        {"a geoset record past its chunk", nullptr,
         [](auto& b) { put32(b, tagAt(b, "GEOS") + 8, 0x00100000); }, "GEOS record 0 claims"},
        {"a material record shorter than its fixed part", nullptr,
         [](auto& b) { put32(b, tagAt(b, "MTLS") + 8, 8); }, "less than its fixed part"},
        {"a vertex count past the geoset", nullptr,
         [](auto& b) { put32(b, tagAt(b, "VRTX") + 4, 0x01000000); }, "VRTX of 16777216"},
        {"fewer normals than vertices", [](Model& m) { m.geosets[0].normals.pop_back(); }, nullptr,
         "normals for"},
        {"fewer texture coordinates than vertices",
         [](Model& m) { m.geosets[0].uvSets[0].pop_back(); }, nullptr,
         "texture coordinate set 0 has"},
        {"fewer vertex groups than vertices",
         [](Model& m) { m.geosets[0].vertexGroups.pop_back(); }, nullptr, "vertex groups for"},
        {"a face group count that disagrees", [](Model& m) { m.geosets[0].faceGroups[0] += 3; },
         nullptr, "its face groups count"},
        {"a face index past the vertices",
         [](Model& m) { m.geosets[0].faces[4] = uint16_t(m.geosets[0].vertices.size()); }, nullptr,
         "face index 4 is vertex"},
        {"a vertex in a matrix group that does not exist",
         [](Model& m) { m.geosets[0].vertexGroups[2] = 1; }, nullptr, "in matrix group 1 of 1"},
        {"a geoset bound to a missing node", [](Model& m) { m.geosets[0].matrixIndices[0] = 7; },
         nullptr, "bound to node 7"},
        {"a geoset with a missing material", [](Model& m) { m.geosets[0].materialId = 1; }, nullptr,
         "uses material 1 of 1"},
        {"a layer with a missing texture", [](Model& m) { m.materials[0].layers[0].textureId = 2; },
         nullptr, "uses texture 2 of 1"},
        {"a geoset animation of a missing geoset",
         [](Model& m) {
             m.geosetAnimations.emplace_back();
             m.geosetAnimations[0].geosetId = 3;
         },
         nullptr, "animates geoset 3 of 1"},
        {"a bone with a missing parent", [](Model& m) { m.bones[0].parentId = 5; }, nullptr,
         "parent node 5"},
        {"an inverted model extent", [](Model& m) { std::swap(m.extent.min, m.extent.max); },
         nullptr, "the model's extent is inverted"},
        {"an inverted geoset extent",
         [](Model& m) { m.geosets[0].extent.min[2] = m.geosets[0].extent.max[2] + 1; }, nullptr,
         "GEOS record 0's extent is inverted"},
        {"a sequence of no length", [](Model& m) { m.sequences[1].end = m.sequences[1].start; },
         nullptr, "sequence \"Stand Hit\" runs from 1100 to 1100: no length"},
        {"no VERS", nullptr,
         [](auto& b) {
             const size_t at = tagAt(b, "VERS");
             b.erase(b.begin() + long(at), b.begin() + long(at + 12));
         },
         "no VERS chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m = base;
        if (c.edit) c.edit(m);
        std::vector<uint8_t> bytes = tools::writeModel(m);
        if (c.damage) c.damage(bytes);
        Model read;
        const std::vector<std::string> findings = tools::readModel(bytes, &read);
        ASSERT_EQ(findings.size(), 1u) << joined(findings);
        EXPECT_NE(findings[0].find(c.says), std::string::npos) << findings[0];
    }
}

TEST(Mdx, AModelCutShortAnywhereIsAFindingNeverARead) {
    const std::vector<uint8_t> whole = tools::writeModel(
        tools::sampleModel("doodads\\ruins\\plants\\ruins_flower\\ruins_flower2.mdx"));
    // A cut where a chunk ends leaves a whole model of fewer chunks; anywhere else something
    // is cut through.
    std::vector<bool> boundary(whole.size() + 1, false);
    for (size_t at = 4; at + 8 <= whole.size(); at += 8 + get32(whole, at + 4)) boundary[at] = true;
    for (size_t n = 0; n < whole.size(); ++n) {
        Model read;
        const std::vector<std::string> findings =
            tools::readModel(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), &read);
        if (!boundary[n]) {
            EXPECT_FALSE(findings.empty()) << "cut at " << n;
        }
    }
}

// What the game's shipped models hold beyond ours: nodes of other kinds with animated tracks,
// event objects, collision shapes, a tool's own chunk, the empty extent.
std::vector<uint8_t> gameLikeModel() {
    Model m = tools::sampleModel(kTree);
    m.extent = tools::emptyExtent();
    m.geosets[0].sequenceExtents[0] = tools::emptyExtent();
    std::vector<uint8_t> b = tools::writeModel(m);

    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // A node of object id `id` whose parent is the bone, with a translation track of two
    // linear keys.
    auto node = [&](std::vector<uint8_t>& out, uint32_t id, const char* name) {
        std::vector<uint8_t> n;
        n.insert(n.end(), name, name + std::strlen(name));
        n.resize(80, 0);
        u32(n, id);
        u32(n, 0);
        u32(n, 0);
        n.insert(n.end(), {'K', 'G', 'T', 'R'});
        u32(n, 2);
        u32(n, 1);
        u32(n, 0xFFFFFFFF);
        for (int k = 0; k < 2; ++k) {
            u32(n, uint32_t(k * 1000));
            for (int c = 0; c < 3; ++c) u32(n, 0);
        }
        u32(out, uint32_t(n.size() + 4));
        out.insert(out.end(), n.begin(), n.end());
    };
    std::vector<uint8_t> helper;
    node(helper, 1, "Helper");
    appendChunk(b, "HELP", helper);
    std::vector<uint8_t> attachment;
    node(attachment, 2, "Origin Ref");
    attachment.resize(attachment.size() + 260 + 4, 0);
    std::vector<uint8_t> wrapped;
    u32(wrapped, uint32_t(attachment.size() + 4));
    wrapped.insert(wrapped.end(), attachment.begin(), attachment.end());
    appendChunk(b, "ATCH", wrapped);
    std::vector<uint8_t> events;
    node(events, 3, "FTDATRD");
    events.insert(events.end(), {'K', 'E', 'V', 'T'});
    u32(events, 1);
    u32(events, 0xFFFFFFFF);
    u32(events, 2800);
    appendChunk(b, "EVTS", events);
    std::vector<uint8_t> shape;
    node(shape, 4, "Collision Box");
    u32(shape, 0);
    shape.resize(shape.size() + 24, 0);
    appendChunk(b, "CLID", shape);
    appendChunk(b, "XTRA", {1, 2, 3, 4, 5, 6, 7});
    // Pivots for the four more nodes, and the pivot chunk moved after them.
    const size_t pivots = tagAt(b, "PIVT");
    std::vector<uint8_t> pivot(b.begin() + long(pivots), b.begin() + long(pivots + 8 + 12));
    b.erase(b.begin() + long(pivots), b.begin() + long(pivots + 8 + 12));
    pivot.resize(pivot.size() + 48, 0);
    put32(pivot, 4, 60);
    b.insert(b.end(), pivot.begin(), pivot.end());

    return b;
}

TEST(Mdx, WhatTheGamesOwnModelsHoldPasses) {
    Model read;
    const std::vector<std::string> findings = tools::readModel(gameLikeModel(), &read);
    EXPECT_TRUE(findings.empty()) << joined(findings);
    EXPECT_EQ(read.nodeIds, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(read.unknownChunks, std::vector<std::string>{"XTRA"});
    EXPECT_EQ(read.pivots.size(), 5u);
}

template <typename T>
std::string hexOf(const std::vector<T>& items) {
    std::string out;
    char two[3];
    const auto* p = reinterpret_cast<const uint8_t*>(items.data());
    for (size_t i = 0; i < items.size() * sizeof(T); ++i) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

template <typename T, size_t N>
std::vector<T> flat(const std::vector<std::array<T, N>>& items) {
    std::vector<T> out;
    for (const auto& a : items) out.insert(out.end(), a.begin(), a.end());
    return out;
}

// What our reader read, in the lines the reference's script prints.
std::string describe(const std::string& path, const Model& m) {
    std::string out = "model " + path + "\nversion " + std::to_string(m.version) + "\nname " +
                      m.name + "\nextent " +
                      hexOf(std::vector<float>(m.extent.min.begin(), m.extent.min.end())) +
                      hexOf(std::vector<float>(m.extent.max.begin(), m.extent.max.end())) + "\n";
    for (const tools::Sequence& s : m.sequences)
        out += "sequence " + s.name + "|" + std::to_string(s.start) + "|" + std::to_string(s.end) +
               "\n";
    for (const tools::Texture& t : m.textures)
        out += "texture " + std::to_string(t.replaceableId) + "|" + t.path + "\n";
    for (size_t i = 0; i < m.materials.size(); ++i)
        for (const tools::Layer& l : m.materials[i].layers)
            out += "layer " + std::to_string(i) + " " + std::to_string(l.textureId) + "\n";
    for (const tools::Geoset& g : m.geosets) {
        out += "geoset " + std::to_string(g.materialId) + " " + hexOf(flat(g.vertices)) + " " +
               hexOf(flat(g.normals)) + " " + hexOf(g.faces) + " ";
        for (size_t i = 0; i < g.uvSets.size(); ++i)
            out += (i ? " " : "") + hexOf(flat(g.uvSets[i]));
        out += "\n";
    }
    std::vector<uint32_t> nodes = m.nodeIds;
    std::sort(nodes.begin(), nodes.end());
    out += "nodes ";
    for (size_t i = 0; i < nodes.size(); ++i) out += (i ? "," : "") + std::to_string(nodes[i]);
    out += "\npivots " + std::to_string(m.pivots.size()) + "\nunknown ";
    for (size_t i = 0; i < m.unknownChunks.size(); ++i) out += (i ? "," : "") + m.unknownChunks[i];
    return out + "\n";
}

// The reference reader (npm's mdx-m3-viewer, installed by scripts/setup.sh) must parse every
// model we write and the game-like one, and read the same from each as we do.
TEST(MdxReference, TheReferenceReaderReadsWhatWeReadFromEveryModelWeWrite) {
    const std::string dir = ::testing::TempDir() + "mdx_reference_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> models;
    std::set<std::string> seen;
    for (const tools::SampleEntry& e : tools::replacementEntries())
        if (e.source.find(".mdx") != std::string::npos && seen.insert(e.source).second)
            models.push_back({dir + "/" + std::to_string(models.size()) + ".mdx",
                              tools::writeModel(tools::sampleModel(e.source))});
    models.push_back({dir + "/gamelike.mdx", gameLikeModel()});
    ASSERT_EQ(models.size(), 57u);
    std::string ours, command = "NODE_PATH='" TP_NODE_MODULES "' node '" TP_PARSE_MODELS "'";
    for (const auto& [path, bytes] : models) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        command += " '" + path + "'";
        Model read;
        EXPECT_TRUE(tools::readModel(bytes, &read).empty()) << path;
        ours += describe(path, read);
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string theirs;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) theirs.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << "the reference reader must be installed (scripts/setup.sh): "
                               << theirs.substr(0, 2000);
    // Line by line, so a difference shows where it is.
    std::istringstream a(ours), b(theirs);
    std::string lineA, lineB;
    size_t line = 0;
    while (std::getline(a, lineA)) {
        ++line;
        ASSERT_TRUE(std::getline(b, lineB)) << "the reference stopped before line " << line;
        ASSERT_EQ(lineB, lineA) << "line " << line;
    }
    EXPECT_FALSE(std::getline(b, lineB)) << "the reference read more: " << lineB;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
