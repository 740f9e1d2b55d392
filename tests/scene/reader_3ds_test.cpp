// The 3DS reader on chunk trees written byte by byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/load_stop.h"
#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

namespace {

// A 2 by 1 rectangle in the z = 0 plane, its corners counter-clockwise seen from +z, so every face
// built on it gets a +z normal.
const std::vector<Vec3> kQuad = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};

// A red, half-transparent wood material and a square of two triangles using it.
std::vector<uint8_t> MinimalFile() {
    // The values the test checks come from here: diffuse 255 reads as 1, specular 51 as 51/255 =
    // 0.2, and transparency 50 as alpha 1 − 0.5 = 0.5. The object name "Cylinder01" reads as
    // "Cylinde".
    return File3ds(Cat({
        Material(Cat({MaterialName("wood"), Diffuse(255, 0, 0), Specular(0, 51, 0), Transparency(50),
                      TextureMap("wood.JPG")})),
        NamedObject("Cylinder01",
                    Cat({Vertices(kQuad), Faces({0, 1, 2, 0, 2, 3}, FaceMaterial("wood", {0, 1})),
                         TexCoords3ds({{0, 0}, {1, 0}, {1, 1}, {0, 1}})})),
    }));
}

// A failed load must leave no half-built meshes behind: the count stays 0 and the array pointer
// null.
void ExpectEmpty(const cObject& o) {
    EXPECT_EQ(o.meshCount, 0);
    EXPECT_EQ(o.meshes, nullptr);
}

}  // namespace

TEST(Reader3ds, MinimalFile) {
    std::vector<uint8_t> file = MinimalFile();
    cObject o(nullptr);
    // Load3dsMemory gives 1 for a file it read and 0 for one it rejects; the failure tests below
    // rely on the 0.
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    ASSERT_EQ(o.meshCount, 1);
    const cMesh& m = o.meshes[0];
    // Mesh names are cut to seven characters, so "Cylinder01" keeps only its first seven.
    EXPECT_STREQ(m.name, "Cylinde");
    ASSERT_EQ(m.vertexCount, 4);
    EXPECT_FLOAT_EQ(m.positions[2].x, 2);
    EXPECT_FLOAT_EQ(m.positions[2].y, 1);
    ASSERT_EQ(m.texCoordCount, 4);
    EXPECT_FLOAT_EQ(m.texCoords[2].u, 1);
    EXPECT_FLOAT_EQ(m.texCoords[2].v, 1);  // as stored, no flip
    ASSERT_EQ(m.groupCount, 1);
    const cFaceGroup& g = m.groups[0];
    ASSERT_EQ(g.faceCount, 2);
    const uint16_t want[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.indices[i], want[i]);
    // Every face here faces the viewer's side in its own group, so all of the group's faces count
    // as visible.
    EXPECT_EQ(g.visibleCount, 2);
    EXPECT_FLOAT_EQ(g.diffuse[0], 1);
    EXPECT_FLOAT_EQ(g.diffuse[1], 0);
    EXPECT_FLOAT_EQ(g.diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(g.specular[1], 0.2f);
    EXPECT_FLOAT_EQ(g.ambient[0], 0);
    // The ambient colour stays black from the material, but it carries the same alpha as the
    // diffuse colour, 0.5.
    EXPECT_FLOAT_EQ(g.ambient[3], 0.5f);
    EXPECT_EQ(g.transparent, 1);  // 50 % lets light through: the transparent pass draws it
    EXPECT_EQ(o.hasTransparent, 1);
    EXPECT_STREQ(g.materialName, "wood.JPG");  // as written: the texture lookup also cuts it
    // Corners 0, 1, 2 of kQuad run counter-clockwise from +z, so the face normal is (0, 0, 1).
    // Both vertex normals averaged from the two flat faces keep that normal.
    EXPECT_FLOAT_EQ(g.faceNormals[0].z, 1);
    EXPECT_FLOAT_EQ(m.normals[0].z, 1);
    EXPECT_FLOAT_EQ(m.normals[0].x, 0);
}

// Material lists, colours and percentages.
TEST(Reader3ds, MaterialsAndLists) {
    // groups is the expected group count. diffuse0 and ambient0 are the red channels of the first
    // group. alpha is its diffuse[3], which also decides both transparency flags.
    struct Case {
        const char* what;
        std::vector<uint8_t> editor;
        int groups;
        float diffuse0, ambient0, alpha;
    };
    // Shared by most cases. With a matched material, this gives two groups: the list's group with
    // face 1, then a default one with face 0.
    std::vector<uint8_t> mesh = Cat({Vertices(kQuad), Faces({0, 1, 2, 0, 2, 3}, FaceMaterial("m", {1}))});
    auto named = [](const std::vector<uint8_t>& body) { return NamedObject("box", body); };
    // `mesh` lists face 1 alone: face 0 draws in the default material, in a group after the list's.
    Case cases[] = {
        {"no material list: one group in the default colours",
         Cat({Material(MaterialName("m")), named(Cat({Vertices(kQuad), Faces({0, 1, 2})}))}), 1, 1, 0, 1},
        {"no material list and no materials", named(Cat({Vertices(kQuad), Faces({0, 1, 2, 0, 2, 3})})), 1, 1,
         0, 1},
        {"material defined later: matched", Cat({named(mesh), Material(MaterialName("m"))}), 2, 1, 0, 1},
        {"unknown material name: the default material", Cat({Material(MaterialName("other")), named(mesh)}), 1,
         1, 0, 1},
        {"case-sensitive names: the default material", Cat({Material(MaterialName("M")), named(mesh)}), 1, 1, 0,
         1},
        {"all colours black: diffuse white, ambient black",
         Cat({Material(Cat({MaterialName("m"), Diffuse(0, 0, 0)})), named(mesh)}), 2, 1, 0, 1},
        {"a colour seen elsewhere keeps black",
         Cat({Material(Cat({MaterialName("m"), Diffuse(0, 0, 0)})),
              Material(Cat({MaterialName("x"), Specular(9, 9, 9)})), named(mesh)}),
         2, 0, 0, 1},
        // The percentage is the light let through: the alpha is what stays.
        {"percentage 0: opaque", Cat({Material(Cat({MaterialName("m"), Transparency(0)})), named(mesh)}), 2,
         1, 0, 1},
        {"percentage 30 gives 0.7", Cat({Material(Cat({MaterialName("m"), Transparency(30)})), named(mesh)}),
         2, 1, 0, 0.7f},
        {"percentage 100: fully see-through",
         Cat({Material(Cat({MaterialName("m"), Transparency(100)})), named(mesh)}), 2, 1, 0, 0},
        {"percentage past 100: fully see-through",
         Cat({Material(Cat({MaterialName("m"), Transparency(150)})), named(mesh)}), 2, 1, 0, 0},
        {"transparency without a percentage: 10 %",
         Cat({Material(Cat({MaterialName("m"), Chunk(0xA050, {}).data})), named(mesh)}), 2, 1, 0, 0.9f},
        {"fraction 0.17 gives 0.83",
         Cat({Material(Cat({MaterialName("m"), TransparencyFraction(0.17f)})), named(mesh)}), 2, 1, 0, 0.83f},
        {"fraction 1: fully see-through",
         Cat({Material(Cat({MaterialName("m"), TransparencyFraction(1)})), named(mesh)}), 2, 1, 0, 0},
        {"whole number and fraction, as some exporters write both",
         Cat({Material(Cat({MaterialName("m"),
                            Chunk(0xA050, Cat({Chunk(0x0030, {17, 0}).data, Chunk(0x0031, F32(0.17f)).data}))
                                .data})),
              named(mesh)}),
         2, 1, 0, 0.83f},
        {"an unknown sub-chunk beside the percentage",
         Cat({Material(Cat({MaterialName("m"),
                            Chunk(0xA050, Cat({Chunk(0x0099, {1, 2, 3}).data, Chunk(0x0030, {25, 0}).data}))
                                .data})),
              named(mesh)}),
         2, 1, 0, 0.75f},
        {"empty list is no group: its face in the default material",
         Cat({Material(MaterialName("m")),
              named(Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("m", {}))}))}),
         1, 1, 0, 1},
        {"a material without a name matches nothing: the default material",
         Cat({Material(Diffuse(1, 2, 3)),
              named(Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("", {0}))}))}),
         1, 1, 0, 1},
    };
    // Each case is a fresh file and a fresh object, so no material or mesh carries over from an
    // earlier case.
    for (const Case& c : cases) {
        std::vector<uint8_t> file = File3ds(c.editor);
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1) << c.what;
        ASSERT_EQ(o.meshCount, 1) << c.what;
        EXPECT_EQ(o.meshes[0].vertexCount, 4) << c.what;
        ASSERT_EQ(o.meshes[0].groupCount, c.groups) << c.what;
        // Indexing groups[0] is only done when the case expects at least one group.
        if (c.groups) {
            const cFaceGroup& g = o.meshes[0].groups[0];
            EXPECT_FLOAT_EQ(g.diffuse[0], c.diffuse0) << c.what;
            EXPECT_FLOAT_EQ(g.ambient[0], c.ambient0) << c.what;
            EXPECT_FLOAT_EQ(g.diffuse[3], c.alpha) << c.what;
            // Both flags follow alpha below 1. For example, percentage 30 gives alpha 0.7 and both
            // flags set, while percentage 0 gives alpha 1 and both clear.
            EXPECT_EQ(g.transparent, c.alpha < 1) << c.what;
            EXPECT_EQ(o.hasTransparent, c.alpha < 1) << c.what;
        }
    }
}

// Face 1 is named by the lists of both "a" and "b". Object "p" has vertices and one texture pair
// but no face chunk.
TEST(Reader3ds, FacesNamedTwiceAndMissingCoordinates) {
    std::vector<uint8_t> file = File3ds(Cat({
        Material(MaterialName("a")),
        Material(MaterialName("b")),
        NamedObject("o", Cat({Vertices(kQuad), Faces({0, 1, 2, 0, 2, 3}, Cat({FaceMaterial("a", {1}),
                                                                              FaceMaterial("b", {1, 0})}))})),
        NamedObject("p", Cat({Vertices(kQuad), TexCoords3ds({{0.5f, 0.5f}})})),
    }));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    ASSERT_EQ(o.meshCount, 2);
    // Each list that names a face gets its own copy of it, so two faces fill three places. Group 0
    // holds face 1 (0, 2, 3), and group 1 holds faces 1 and 0 in the list's order.
    ASSERT_EQ(o.meshes[0].groupCount, 2);
    EXPECT_EQ(o.meshes[0].groups[0].faceCount, 1);
    EXPECT_EQ(o.meshes[0].groups[0].indices[2], 3);
    EXPECT_EQ(o.meshes[0].groups[1].faceCount, 2);
    EXPECT_EQ(o.meshes[0].groups[1].indices[0], 0);
    EXPECT_EQ(o.meshes[0].texCoordCount, 4);  // none in the file: one zero pair per vertex
    EXPECT_FLOAT_EQ(o.meshes[0].texCoords[3].u, 0);
    // With no face chunk there is nothing to group, so the mesh has vertices but no groups.
    EXPECT_EQ(o.meshes[1].groupCount, 0);
    EXPECT_EQ(o.meshes[1].texCoordCount, 4);  // fewer than the vertices: padded
    EXPECT_FLOAT_EQ(o.meshes[1].texCoords[0].u, 0.5f);
    EXPECT_FLOAT_EQ(o.meshes[1].texCoords[3].v, 0);
}

TEST(Reader3ds, LongNamesAreConsumedWhole) {
    // The name is far longer than the 79 characters kept. The reader must still step over all 200
    // bytes and the zero after them, or the next chunk would be read from the middle of the name.
    std::string longName(200, 'n');
    std::vector<uint8_t> file = File3ds(Cat({
        Material(Cat({MaterialName(longName), Diffuse(10, 20, 30)})),
        NamedObject(std::string(40, 'o'),
                    Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial(longName, {0}))})),
    }));
    cObject o(nullptr);
    ASSERT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
    ASSERT_EQ(o.meshCount, 1);
    EXPECT_STREQ(o.meshes[0].name, "ooooooo");
    ASSERT_EQ(o.meshes[0].groupCount, 1);  // both names cut to the same 79 characters
    // The group took the material's colour, 20/255 in green, which shows the cut names still
    // matched.
    EXPECT_FLOAT_EQ(o.meshes[0].groups[0].diffuse[1], 20 / 255.0f);
}

TEST(Reader3ds, DamagedFilesLoadNothing) {
    std::vector<uint8_t> good = MinimalFile();
    // Every proper prefix fails, down to the empty one (n = 0). Each cuts a chunk or a value short
    // somewhere.
    for (size_t n = 0; n < good.size(); ++n) {
        cObject o(nullptr);
        ASSERT_EQ(o.Load3dsMemory(good.data(), n), 0) << "prefix " << n;
        ExpectEmpty(o);
    }
    // Overwrites the 32-bit little-endian length that follows the 2-byte id of the chunk at offset
    // `at`. Offset 0 is the main chunk and offset 6 the editor chunk, right after the main chunk's
    // 6-byte header.
    auto withLength = [](std::vector<uint8_t> f, size_t at, uint32_t length) {
        // Byte i takes bits 8i to 8i+7 of the length, lowest byte first.
        for (int i = 0; i < 4; ++i) f[at + 2 + i] = (uint8_t)(length >> (8 * i));
        return f;
    };
    std::vector<uint8_t> mesh = Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("m", {0}))});
    Bytes vertexCountTooBig;
    // Length 20 is a 6-byte header, a 2-byte count and 12 bytes for one vertex. The count of 2
    // would need 24 bytes, so the count runs past the chunk.
    vertexCountTooBig.U16(0x4110).U32(6 + 2 + 12).U16(2).F32(0).F32(0).F32(0);
    Bytes faceCountTooBig;
    // Length 16 is 6 + 2 + 8 bytes, room for one face of three indices and a flags word. The count
    // of 500 claims far more.
    faceCountTooBig.U16(0x4120).U32(6 + 2 + 8).U16(500).U16(0).U16(1).U16(2).U16(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"not a 3DS file", Chunk(0x4D4E, {}).data},
        {"main chunk of length 0", withLength(good, 0, 0)},
        {"main chunk of length 5", withLength(good, 0, 5)},
        {"main chunk past the file", withLength(good, 0, (uint32_t)good.size() + 1)},
        {"editor chunk of length 0", withLength(good, 6, 0)},
        {"editor past its parent", withLength(good, 6, (uint32_t)good.size())},
        {"zero-length child", File3ds(Cat({Chunk(0x1234, {}).data, {0, 0, 0, 0, 0, 0}}))},
        {"vertex count past its chunk",
         File3ds(NamedObject("o", Cat({vertexCountTooBig.data, Faces({0, 1, 0})})))},
        {"face count past its chunk",
         File3ds(NamedObject("o", Cat({Vertices(kQuad), faceCountTooBig.data})))},
        {"vertex index past the vertices",
         File3ds(Cat({Material(MaterialName("m")),
                      NamedObject("o", Cat({Vertices(kQuad), Faces({0, 1, 4}, FaceMaterial("m", {0}))}))}))},
        {"vertex index past the vertices, no material list",
         File3ds(NamedObject("o", Cat({Vertices(kQuad), Faces({0, 1, 4})})))},
        {"face number past the faces",
         File3ds(Cat({Material(MaterialName("m")),
                      NamedObject("o", Cat({Vertices(kQuad), Faces({0, 1, 2}, FaceMaterial("m", {1}))}))}))},
        {"name without its zero", File3ds(Chunk(0x4000, {'a', 'b', 'c'}).data)},
        {"colour chunk too short", File3ds(Material(Chunk(0xA020, Chunk(0x0011, {1, 2}).data).data))},
        {"percentage too short", File3ds(Material(Chunk(0xA050, Chunk(0x0030, {1}).data).data))},
        {"fraction too short", File3ds(Material(Chunk(0xA050, Chunk(0x0031, {1, 2, 3}).data).data))},
        {"map amount too short", File3ds(Material(Chunk(0xA200, Chunk(0x0030, {1}).data).data))},
        {"map amount fraction too short", File3ds(Material(Chunk(0xA200, Chunk(0x0031, {1, 2}).data).data))},
    };
    for (const Case& c : cases) {
        cObject o(nullptr);
        // Each damaged file must be rejected as a whole, with no meshes kept from the chunks read
        // before the damage.
        EXPECT_EQ(o.Load3dsMemory(c.file.data(), c.file.size()), 0) << c.what;
        ExpectEmpty(o);
    }
}

// The reader's work grows with the file, however many materials its lists
// name: sixteen times the materials and lists (a material for each face)
// cost about sixteen times the thread's time, whether the materials come
// before the object or after it; a cost that grows with the square would
// take 256 times.
TEST(Reader3ds, CostGrowsWithTheFileWhateverItsMaterials) {
    using scenetest::ThreadCpuSeconds;
    // The least of a few loads: what the reading costs, not what a busy machine adds.
    auto cost = [&](int materials, bool after) {
        // No maps, so only the material lists and their lookups grow. `after` puts the materials
        // behind the object, which forces matching them by name once they are known.
        const std::vector<uint8_t> file = OneMaterialPerFace3ds(materials, 0, after);
        // Starts far above any real time, so the first run always sets it.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            cObject o(nullptr);
            // The thread's CPU time, so time spent waiting on other processes does not count.
            const double start = ThreadCpuSeconds();
            EXPECT_EQ(o.Load3dsMemory(file.data(), file.size()), 1);
            best = std::min(best, ThreadCpuSeconds() - start);
            // One material per face gives one group per material. A failed load counts as zero
            // groups and fails the check.
            EXPECT_EQ(o.meshCount == 1 ? o.meshes[0].groupCount : 0, materials);
        }
        return best;
    };
    const int small = 1000, large = 16 * small;
    for (bool after : {false, true}) {
        SCOPED_TRACE(after ? "materials after the object" : "materials before the object");
        const double a = cost(small, after), b = cost(large, after);
        // The bound is 48 times, three times the 16 a linear cost would take and far below the 256
        // of a square. The floor of 1 ms keeps a tiny small-file time from making the bound too
        // tight. For example, a = 0.0002 s still allows b up to 0.048 s.
        EXPECT_LT(b, 48 * std::max(a, 1e-3)) << a << " s, then " << b << " s";
    }
}
