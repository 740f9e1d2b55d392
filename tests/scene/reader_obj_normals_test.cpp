// The OBJ reader's corners and normals: computed face and vertex normals,
// each distinct corner (position, coordinate, normal) a vertex of its own,
// the file's normals kept, computed normals smooth across texture seams and
// parted by smoothing groups.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "same_meshes.h"
#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

TEST(ReaderObj, NormalsAndBounds) {
    cObject o(nullptr);
    Load(o, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 -1\nv 9 9 9\nf 1 2 3\nf 1 4 3\n");
    const cMesh& m = o.meshes[0];
    EXPECT_FLOAT_EQ(m.groups[0].faceNormals[0].z, 1);
    EXPECT_FLOAT_EQ(m.groups[0].faceNormals[1].x, 1);
    EXPECT_FLOAT_EQ(m.normals[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m.normals[0].z, 0.5f);
    EXPECT_TRUE(std::isnan(m.normals[4].x));  // used by no triangle
}

// A corner is the position, texture coordinate and normal it names, each by
// its own number; every distinct corner is one vertex of the mesh.
TEST(ReaderObj, CornersNameTheirOwnTextureCoordinatesAndNormals) {
    const Vec3 p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const TexCoord t[] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
    const Vec3 n[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const Vec3 none = {kComputed, 0, 0};
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    const std::string coordinates = "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\nvt 0.7 0.8\n";
    const std::string normals = "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
    struct Case {
        const char* what;
        std::string text;
        int vertices;  // of the one mesh
        std::vector<std::array<CornerValues, 3>> triangles;
    } cases[] = {
        {"a/t: coordinates by their own numbers",
         vertices + coordinates + "f 1/4 2/3 3/2\n",
         4,
         {{{{p[0], t[3], none}, {p[1], t[2], none}, {p[2], t[1], none}}}}},
        {"a/t/n and a//n",
         vertices + coordinates + normals + "f 1/2/3 2/3/2 3/4/1\nf 2//1 4//2 3//3\n",
         6,
         {{{{p[0], t[1], n[2]}, {p[1], t[2], n[1]}, {p[2], t[3], n[0]}}},
          // No coordinate named: the one in the position's place.
          {{{p[1], t[1], n[0]}, {p[3], t[3], n[1]}, {p[2], t[2], n[2]}}}}},
        {"a position with two coordinates is two vertices",
         vertices + coordinates + "f 1/1 2/2 3/3\nf 2/4 4/4 3/3\n",
         5,
         {{{{p[0], t[0], none}, {p[1], t[1], none}, {p[2], t[2], none}}},
          {{{p[1], t[3], none}, {p[3], t[3], none}, {p[2], t[2], none}}}}},
        {"negative numbers count back from the last of their own kind",
         vertices + coordinates + normals + "f -4/-1/-3 -3/-2/-2 -2/-4/-1\n",
         4,
         {{{{p[0], t[3], n[0]}, {p[1], t[2], n[1]}, {p[2], t[0], n[2]}}}}},
        {"a quad as a fan carries its corners",
         vertices + coordinates + normals + "f 1/4/1 2/3/1 4/2/2 3/1/2\n",
         4,
         {{{{p[0], t[3], n[0]}, {p[1], t[2], n[0]}, {p[3], t[1], n[1]}}},
          {{{p[0], t[3], n[0]}, {p[3], t[1], n[1]}, {p[2], t[0], n[1]}}}}},
        {"numbers naming none: the coordinate in the position's place, a computed normal",
         vertices + "vt 0.1 0.2\nvt 0.3 0.4\n" + "vn 0 0 1\n" + "f 1/9/5 2/0/-7 3/-3/1\n",
         4,
         {{{{p[0], t[0], none}, {p[1], t[1], none}, {p[2], {0, 0}, n[0]}}}}},
        {"objects restarting at 1 number their coordinates alike",
         vertices + coordinates + "f 1/4 2/3 3/2\n" +
             "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\n"
             "f 1/3 2/2 3/1\nf 1/1 2/1 3/1\n",
         4,
         {{{{p[0], t[3], none}, {p[1], t[2], none}, {p[2], t[1], none}}},
          {{{p[0], t[2], none}, {p[1], t[1], none}, {p[2], t[0], none}}},
          {{{p[0], t[0], none}, {p[1], t[0], none}, {p[2], t[0], none}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, c.text);
        EXPECT_EQ(o.meshes[0].vertexCount, c.vertices);
        ExpectCorners(o, c.triangles);
    }
}

// Blender's default cube with its unwrap and normals: 24 vertices, every
// triangle's corners with the coordinates and the one normal of their face.
TEST(ReaderObj, BlenderCubeGetsAVertexPerDistinctCorner) {
    using Cube = BlenderCube;
    auto vec = [](const float* a) { return Vec3{a[0], a[1], a[2]}; };
    std::vector<std::array<CornerValues, 3>> triangles;
    for (const auto& face : Cube::faces) {
        auto corner = [&](int i) {
            const int* c = face[i];
            return CornerValues{vec(Cube::v[c[0] - 1]),
                                {Cube::vt[c[1] - 1][0], Cube::vt[c[1] - 1][1]},
                                vec(Cube::vn[c[2] - 1])};
        };
        triangles.push_back({corner(0), corner(1), corner(2)});
        triangles.push_back({corner(0), corner(2), corner(3)});
    }
    cObject o(nullptr);
    Load(o, BlenderCubeObj());
    ASSERT_EQ(o.meshCount, 1);
    EXPECT_EQ(o.meshes[0].vertexCount, 24);
    ExpectCorners(o, triangles);
    // Each face's normal is the file's, not the mean over the cube's corner.
    EXPECT_TRUE(SameVec(o.meshes[0].normals[0], vec(Cube::vn[0])));
    EXPECT_EQ(o.meshes[0].normalShare, nullptr);

    // Computed again from the faces (as "cull" does, wound the other way),
    // every face stays flat: its corners are its own.
    o.frontFace = 0x900;
    o.ComputeNormals();
    const cMesh& m = o.meshes[0];
    for (int f = 0; f < m.groups[0].faceCount; ++f)
        for (int c = 0; c < 3; ++c) {
            const Vec3 got = m.normals[m.groups[0].indices[3 * f + c]], want = vec(Cube::vn[f / 2]);
            EXPECT_NEAR(got.x, -want.x, 1e-6);
            EXPECT_NEAR(got.y, -want.y, 1e-6);
            EXPECT_NEAR(got.z, -want.z, 1e-6);
        }
}

// Without normals in the file, corners that differ only by their texture
// coordinate keep one normal: smooth over the position, as if they were one
// vertex, also when the normals are computed again; a position's corners
// without a normal share only the faces around it that have none there.
TEST(ReaderObj, TextureSeamsPutNoCreaseInComputedNormals) {
    // A ridge of two faces, the seam along the ridge: positions 2 and 3 have a
    // coordinate for each face.
    const std::string ridge =
        "v 0 0 0\nv 1 0 1\nv 1 1 1\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0\nvt 0.5 1\n";
    cObject seam(nullptr), whole(nullptr);
    Load(seam, ridge + "f 1/1 2/2 3/3 4/4\nf 2/5 5/2 6/3 3/6\n");
    Load(whole, ridge + "f 1/1 2/2 3/3 4/4\nf 2/2 5/2 6/3 3/3\n");
    const cMesh &s = seam.meshes[0], &w = whole.meshes[0];
    ASSERT_EQ(s.vertexCount, 8);
    ASSERT_EQ(w.vertexCount, 6);
    for (float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign > 0 ? "as read" : "computed again, wound the other way");
        if (sign < 0)
            for (cObject* o : {&seam, &whole}) {
                o->frontFace = 0x900;  // as "cull" does
                o->ComputeNormals();
            }
        // Position 2 in both faces: its corner in the first face and in the second.
        const uint16_t* i = s.groups[0].indices;
        const Vec3 a = s.normals[i[1]], b = s.normals[i[6]];
        EXPECT_NE(i[1], i[6]);
        EXPECT_TRUE(SameVec(a, b));
        EXPECT_TRUE(SameVec(a, w.normals[1]));
        EXPECT_NEAR(a.y, 0, 1e-6);
        EXPECT_GT(sign * a.z, 0.5f);  // between the two faces' normals
    }
    EXPECT_NE(s.normalShare, nullptr);
    EXPECT_EQ(w.normalShare, nullptr);  // nothing split: every vertex its own

    // Corners with and without normals on one position: the file's normal for
    // the first, the face without normals alone for the second.
    cObject mixed(nullptr);
    Load(mixed, ridge + "vn 0 0 1\nf 1//1 2//1 3//1 4//1\nf 2 5 6 3\n");
    const cMesh& m = mixed.meshes[0];
    const uint16_t* i = m.groups[0].indices;
    EXPECT_TRUE(SameVec(m.normals[i[1]], {0, 0, 1}));
    const Vec3 own = m.groups[0].faceNormals[2];
    EXPECT_NEAR(m.normals[i[6]].x, own.x, 1e-6);
    EXPECT_NEAR(m.normals[i[6]].z, own.z, 1e-6);
}

namespace {

// Blender's cube of 8 shared positions without its normals, each face's line
// after the line before[f] ("" none): its corners a/t with coordinates, or
// the positions alone.
std::string CubeWithoutNormals(const std::vector<std::string>& before, bool coordinates) {
    std::string s = "# Blender v2.80 (sub 75) OBJ File: ''\nmtllib cube.mtl\no Cube\n";
    char line[96];
    for (const auto& v : BlenderCube::v) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", v[0], v[1], v[2]);
        s += line;
    }
    if (coordinates)
        for (const auto& t : BlenderCube::vt) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t[0], t[1]);
            s += line;
        }
    s += "usemtl Material\n";
    for (int f = 0; f < 6; ++f) {
        if (!before[f].empty()) s += before[f] + "\n";
        s += "f";
        for (const auto& c : BlenderCube::faces[f]) {
            std::snprintf(line, sizeof line, coordinates ? " %d/%d" : " %d", c[0], c[1]);
            s += line;
        }
        s += "\n";
    }
    return s;
}

}  // namespace

// At corners without a file normal, the faces of one smoothing group share
// their position's computed normal and faces of different groups do not;
// faces after "s off" or "s 0" are flat. The parts stay when the normals are
// computed again (as "cull" does). A file without "s" lines stays smooth.
TEST(ReaderObj, SmoothingGroupsPartComputedNormals) {
    auto vec = [](const float* a) { return Vec3{a[0], a[1], a[2]}; };
    const std::vector<std::string> none(6, ""),
        off = {"s off", "", "", "", "", ""}, zero = {"s 0", "", "", "", "", ""},
        sides = {"s 1", "s 2", "s 3", "s 4", "s 5", "s 6"}, one = {"s 1", "", "", "", "", ""},
        // The four sides one group, the top and the bottom another.
        ring = {"s 2", "s 1", "", "s 2", "s 1", ""}, offAndOn = {"s off", "s 1", "", "s off", "s 1", ""};
    // Per face: 'f' flat, 's' smooth with the faces beside it, 'r' smooth with
    // the sides beside it only.
    struct Case {
        const char* what;
        std::string text;
        const char* shading;
        int vertices;
    } cases[] = {
        {"s off", CubeWithoutNormals(off, false), "ffffff", 24},
        {"s 0", CubeWithoutNormals(zero, false), "ffffff", 24},
        {"a group per side", CubeWithoutNormals(sides, false), "ffffff", 24},
        {"s off, Blender's corners with coordinates", CubeWithoutNormals(off, true), "ffffff", 24},
        {"no s line", CubeWithoutNormals(none, false), "ssssss", 8},
        {"one group", CubeWithoutNormals(one, false), "ssssss", 8},
        {"the sides one group, top and bottom another", CubeWithoutNormals(ring, false), "frrfrr", 16},
        {"top and bottom flat, the sides one group", CubeWithoutNormals(offAndOn, false), "frrfrr", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, c.text);
        ASSERT_EQ(o.meshCount, 1);
        const cMesh& m = o.meshes[0];
        EXPECT_EQ(m.vertexCount, c.vertices);
        if (c.vertices > 8) {  // copies of the file's positions, moved together
            EXPECT_NE(m.positionOf, nullptr);
            for (int v = 0; v < m.vertexCount && m.positionOf; ++v)
                EXPECT_TRUE(SameVec(m.positions[v], vec(BlenderCube::v[m.positionOf[v]])));
        }
        for (float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(sign > 0 ? "as read" : "computed again, wound the other way");
            if (sign < 0) {
                o.frontFace = 0x900;
                o.ComputeNormals();
            }
            const cFaceGroup& g = m.groups[0];
            ASSERT_EQ(g.faceCount, 12);
            for (int t = 0; t < 12; ++t)
                for (int k = 0; k < 3; ++k) {
                    SCOPED_TRACE("triangle " + std::to_string(t) + " corner " + std::to_string(k));
                    const Vec3 n = m.normals[g.indices[3 * t + k]], face = vec(BlenderCube::vn[t / 2]);
                    EXPECT_NEAR(g.faceNormals[t].x, sign * face.x, 1e-6);
                    switch (c.shading[t / 2]) {
                        case 'f':  // the face's own normal
                            EXPECT_TRUE(SameVec(n, g.faceNormals[t]));
                            break;
                        case 's':  // between its face and others
                            EXPECT_FALSE(SameVec(n, g.faceNormals[t]));
                            EXPECT_GT(Dot(n, g.faceNormals[t]), 0.1f);
                            break;
                        default:  // between two sides, level
                            EXPECT_EQ(n.y, 0.0f);
                            EXPECT_GT(std::fabs(n.x), 0.1f);
                            EXPECT_GT(std::fabs(n.z), 0.1f);
                    }
                }
        }
    }

    // The file's normals outlast any group.
    cObject exported(nullptr);
    std::string text = BlenderCubeObj();
    text.replace(text.find("s off"), 5, "s 1");
    Load(exported, text);
    EXPECT_EQ(exported.meshes[0].vertexCount, 24);
    EXPECT_TRUE(SameVec(exported.meshes[0].normals[0], vec(BlenderCube::vn[0])));
}
