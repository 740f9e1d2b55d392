// The 3DS reader on files as other writers store them: float colours, lists
// that name materials anywhere or nowhere, smoothing groups, map placement
// and two-sided materials.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

namespace {

const std::vector<Vec3> kQuad = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};

std::vector<uint8_t> FloatColour(uint16_t id, float r, float g, float b) {
    Bytes c;
    c.F32(r).F32(g).F32(b);
    return Chunk(id, c.data).data;
}

std::vector<uint8_t> F32Chunk(uint16_t id, float v) { return Chunk(id, F32(v)).data; }

// A box of side 2 around the origin: 8 shared corners, two triangles a side
// counter-clockwise from outside, sides +z, -z, -x, +x, +y, -y.
const std::vector<Vec3> kBoxCorners = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const std::vector<uint16_t> kBoxFaces = {4, 5, 6, 4, 6, 7, 1, 0, 3, 1, 3, 2, 0, 4, 7, 0, 7, 3,
                                         5, 1, 2, 5, 2, 6, 7, 6, 2, 7, 2, 3, 0, 1, 5, 0, 5, 4};

std::vector<uint8_t> SmoothingChunk(const std::vector<uint32_t>& groups) {
    Bytes b;
    for (uint32_t g : groups) b.U32(g);
    return Chunk(0x4150, b.data).data;
}

// The box in one material, its faces in the groups given (none: no chunk).
std::vector<uint8_t> SmoothedBox(const std::vector<uint32_t>& groups) {
    std::vector<uint16_t> all(12);
    for (uint16_t k = 0; k < 12; ++k) all[k] = k;
    std::vector<uint8_t> sub = FaceMaterial("grey", all);
    if (!groups.empty()) sub = Cat({sub, SmoothingChunk(groups)});
    return File3ds(Cat({Material(Cat({MaterialName("grey"), Diffuse(128, 128, 128)})),
                        NamedObject("Box01", Cat({Vertices(kBoxCorners), Faces(kBoxFaces, sub)}))}));
}

std::vector<uint32_t> GroupPerSide() {
    std::vector<uint32_t> g(12);
    for (int k = 0; k < 12; ++k) g[k] = 1u << (k / 2);
    return g;
}

// The normal of each corner of each face of the mesh, through its vertices.
Vec3 CornerNormal(const cMesh& m, int face, int corner) {
    return m.normals[m.groups[0].indices[3 * face + corner]];
}



}  // namespace

// Colours given only as floats (0x0010, or 0x0013 linear), as assimp's
// exporter writes every colour, read as byte colours are.
TEST(Reader3dsWriters, FloatColoursAreRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> diffuse;
        float want[3];
    } cases[] = {
        {"float colour", Chunk(0xA020, FloatColour(0x0010, 1, 0, 0)).data, {1, 0, 0}},
        {"linear float colour", Chunk(0xA020, FloatColour(0x0013, 0, 0.5f, 0.25f)).data, {0, 0.5f, 0.25f}},
        {"floats beyond 0 to 1 are clamped", Chunk(0xA020, FloatColour(0x0010, 2, -1, NAN)).data, {1, 0, 0}},
        {"bytes, then a linear float colour: the later one",
         Chunk(0xA020, Cat({Color24(0, 0, 255), FloatColour(0x0013, 0, 1, 0)})).data,
         {0, 1, 0}},
        {"black floats alone: white, as black bytes are", Chunk(0xA020, FloatColour(0x0010, 0, 0, 0)).data,
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = File3ds(Cat(
            {Material(Cat({MaterialName("red"), c.diffuse, Transparency(50)})),
             NamedObject("Box", Cat({Vertices(kQuad), Faces({0, 1, 2, 0, 2, 3}, FaceMaterial("red", {0, 1}))}))}));
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1) << c.what;
        ASSERT_EQ(o.meshCount, 1) << c.what;
        ASSERT_EQ(o.meshes[0].groupCount, 1) << c.what;
        const cFaceGroup& g = o.meshes[0].groups[0];
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(g.diffuse[k], c.want[k]) << c.what << " channel " << k;
        EXPECT_FLOAT_EQ(g.diffuse[3], 0.5f) << c.what;
        EXPECT_EQ(g.transparent, 1) << c.what;
    }
    // A float specular colour.
    std::vector<uint8_t> file = File3ds(Cat(
        {Material(Cat({MaterialName("m"), Chunk(0xA030, FloatColour(0x0010, 0.2f, 0.4f, 0.6f)).data})),
         NamedObject("Box", Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("m", {0}))}))}));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    EXPECT_FLOAT_EQ(o.meshes[0].groups[0].specular[2], 0.6f);
    // A float colour chunk shorter than its three floats is damage.
    file = File3ds(Material(Chunk(0xA020, Chunk(0x0010, {0, 0, 128, 63}).data).data));
    cObject broken(nullptr);
    EXPECT_EQ(broken.Load3dsMemory(file.data(), file.size()), 0);
}

// Materials are matched by name wherever they stand in the file; faces that
// no list of a known material names draw in the default material, after the
// groups of the lists.
TEST(Reader3dsWriters, FacesOutsideTheListsDrawInTheDefaultMaterial) {
    const std::vector<uint16_t> faces = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    auto object = [&](const std::vector<uint8_t>& lists) {
        return NamedObject("Plane", Cat({Vertices(kQuad), Faces(faces, lists)}));
    };
    const std::vector<uint8_t> red = Material(Cat({MaterialName("red"), Diffuse(255, 0, 0)}));
    struct Case {
        const char* what;
        std::vector<uint8_t> editor;
        std::vector<std::vector<uint16_t>> groups;  // each group's triangles (its indices)
        std::vector<float> green;                   // each group's diffuse green
    } cases[] = {
        {"faces in no list", Cat({red, object(FaceMaterial("red", {1}))}), {{0, 2, 3}, {0, 1, 2, 1, 2, 3}}, {0, 1}},
        {"a material defined after the object",
         Cat({object(FaceMaterial("red", {0, 1, 2})), red}),
         {{0, 1, 2, 0, 2, 3, 1, 2, 3}},
         {0}},
        {"a list of a material not defined", Cat({red, object(FaceMaterial("blue", {0, 2}))}),
         {{0, 1, 2, 0, 2, 3, 1, 2, 3}},
         {1}},
        {"a known and an unknown list", Cat({red, object(Cat({FaceMaterial("blue", {0, 1}), FaceMaterial("red", {1})}))}),
         {{0, 2, 3}, {0, 1, 2, 1, 2, 3}},
         {0, 1}},
        {"a later material and an unlisted face",
         Cat({object(FaceMaterial("red", {2, 0})), red}),
         {{1, 2, 3, 0, 1, 2}, {0, 2, 3}},
         {0, 1}},
        {"names still match by case", Cat({red, object(FaceMaterial("RED", {0, 1, 2}))}),
         {{0, 1, 2, 0, 2, 3, 1, 2, 3}},
         {1}},
        {"a face number past the faces in a list of a later material",
         Cat({object(FaceMaterial("red", {1, 9})), red}),
         {{0, 2, 3}, {0, 1, 2, 1, 2, 3}},
         {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = File3ds(c.editor);
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1) << c.what;
        ASSERT_EQ(o.meshCount, 1) << c.what;
        const cMesh& m = o.meshes[0];
        ASSERT_EQ(m.groupCount, (int)c.groups.size()) << c.what;
        for (int g = 0; g < m.groupCount; ++g) {
            const cFaceGroup& group = m.groups[g];
            ASSERT_EQ(3 * group.faceCount, (int)c.groups[g].size()) << c.what << " group " << g;
            for (size_t i = 0; i < c.groups[g].size(); ++i)
                EXPECT_EQ(group.indices[i], c.groups[g][i]) << c.what << " group " << g << " index " << i;
            EXPECT_FLOAT_EQ(group.diffuse[0], 1) << c.what << " group " << g;
            EXPECT_FLOAT_EQ(group.diffuse[1], c.green[g]) << c.what << " group " << g;
            EXPECT_FLOAT_EQ(group.ambient[0], 0) << c.what << " group " << g;
            EXPECT_FLOAT_EQ(group.diffuse[3], 1) << c.what << " group " << g;
            EXPECT_EQ(group.visibleCount, group.faceCount) << c.what;
        }
    }
    // Two objects: the first waits for a material defined after both, the
    // second does not; they keep the file's order.
    std::vector<uint8_t> file = File3ds(Cat({Material(MaterialName("early")),
                                             NamedObject("A", Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("late", {0}))})),
                                             NamedObject("B", Cat({Vertices(kQuad), Faces({0, 2, 3}, FaceMaterial("early", {0}))})),
                                             Material(Cat({MaterialName("late"), Diffuse(0, 255, 0)}))}));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    ASSERT_EQ(o.meshCount, 2);
    EXPECT_STREQ(o.meshes[0].name, "A");
    EXPECT_STREQ(o.meshes[1].name, "B");
    ASSERT_EQ(o.meshes[0].groupCount, 1);
    EXPECT_FLOAT_EQ(o.meshes[0].groups[0].diffuse[0], 0);
    EXPECT_FLOAT_EQ(o.meshes[0].groups[0].diffuse[1], 1);
    ASSERT_EQ(o.meshes[1].groupCount, 1);
    EXPECT_EQ(o.meshes[1].groups[0].indices[1], 2);
}

// Vertex normals are shared only by faces with a smoothing group in common:
// a box with a group per side has flat sides (each corner one vertex per
// side, copies of its position); group 0 is flat; one group for all, or no
// chunk, reads as before (8 vertices, smooth).
TEST(Reader3dsWriters, SmoothingGroupsPartTheNormals) {
    struct Case {
        const char* what;
        std::vector<uint32_t> groups;
        int vertices;
        bool flat;
    } cases[] = {
        {"a group per side", GroupPerSide(), 24, true},
        {"group 0 everywhere: every face flat", std::vector<uint32_t>(12, 0), 36, true},
        // Around each corner a z side (group 1), an x side (1 and 2) and a y side (2).
        {"sides joined through a side between them", {1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 2}, 8, false},
        {"one group for all", std::vector<uint32_t>(12, 1), 8, false},
        {"no smoothing chunk", {}, 8, false},
        {"a chunk shorter than the faces is left out", std::vector<uint32_t>(5, 0), 8, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = SmoothedBox(c.groups);
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1) << c.what;
        const cMesh& m = o.meshes[0];
        ASSERT_EQ(m.vertexCount, c.vertices) << c.what;
        ASSERT_EQ(m.groupCount, 1) << c.what;
        ASSERT_EQ(m.groups[0].faceCount, 12) << c.what;
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = m.positions[m.groups[0].indices[3 * f + k]];
                const Vec3& want = kBoxCorners[kBoxFaces[3 * f + k]];
                EXPECT_TRUE(p.x == want.x && p.y == want.y && p.z == want.z) << c.what << " face " << f;
                const float along = Dot(CornerNormal(m, f, k), m.groups[0].faceNormals[f]);
                if (c.flat) {
                    EXPECT_NEAR(along, 1, 1e-5) << c.what << " face " << f << " corner " << k;
                } else {
                    EXPECT_LT(along, 0.95f) << c.what << " face " << f << " corner " << k;
                }
            }
        if (c.vertices == 8) {
            EXPECT_EQ(m.positionOf, nullptr) << c.what;
            continue;
        }
        // The copies say which position they were made from; the first 8
        // vertices are the file's positions in order.
        ASSERT_NE(m.positionOf, nullptr) << c.what;
        EXPECT_EQ(m.positionCount, 8) << c.what;
        for (int v = 0; v < m.vertexCount; ++v) {
            const int p = m.positionOf[v];
            ASSERT_TRUE(p >= 0 && p < 8) << c.what;
            if (v < 8) {
                EXPECT_EQ(p, v) << c.what;
            }
            EXPECT_TRUE(m.positions[v].x == kBoxCorners[p].x && m.positions[v].y == kBoxCorners[p].y &&
                        m.positions[v].z == kBoxCorners[p].z)
                << c.what << " vertex " << v;
        }
    }
}

// A second object's copies number its positions after the first object's.
TEST(Reader3dsWriters, CopiesNumberPositionsAcrossTheObjects) {
    std::vector<uint16_t> all(12);
    for (uint16_t k = 0; k < 12; ++k) all[k] = k;
    const std::vector<uint8_t> sides = Cat({FaceMaterial("grey", all), SmoothingChunk(GroupPerSide())});
    std::vector<uint8_t> file = File3ds(Cat({Material(MaterialName("grey")),
                                             NamedObject("Plain", Cat({Vertices(kQuad), Faces({0, 1, 2})})),
                                             NamedObject("Box", Cat({Vertices(kBoxCorners), Faces(kBoxFaces, sides)}))}));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    ASSERT_EQ(o.meshCount, 2);
    EXPECT_EQ(o.meshes[0].positionOf, nullptr);
    const cMesh& box = o.meshes[1];
    ASSERT_EQ(box.vertexCount, 24);
    ASSERT_NE(box.positionOf, nullptr);
    std::set<int> numbers;
    for (int v = 0; v < box.vertexCount; ++v) numbers.insert(box.positionOf[v]);
    EXPECT_EQ(numbers, (std::set<int>{4, 5, 6, 7, 8, 9, 10, 11}));
}

// A map's tiling, offset and rotation move the texture coordinates of the
// faces of its material; a vertex that another group shares keeps its own
// coordinates in a copy. Two-sided materials mark their groups.
TEST(Reader3dsWriters, MapPlacementAndTwoSides) {
    auto placed = [](const std::vector<uint8_t>& placement) {
        return Material(Cat({MaterialName("tiled"), Chunk(0xA200, Cat({Chunk(0xA300, Str("wood.jpg")).data, placement})).data}));
    };
    const std::vector<TexCoord> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* what;
        std::vector<uint8_t> placement;
        TexCoord want[4];
    } cases[] = {
        {"tiled 4 x 2", Cat({F32Chunk(0xA354, 4), F32Chunk(0xA356, 2)}), {{0, 0}, {4, 0}, {4, 2}, {0, 2}}},
        {"moved", Cat({F32Chunk(0xA358, 0.5f), F32Chunk(0xA35A, -0.25f)}),
         {{0.5f, -0.25f}, {1.5f, -0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}}},
        {"tiled and moved", Cat({F32Chunk(0xA354, 2), F32Chunk(0xA358, 1)}), {{1, 0}, {3, 0}, {3, 1}, {1, 1}}},
        {"turned 90 degrees about the map's centre", F32Chunk(0xA35C, 90), {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"a scale of 0 and values that are no number place nothing",
         Cat({F32Chunk(0xA354, 0), F32Chunk(0xA356, NAN), F32Chunk(0xA358, INFINITY)}),
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = File3ds(Cat({placed(c.placement),
                                                 NamedObject("Floor", Cat({Vertices(kQuad), TexCoords3ds(unit),
                                                                           Faces({0, 1, 2, 0, 2, 3}, FaceMaterial("tiled", {0, 1}))}))}));
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1) << c.what;
        const cMesh& m = o.meshes[0];
        ASSERT_EQ(m.vertexCount, 4) << c.what;
        EXPECT_EQ(m.positionOf, nullptr) << c.what;
        for (int v = 0; v < 4; ++v) {
            EXPECT_NEAR(m.texCoords[v].u, c.want[v].u, 1e-5) << c.what << " vertex " << v;
            EXPECT_NEAR(m.texCoords[v].v, c.want[v].v, 1e-5) << c.what << " vertex " << v;
        }
        EXPECT_EQ(m.groups[0].twoSided, 0) << c.what;
    }

    // One face tiled, the other in a plain material, sharing corners 0 and 2:
    // the tiled face's corners are copies with the tiled coordinates.
    std::vector<uint8_t> file = File3ds(Cat(
        {placed(Cat({F32Chunk(0xA354, 4), F32Chunk(0xA356, 4)})),
         Material(Cat({MaterialName("leaf"), Chunk(0xA081, {}).data})),
         NamedObject("Floor", Cat({Vertices(kQuad), TexCoords3ds(unit),
                                   Faces({0, 1, 2, 0, 2, 3}, Cat({FaceMaterial("leaf", {1}), FaceMaterial("tiled", {0})}))}))}));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    const cMesh& m = o.meshes[0];
    ASSERT_EQ(m.groupCount, 2);
    EXPECT_EQ(m.groups[0].twoSided, 1);  // leaf
    EXPECT_EQ(m.groups[1].twoSided, 0);
    ASSERT_NE(m.positionOf, nullptr);
    EXPECT_EQ(m.positionCount, 4);
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 3; ++k) {
            const int v = m.groups[g].indices[k];
            const int p = m.positionOf[v];
            const float scale = g == 1 ? 4 : 1;
            EXPECT_FLOAT_EQ(m.texCoords[v].u, unit[p].u * scale) << "group " << g << " corner " << k;
            EXPECT_FLOAT_EQ(m.texCoords[v].v, unit[p].v * scale) << "group " << g << " corner " << k;
            EXPECT_FLOAT_EQ(m.positions[v].x, kQuad[p].x);
        }
}
