// Neighbours, facing and silhouettes of the shadow volumes as pure functions:
// small meshes with known answers, and the hashed neighbour search against
// the pairwise one on generated meshes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "effects/shadow.h"
#include "scene/object.h"

namespace {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices;
    int Faces() const { return int(indices.size() / 3); }
};

std::vector<EdgeAdjacency> Fresh(int faces) {
    std::vector<EdgeAdjacency> a(faces);
    std::memset(a.data(), 0xFF, sizeof(EdgeAdjacency) * a.size());
    return a;
}

std::vector<EdgeAdjacency> Pairwise(const Mesh& m) {
    auto a = Fresh(m.Faces());
    FindNeighboursPairwise(m.positions.data(), m.indices.data(), m.Faces(), a.data());
    return a;
}

std::vector<EdgeAdjacency> Hashed(const Mesh& m) {
    auto a = Fresh(m.Faces());
    FindNeighbours(m.positions.data(), m.indices.data(), m.Faces(), a.data());
    return a;
}

using Neighbours = std::vector<std::array<int, 3>>;

Neighbours Of(const std::vector<EdgeAdjacency>& a) {
    Neighbours n;
    for (const EdgeAdjacency& e : a) n.push_back({e.neighbour[0], e.neighbour[1], e.neighbour[2]});
    return n;
}

// Unit cube around the origin, each face with its own four corners, outward normals.
Mesh Cube(std::vector<Vec3>* normals) {
    Mesh m;
    const Vec3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& f : axes) {
        const Vec3 n = f[0], u = f[1], v = f[2];
        const uint16_t base = uint16_t(m.positions.size());
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : s)
            m.positions.push_back({0.5f * (n.x + c[0] * u.x + c[1] * v.x),
                                   0.5f * (n.y + c[0] * u.y + c[1] * v.y),
                                   0.5f * (n.z + c[0] * u.z + c[1] * v.z)});
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                           uint16_t(base + 2), uint16_t(base + 3)});
        normals->push_back(n);
        normals->push_back(n);
    }
    return m;
}

TEST(ShadowNeighbours, KnownMeshes) {
    struct Case {
        const char* name;
        Mesh mesh;
        Neighbours want;
    };
    const std::vector<Case> cases = {
        // Closed tetrahedron, consistent winding: every edge shared in the opposite direction.
        {"tetrahedron",
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}},
         {{3, 2, 1}, {0, 2, 3}, {0, 3, 1}, {1, 2, 0}}},
        // Two triangles of a quad: one shared edge, four open ones.
        {"quad",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}},
         {{-1, -1, 1}, {0, -1, -1}}},
        // The same quad with duplicated corners (texture seams): positions decide.
        {"duplicated vertices",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, 4, 5}},
         {{-1, -1, 1}, {0, -1, -1}}},
        // Second triangle wound the other way: the edge runs the same direction in both.
        {"inconsistent winding",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 3, 2}},
         {{-1, -1, 1}, {-1, -1, 0}}},
        // Three triangles on one edge: each takes the highest other one.
        {"edge of three",
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4}},
         {{2, -1, -1}, {2, -1, -1}, {1, -1, -1}}},
        // -0 and +0 are the same coordinate; NaN matches nothing, not even itself.
        {"signed zero and NaN",
         {{{0, 0, 0},
           {1, 0, 0},
           {0, 1, 0},
           {-0.0f, 0, 0},
           {1, -0.0f, 0},
           {0, -1, 0},
           {NAN, 0, 0},
           {NAN, 0, 0},
           {5, 5, 5},
           {6, 6, 6},
           {7, 7, 7}},
          {0, 1, 2, 4, 3, 5, 6, 8, 9, 9, 6, 10}},
         {{1, -1, -1}, {0, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(Pairwise(c.mesh)), c.want) << c.name;
        EXPECT_EQ(Of(Hashed(c.mesh)), c.want) << c.name;
    }
    std::vector<Vec3> normals;
    for (const auto& n : Of(Hashed(Cube(&normals))))
        for (int v : n) EXPECT_GE(v, 0) << "the cube is closed";
}

// Edges without a neighbour keep what the array held (a second shadow on the
// same object compares again into the existing array).
TEST(ShadowNeighbours, UnmatchedEdgesKeepTheirValue) {
    const Mesh quad = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}};
    for (auto find : {FindNeighboursPairwise, FindNeighbours}) {
        std::vector<EdgeAdjacency> a(2);
        for (auto& e : a) e = {{7, 7, 7}, 0};
        find(quad.positions.data(), quad.indices.data(), 2, a.data());
        EXPECT_EQ(Of(a), (Neighbours{{7, 7, 1}, {0, 7, 7}}));
    }
}

// Grids with duplicated seams, flipped triangles, repeated triangles (edges
// of three and more), degenerate ones and coordinates that differ by one ulp.
TEST(ShadowNeighbours, HashedEqualsPairwiseOnGeneratedMeshes) {
    std::mt19937 rng(19);
    for (int round = 0; round < 40; round++) {
        const int side = 2 + round % 9;
        Mesh m;
        for (int y = 0; y <= side; y++)
            for (int x = 0; x <= side; x++) m.positions.push_back({float(x), float(y), float((x * y) % 3)});
        auto at = [&](int x, int y) { return uint16_t(y * (side + 1) + x); };
        std::uniform_int_distribution<int> pick(0, 9);
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++) {
                uint16_t a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
                const int r = pick(rng);
                if (r == 0) {  // duplicate a corner (a seam)
                    m.positions.push_back(m.positions[a]);
                    a = uint16_t(m.positions.size() - 1);
                } else if (r == 1) {  // a corner one ulp away: no longer shared
                    Vec3 p = m.positions[c];
                    p.x = std::nextafter(p.x, 100.0f);
                    m.positions.push_back(p);
                    c = uint16_t(m.positions.size() - 1);
                }
                m.indices.insert(m.indices.end(), {a, b, c});
                if (r == 2)
                    m.indices.insert(m.indices.end(), {a, d, c});  // flipped
                else
                    m.indices.insert(m.indices.end(), {a, c, d});
                if (r == 3) m.indices.insert(m.indices.end(), {b, a, c});  // a third triangle on two edges
                if (r == 4) m.indices.insert(m.indices.end(), {a, a, b});  // degenerate
            }
        }
        ASSERT_LT(m.positions.size(), 65536u);
        EXPECT_EQ(Of(Hashed(m)), Of(Pairwise(m))) << "round " << round;
    }
}

TEST(ShadowSilhouette, UnitCubeLitFromOneSideGivesFourQuads) {
    std::vector<Vec3> normals;
    const Mesh cube = Cube(&normals);
    auto adj = Hashed(cube);
    const Vec3 light = {1000, 0, 0};
    MarkFacing(normals.data(), cube.Faces(), light, adj.data());
    for (int t = 0; t < cube.Faces(); t++) EXPECT_EQ(adj[t].facing, t < 2 ? 1 : 0) << t;  // the +x face
    std::vector<Vec3> quads;
    EXPECT_EQ(AppendSilhouette(cube.positions.data(), cube.indices.data(), cube.Faces(), adj.data(), light,
                               100, &quads),
              4);
    ASSERT_EQ(quads.size(), 16u);
    for (size_t q = 0; q < quads.size(); q += 4) {
        // p and q on the face x = 0.5, p' and q' pushed away from the light.
        EXPECT_EQ(quads[q].x, 0.5f);
        EXPECT_EQ(quads[q + 3].x, 0.5f);
        const Vec3 p = quads[q], pp = quads[q + 1];
        EXPECT_FLOAT_EQ(pp.x, p.x + (p.x - 1000) * 100);
        EXPECT_FLOAT_EQ(pp.y, p.y + p.y * 100);
        EXPECT_FLOAT_EQ(pp.z, p.z + p.z * 100);
    }
    // Two lights from opposite sides: eight quads.
    MarkFacing(normals.data(), cube.Faces(), {-1000, 0, 0}, adj.data());
    EXPECT_EQ(AppendSilhouette(cube.positions.data(), cube.indices.data(), cube.Faces(), adj.data(),
                               {-1000, 0, 0}, 100, &quads),
              4);
    EXPECT_EQ(quads.size(), 32u);
}

TEST(ShadowSilhouette, FacingUsesTheLightAsADirectionFromTheOrigin) {
    // A face in the plane x = -2 turned to +x; the light at x = -1 is in front of
    // its plane but behind the origin as seen along the normal.
    const Vec3 normals[2] = {{1, 0, 0}, {0, 1, 0}};
    auto adj = Fresh(2);
    MarkFacing(normals, 2, {-1, 0, 0}, adj.data());
    EXPECT_EQ(adj[0].facing, 0);
    EXPECT_EQ(adj[1].facing, 0);  // perpendicular: not facing
    MarkFacing(normals, 2, {-1, 0.01f, 0}, adj.data());
    EXPECT_EQ(adj[1].facing, 1);
}

TEST(ShadowSilhouette, OpenEdgesOfAFacingTriangleAreSilhouette) {
    const Mesh quad = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}};
    const Vec3 normals[2] = {{0, 0, 1}, {0, 0, 1}};
    auto adj = Hashed(quad);
    std::vector<Vec3> quads;
    MarkFacing(normals, 2, {0, 0, 5}, adj.data());
    EXPECT_EQ(
        AppendSilhouette(quad.positions.data(), quad.indices.data(), 2, adj.data(), {0, 0, 5}, 10, &quads),
        4);
    quads.clear();
    MarkFacing(normals, 2, {0, 0, -5}, adj.data());
    EXPECT_EQ(
        AppendSilhouette(quad.positions.data(), quad.indices.data(), 2, adj.data(), {0, 0, -5}, 10, &quads),
        0);
}

}  // namespace
