/*
 * Draws a model's geosets into a square RGBA picture with a small software rasterizer. A fixed
 * camera, built from two angles, projects the vertices orthographically. A first pass over every
 * vertex finds the projected extent, so the model is centred and scaled to 90% of the side. Each
 * triangle is then filled pixel by pixel using barycentric weights, and a depth buffer keeps the
 * nearest surface. Each pixel's colour comes from the texture's image when one is given, or from
 * one of two colours chosen by height, then dimmed by a diffuse light. triangleCount counts the
 * same faces the fill loop walks.
 */
#include "tools/mpqtool/model_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tools {
namespace {

using Vec = std::array<float, 3>;

constexpr float kYaw = 0.55f;       // turned a little, so round shapes show their depth
constexpr float kElevation = 0.6f;  // looked at from above, as the game's camera does
// Layers with this filter mode skip texels whose alpha is below 128, which leaves the picture and
// the depth buffer untouched there.
constexpr uint32_t kFilterTransparent = 1;

float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length vector is returned unchanged instead of being divided by zero.
Vec normalized(Vec v) {
    const float n = std::sqrt(dot(v, v));
    if (n > 0)
        for (float& c : v) c /= n;
    return v;
}

// Builds an orthonormal basis. `right` is the x axis turned by kYaw about z, and `forward` tilts
// down by kElevation. Screen x is a vertex's dot product with `right`, screen y is its dot product
// with `up`, and depth is its dot product with `forward`; smaller depth is nearer.
struct Camera {
    Vec right, up, forward;
    Camera() {
        const float c = std::cos(kYaw), s = std::sin(kYaw);
        const float ce = std::cos(kElevation), se = std::sin(kElevation);
        right = {c, s, 0};
        forward = {-s * ce, c * ce, -se};
        up = {-s * se, c * se, ce};
    }
};

// Interpolates the three low bytes of 0xRRGGBB colours separately, clamped to 0..255, and drops
// the top byte. drawModel passes a = 0 to scale a colour by its light: 0x804020 at t = 0.5 gives
// 0x402010.
uint32_t mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        out |= uint32_t(std::clamp(x + (y - x) * t, 0.f, 255.f)) << shift;
    }
    return out;
}

}  // namespace

// Leftover indices that do not make a full triangle are not counted, matching drawModel's face
// loop.
size_t triangleCount(const Model& model) {
    size_t n = 0;
    for (const Geoset& g : model.geosets) n += g.faces.size() / 3;
    return n;
}

Image drawModel(const Model& model, const ModelLook& look, uint32_t side) {
    Image out;
    out.width = out.height = side;
    // Zero everywhere, so any pixel no face covers stays fully transparent.
    out.rgba.assign(size_t(side) * side * 4, 0);
    const Camera cam;
    // The bounds start inverted and stay so when no geoset has vertices; the check below then
    // returns the empty picture. The z bounds are raw model height, used for untextured colouring,
    // not depth.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minY = minX, maxY = -minX;
    float minZ = minX, maxZ = -minX;
    for (const Geoset& g : model.geosets)
        for (const Vec& v : g.vertices) {
            const float x = dot(v, cam.right), y = dot(v, cam.up);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            minZ = std::min(minZ, v[2]), maxZ = std::max(maxZ, v[2]);
        }
    if (minX > maxX) return out;
    // The span is at least 1e-3, so a point or a line does not divide by zero. With side 208 and
    // span 10, the scale is 18.72 and the model fills about 187 pixels.
    const float span = std::max(std::max(maxX - minX, maxY - minY), 1e-3f);
    const float scale = float(side) * 0.9f / span;
    const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    const Vec light = normalized({-0.5f, -0.6f, 0.8f});
    std::vector<float> depth(size_t(side) * side, std::numeric_limits<float>::max());

    for (const Geoset& g : model.geosets) {
        const Layer* layer = nullptr;
        // A material id out of range, or a material with no layers, leaves no layer, which means
        // no alpha test.
        if (g.materialId < model.materials.size() && !model.materials[g.materialId].layers.empty())
            layer = &model.materials[g.materialId].layers[0];
        const bool alphaTested = layer && layer->filterMode == kFilterTransparent;
        // The first UV set, or an empty one; empty (or any size mismatch with the vertices) turns
        // texturing off below.
        const auto& uv = g.uvSets.empty() ? std::vector<std::array<float, 2>>() : g.uvSets[0];
        std::vector<std::array<float, 3>> screen;
        // Screen y is flipped so the model's up points up the picture.
        for (const Vec& v : g.vertices)
            screen.push_back({float(side) / 2 + (dot(v, cam.right) - cx) * scale,
                              float(side) / 2 - (dot(v, cam.up) - cy) * scale,
                              dot(v, cam.forward)});
        for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
            const uint16_t i[3] = {g.faces[f], g.faces[f + 1], g.faces[f + 2]};
            const auto &a = screen[i[0]], &b = screen[i[1]], &c = screen[i[2]];
            // This is twice the signed area. Near-degenerate triangles are skipped, which also
            // keeps the weight divisions finite. Dividing by the signed area lets both windings
            // fill.
            const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            if (std::fabs(area) < 1e-6f) continue;
            const int x0 = std::max(0, int(std::floor(std::min({a[0], b[0], c[0]}))));
            const int x1 = std::min(int(side) - 1, int(std::ceil(std::max({a[0], b[0], c[0]}))));
            const int y0 = std::max(0, int(std::floor(std::min({a[1], b[1], c[1]}))));
            const int y1 = std::min(int(side) - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    // These are the barycentric weights at the pixel centre; all three are
                    // non-negative only inside the triangle.
                    const float w0 = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area;
                    const float w1 = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area;
                    const float w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    const float z = w0 * a[2] + w1 * b[2] + w2 * c[2];
                    float& d = depth[size_t(y) * side + size_t(x)];
                    // The buffer keeps the nearest depth drawn so far, and it is written only
                    // after the alpha test passes.
                    if (z >= d) continue;
                    Vec n{0, 0, 0};
                    for (int k = 0; k < 3; ++k) {
                        const float w = k == 0 ? w0 : k == 1 ? w1 : w2;
                        const Vec& vn = g.normals[i[k]];
                        for (int j = 0; j < 3; ++j) n[j] += w * vn[j];
                    }
                    n = normalized(n);
                    // Both sides of a leaf are lit as the side that faces the viewer.
                    if (dot(n, cam.forward) > 0)
                        for (float& v : n) v = -v;
                    // Ranges from 0.35 for surfaces facing away from the light to 1 for those
                    // facing it.
                    const float light01 = 0.35f + 0.65f * std::max(0.f, dot(n, light));
                    uint32_t colour;
                    if (look.texture && !look.texture->rgba.empty() &&
                        uv.size() == g.vertices.size()) {
                        const float u = w0 * uv[i[0]][0] + w1 * uv[i[1]][0] + w2 * uv[i[2]][0];
                        const float v = w0 * uv[i[0]][1] + w1 * uv[i[1]][1] + w2 * uv[i[2]][1];
                        const Image& t = *look.texture;
                        // Tiles coordinates outside 0..1 by taking floor(c * n) modulo n, kept
                        // non-negative. For example, u = -0.25 with n = 64 gives -16, which
                        // becomes 48.
                        const auto wrap = [](float c, uint32_t n) {
                            const long i = long(std::floor(c * float(n)));
                            return size_t(((i % long(n)) + long(n)) % long(n));
                        };
                        // Nearest texel, with no filtering; the row comes from v and the column
                        // from u.
                        const uint8_t* p =
                            t.rgba.data() + 4 * (wrap(v, t.height) * t.width + wrap(u, t.width));
                        if (alphaTested && p[3] < 128) continue;
                        colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    } else {
                        const float height = w0 * g.vertices[i[0]][2] + w1 * g.vertices[i[1]][2] +
                                             w2 * g.vertices[i[2]][2];
                        // Height as a fraction of the model's z range, or 1 for a flat model. With
                        // lowPart 0.3 and z running 0..10, a point at z = 2 is 0.2 and gets
                        // lowColour.
                        const float t = maxZ > minZ ? (height - minZ) / (maxZ - minZ) : 1;
                        colour = t < look.lowPart ? look.lowColour : look.highColour;
                    }
                    d = z;
                    // The light is applied only now, once the pixel has won the depth test; the
                    // alpha is always written opaque.
                    colour = mix(0, colour, light01);
                    uint8_t* o = out.rgba.data() + 4 * (size_t(y) * side + size_t(x));
                    o[0] = uint8_t(colour >> 16);
                    o[1] = uint8_t(colour >> 8);
                    o[2] = uint8_t(colour);
                    o[3] = 255;
                }
            }
        }
    }
    return out;
}

}  // namespace tools
