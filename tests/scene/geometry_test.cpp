// Model matrix, boxes, normals and tangents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "scene/object.h"

namespace {

void ExpectVec(const Vec3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void LoadText(cObject& o, const std::string& text) {
    ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
}

// Vertex normals by the per-vertex scan: every triangle of every group, in order.
std::vector<Vec3> QuadraticNormals(const cMesh& m) {
    std::vector<Vec3> out(m.vertexCount);
    for (int v = 0; v < m.vertexCount; ++v) {
        Vec3 sum = {0, 0, 0};
        int count = 0;
        for (int g = 0; g < m.groupCount; ++g)
            for (int t = 0; t < m.groups[g].faceCount; ++t) {
                const uint16_t* c = m.groups[g].indices + 3 * t;
                if (c[0] == v || c[1] == v || c[2] == v) {
                    const Vec3& n = m.groups[g].faceNormals[t];
                    sum.x += n.x;
                    sum.y += n.y;
                    sum.z += n.z;
                    ++count;
                }
            }
        out[v] = {sum.x / count, sum.y / count, sum.z / count};
    }
    return out;
}

}  // namespace

TEST(Geometry, FreshObjectDefaults) {
    cObject o(nullptr);
    EXPECT_EQ(o.active, 0);
    EXPECT_EQ(o.unlit, 1);
    EXPECT_EQ(o.test, 1);
    EXPECT_EQ(o.frontFace, 0x901);
    EXPECT_EQ(o.fog, 1);
    EXPECT_EQ(o.smooth, 1);
    EXPECT_EQ(o.depthMask, 1);
    EXPECT_EQ(o.alphaTest, 0);
    EXPECT_FLOAT_EQ(o.bumpLevel, 0.008f);
    EXPECT_EQ(o.dirty, 1);
    EXPECT_EQ(o.vertexProgram, -1);
    EXPECT_EQ(o.fragmentProgram, -1);
    EXPECT_EQ(o.deform, -1);
    EXPECT_EQ(o.idColor[3], 255);
    EXPECT_EQ(o.primitive, 4);
    EXPECT_EQ(o.meshCount, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(o.matrix, identity, sizeof identity), 0);
    EXPECT_EQ(o.Centre().x, 0);
}

TEST(Geometry, MatrixAndWorldBoxes) {
    cObject o(nullptr);
    LoadText(o, "v -1 -2 -3\nv 1 2 3\nv 0 0 0\nf 1 2 3\n");
    o.ComputeBounds();
    // The box corners in their fixed order.
    const Vec3 want[8] = {{-1, 2, 3},  {1, 2, 3},  {1, -2, 3},  {-1, -2, 3},
                          {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}, {-1, -2, -3}};
    for (int i = 0; i < 8; ++i) {
        ExpectVec(o.localBox[i], want[i].x, want[i].y, want[i].z);
        ExpectVec(o.meshes[0].localBox[i], want[i].x, want[i].y, want[i].z);
    }
    o.position = {1, 2, -3};  // (1, 2, 3) as the setter stores it
    o.UpdateMatrix();
    EXPECT_FLOAT_EQ(o.matrix[12], 1);
    EXPECT_FLOAT_EQ(o.matrix[13], 2);
    EXPECT_FLOAT_EQ(o.matrix[14], -3);
    for (int i = 0; i < 8; ++i) {
        ExpectVec(o.worldBox[i], want[i].x + 1, want[i].y + 2, want[i].z - 3);
        ExpectVec(o.meshes[0].worldBox[i], want[i].x + 1, want[i].y + 2, want[i].z - 3);
    }
    Vec3 out[8];
    EXPECT_EQ(o.MeshWorldBox(0, out), 1);
    EXPECT_EQ(o.MeshWorldBox(1, out), 0);
    EXPECT_EQ(o.MeshWorldBox(-1, out), 0);
    EXPECT_EQ(o.MeshName(1), nullptr);
}

// Rotations compose as translate · Rx · Ry · Rz.
TEST(Geometry, Rotations) {
    struct Case {
        Vec3 rotation;
        Vec3 local, world;
    } cases[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, {1, 0, 0}, {0, 1, 0}},  // Ry first: (0,0,-1), then Rx: (0,1,0)
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // Rz first: (0,1,0), Ry leaves it
    };
    for (const Case& c : cases) {
        cObject o(nullptr);
        o.rotation = c.rotation;
        o.localBox[0] = c.local;
        o.UpdateMatrix();
        ExpectVec(o.worldBox[0], c.world.x, c.world.y, c.world.z, 1e-6f);
    }
}

TEST(Geometry, BoundsEdges) {
    cObject empty(nullptr);
    empty.ComputeBounds();
    EXPECT_FLOAT_EQ(empty.localBox[7].x, 65535);  // inverted box
    EXPECT_FLOAT_EQ(empty.localBox[1].x, -65535);

    cObject far(nullptr);
    LoadText(far, "v 70000 0 0\nv 70000 1 0\nv 70000 0 1\nf 1 2 3\n");
    far.ComputeBounds();
    EXPECT_FLOAT_EQ(far.localBox[7].x, 65535);
    EXPECT_FLOAT_EQ(far.localBox[1].x, 70000);

    // An object with an empty mesh keeps the other mesh's box.
    cObject two(nullptr);
    LoadText(two, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvn 0 0 1\n");
    ASSERT_EQ(two.meshCount, 2);
    two.ComputeBounds();
    ExpectVec(two.localBox[7], 0, 0, 0);
    ExpectVec(two.localBox[1], 1, 1, 0);
    EXPECT_FLOAT_EQ(two.meshes[1].localBox[7].x, 65535);
}

TEST(Geometry, FaceAndVertexNormals) {
    cObject o(nullptr);
    LoadText(o, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 5 5 5\nf 1 2 3\nf 1 2 4\n");
    const cMesh& m = o.meshes[0];
    ExpectVec(m.groups[0].faceNormals[0], 0, 0, 1);
    ExpectVec(m.groups[0].faceNormals[1], 0, 0, 0);  // collinear corners
    ExpectVec(m.normals[0], 0, 0, 0.5f);             // mean, not normalised
    ExpectVec(m.normals[2], 0, 0, 1);
    EXPECT_TRUE(std::isnan(m.normals[4].x));
    o.frontFace = 0x900;  // GL_CW negates
    o.ComputeNormals();
    ExpectVec(m.groups[0].faceNormals[0], 0, 0, -1);
    o.frontFace = 2;  // no culling: as GL_CCW
    o.ComputeNormals();
    ExpectVec(m.groups[0].faceNormals[0], 0, 0, 1);

    // A corner twice in one triangle counts the triangle once.
    cObject d(nullptr);
    LoadText(d, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 1 2\n");
    ExpectVec(d.meshes[0].normals[0], 0, 0, 0.5f);

    // Vertices of a mesh without groups get NaN.
    cObject none(nullptr);
    ASSERT_EQ(none.BuildEmptyMesh(2, 0), 1);
    none.meshes[0].groups[0].FreeArrays();
    delete[] none.meshes[0].groups;
    none.meshes[0].groups = nullptr;
    none.meshes[0].groupCount = 0;
    none.ComputeNormals();
    EXPECT_TRUE(std::isnan(none.meshes[0].normals[1].z));
}

// The one-pass vertex normals equal the per-vertex scan bit for bit.
TEST(Geometry, LinearNormalsMatchTheScan) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-10, 10);
    std::uniform_int_distribution<int> vertex(1, 300);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "v " + std::to_string(coordinate(random)) + " " + std::to_string(coordinate(random)) + " " +
                std::to_string(coordinate(random)) + "\n";
    for (int t = 0; t < 2000; ++t)
        text += "f " + std::to_string(vertex(random)) + " " + std::to_string(vertex(random)) + " " +
                std::to_string(vertex(random)) + "\n";
    cObject o(nullptr);
    LoadText(o, text);
    std::vector<Vec3> want = QuadraticNormals(o.meshes[0]);
    for (int v = 0; v < o.meshes[0].vertexCount; ++v)
        ASSERT_EQ(std::memcmp(&want[v], &o.meshes[0].normals[v], sizeof(Vec3)), 0) << "vertex " << v;
}

TEST(Geometry, CornerTangents) {
    cObject o(nullptr);
    Vec3 t, b;
    // A unit right triangle in the xy plane with u along x and v along y.
    ComputeCornerTangent(&o, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0}, {0, 0}, {0, 1}, &t, &b, {0, 0, 1});
    ExpectVec(t, -1, 0, 0);  // -t0, t0 = e1·dv2 - e2·dv1 = (1, 0, 0)
    ExpectVec(b, 0, -1, 0);  // b0 = e1·du2 - e2·du1; n·(t × b) > 0 keeps both
    ComputeCornerTangent(&o, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0}, {0, 0}, {0, 1}, &t, &b, {0, 0, -1});
    ExpectVec(t, 1, 0, 0);  // the normal on the other side flips both
    ExpectVec(b, 0, 1, 0);
    o.frontFace = 0x900;
    ComputeCornerTangent(&o, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0}, {0, 0}, {0, 1}, &t, &b, {0, 0, 1});
    ExpectVec(t, 1, 0, 0);  // GL_CW: t0 and -b0, t × b = +z, kept
    ExpectVec(b, 0, 1, 0);
    // Without an engine (DOT3 off) no tangent arrays are built.
    cObject q(nullptr);
    LoadText(q, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    q.wantsTangents = 1;
    q.ComputeTangents();
    EXPECT_EQ(q.meshes[0].groups[0].tangents, nullptr);
}

TEST(Geometry, CentreGeometry) {
    cObject o(nullptr);
    LoadText(o, "v 2 4 6\nv 4 8 6\nv 2 8 6\nf 1 2 3\n");
    o.ComputeBounds();
    Vec3 c = o.Centre();
    ExpectVec(c, 3, 6, 0);  // a flat axis centres at 0
    o.CentreGeometry();
    ExpectVec(o.meshes[0].positions[0], -1, -2, 6);
    ExpectVec(o.localBox[7], -1, -2, 6);
    EXPECT_EQ(o.dirty, 1);
}

TEST(Geometry, FaceNormalHelper) {
    Vec3 a = {0, 0, 0}, b = {2, 0, 0}, c = {0, 2, 0}, n;
    FaceNormal(&a, &b, &c, &n);
    ExpectVec(n, 0, 0, 1);
    ExpectVec(a, 0, 0, 1);
    ExpectVec(c, 0, 0, 1);
}
