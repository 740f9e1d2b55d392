// The OBJ reader on objects larger than one mesh holds: positions and corners
// past what 16-bit indices reach go on in further meshes, every face kept, the
// normals smooth across them; and the reader's cost grows with the corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "same_meshes.h"
#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

// More positions in one object than 16-bit indices reach: a second mesh for
// the face that needs the one past them.
TEST(ReaderObj, ObjectBeyondSixteenBitIndicesGoesOnInAnotherMesh) {
    std::string text;
    for (int i = 0; i < 65537; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    text += "f 1 2 65537\n";
    cObject o(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(o.meshCount, 2);
    EXPECT_EQ(o.meshes[0].vertexCount, 65536);
    EXPECT_EQ(o.meshes[0].groups[0].faceCount, 0);
    const cMesh& m = o.meshes[1];
    ASSERT_EQ(m.vertexCount, 3);
    ASSERT_EQ(m.groups[0].faceCount, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.positions[m.groups[0].indices[c]].x, c < 2 ? c : 65536);

    // Exactly 65536 vertices still load.
    std::string fits;
    for (int i = 0; i < 65536; ++i) fits += "v 0 0 0\n";
    fits += "f 1 2 65536\n";
    cObject p(nullptr);
    ASSERT_EQ(p.LoadObjMemory(fits.data(), fits.size()), 1);
    EXPECT_EQ(p.meshes[0].groups[0].indices[2], 65535);
}

// An object of more positions than 16-bit indices reach (a scan) loads: its
// faces spread over as many meshes as they need, each holding the vertices
// its faces use, the first beginning with as many of its positions as fit.
TEST(ReaderObj, ObjectOfMorePositionsThanOneMeshHolds) {
    const int side = 300;  // 90,000 positions, 178,802 triangles
    std::vector<Vec3> position;
    std::string text;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            position.push_back({(float)c, (float)r, (float)((r * 7 + c * 3) % 16) / 16});
            text += "v " + std::to_string(c) + " " + std::to_string(r) + " " +
                    std::to_string(position.back().z) + "\n";
        }
    std::vector<std::array<int, 3>> triangle;  // 0-based
    for (int r = 1; r < side; ++r)
        for (int c = 1; c < side; ++c) {
            const int a = (r - 1) * side + c - 1, b = a + 1, d = r * side + c, e = d - 1;
            triangle.push_back({a, b, d});
            triangle.push_back({a, d, e});
        }
    for (const auto& t : triangle)
        text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " +
                std::to_string(t[2] + 1) + "\n";
    cObject o(nullptr);
    testing::internal::CaptureStdout();
    const int loaded = o.LoadObjMemory(text.data(), text.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(loaded, 1);
    ASSERT_GE(o.meshCount, 2);
    EXPECT_EQ(o.meshes[0].positionCount, 65536);
    size_t t = 0;
    std::vector<Vec3> normal(position.size(), Vec3{NAN, 0, 0});
    for (int k = 0; k < o.meshCount; ++k) {
        const cMesh& m = o.meshes[k];
        SCOPED_TRACE("mesh " + std::to_string(k));
        ASSERT_LE(m.vertexCount, 65536);
        ASSERT_NE(m.positionOf, nullptr);
        for (int i = 0; i < m.positionCount; ++i) ASSERT_EQ(m.positionOf[i], i);
        for (int i = 0; i < m.vertexCount; ++i)
            ASSERT_TRUE(SameVec(m.positions[i], position[m.positionOf[i]]));
        for (int f = 0; f < m.groups[0].faceCount; ++f, ++t)
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = m.groups[0].indices[3 * f + c];
                ASSERT_LT(v, m.vertexCount);
                ASSERT_LT(t, triangle.size());
                ASSERT_EQ(m.positionOf[v], triangle[t][c]) << "triangle " << t;
                // One normal for a position in whichever mesh it is.
                Vec3& n = normal[triangle[t][c]];
                if (std::isnan(n.x)) n = m.normals[v];
                ASSERT_TRUE(SameVec(m.normals[v], n)) << "position " << triangle[t][c];
            }
    }
    EXPECT_EQ(t, triangle.size());
}

// The reader's work grows with the corners, however they share positions: a
// face count eight times as large costs about eight times the thread's time
// (a cost that grows with the square would take sixty-four).
TEST(ReaderObj, CostGrowsWithTheCornersWhateverTheirSharing) {
    // Three positions, each face with a normal or coordinates of its own.
    auto text = [](int faces, bool normals) {
        std::string s = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int i = 1; i <= faces; ++i)
            s += normals ? "vn 0 " + std::to_string(i % 100) + " 1\n"
                         : "vt " + std::to_string(i % 100) + " 0.5\n";
        for (int i = 1; i <= faces; ++i) {
            const std::string n = std::to_string(i);
            s += normals ? "f 1//" + n + " 2//" + n + " 3//" + n + "\n"
                         : "f 1/" + n + " 2/" + n + " 3/" + n + "\n";
        }
        return s;
    };
    // The least of a few loads: what the reading costs, not what a busy machine adds.
    auto cost = [&](const std::string& s, int faces) {
        return scenetest::LeastObjLoadSeconds(s, [faces](const cObject& o, int loaded) {
            EXPECT_EQ(loaded, 1);
            int vertices = 0;
            for (int k = 0; k < o.meshCount; ++k) vertices += o.meshes[k].vertexCount;
            EXPECT_EQ(vertices, 3 * faces);
        });
    };
    const int small = 4000, large = 8 * small;
    for (bool normals : {true, false}) {
        SCOPED_TRACE(normals ? "a normal per face" : "coordinates per face");
        const double a = cost(text(small, normals), small), b = cost(text(large, normals), large);
        EXPECT_LT(b, 24 * std::max(a, 1e-3)) << a << " s, then " << b << " s";
    }
}

// Corners that make more vertices than 16-bit indices reach go on in a new
// mesh: every triangle kept, each in one mesh with all its corners, the
// normals smooth across the meshes.
TEST(ReaderObj, CornersPastSixteenBitIndicesStartANewMesh) {
    const int positions = 40000;  // every position a vertex per coordinate: 80000 corners
    std::string text;
    for (int k = 0; k < positions; ++k)
        text += "v " + std::to_string(k) + " " + std::to_string(k % 2) + " " + std::to_string(k % 3 * 0.25) +
                "\n";
    text += "vt 0 0\nvt 1 1\n";
    for (int j = 0; j + 2 < positions; ++j) {
        const std::string vt = j % 2 ? "/2" : "/1";
        text += "f " + std::to_string(j + 1) + vt + " " + std::to_string(j + 2) + vt + " " +
                std::to_string(j + 3) + vt + "\n";
    }
    cObject o(nullptr);
    Load(o, text);
    ASSERT_EQ(o.meshCount, 2);
    EXPECT_EQ(o.meshes[0].vertexCount, 65536);  // all its positions first, then their second corners
    int triangles = 0;
    std::vector<Vec3> normal(positions, Vec3{NAN, 0, 0});
    for (int k = 0; k < o.meshCount; ++k) {
        const cMesh& m = o.meshes[k];
        ASSERT_LE(m.vertexCount, 65536);
        ASSERT_NE(m.normalShare, nullptr);
        for (int f = 0; f < m.groups[0].faceCount; ++f, ++triangles)
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = m.groups[0].indices[3 * f + c];
                ASSERT_LT(v, m.vertexCount);
                const int position = triangles + c;
                ASSERT_EQ(m.positions[v].x, (float)position) << "triangle " << triangles;
                ASSERT_EQ(m.texCoords[v].u, triangles % 2 ? 1.0f : 0.0f) << "triangle " << triangles;
                // One normal for a position wherever its corners are.
                if (std::isnan(normal[position].x)) normal[position] = m.normals[v];
                ASSERT_TRUE(SameVec(m.normals[v], normal[position])) << "position " << position;
            }
    }
    EXPECT_EQ(triangles, positions - 2);
}
