// The OBJ reader on small texts: statements, values and numbers as editors
// and exporters write them, damaged texts, files read through the buffer, and
// how faces number positions, coordinates and normals across objects.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "same_meshes.h"
#include "scene/object.h"
#include "scene_fixtures.h"

using namespace scenetest;

namespace {

struct Expected {
    int vertices;
    int texCoords;
    std::vector<uint16_t> indices;
};

}  // namespace

TEST(ReaderObj, ObjectsFacesAndNumbering) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> meshes;
    } cases[] = {
        {"one triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {{3, 3, {0, 1, 2}}}},
        {"quad as a fan", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", {{4, 4, {0, 1, 2, 0, 2, 3}}}},
        {"two objects numbered across the file",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 6 1 0\nf 4 5 6\nf 5 6 7\n",
         {{3, 3, {0, 1, 2}}, {4, 4, {0, 1, 2, 1, 2, 3}}}},
        {"second object's first face not on its first vertex",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 6 1 0\nf 5 6 7\nf 4 5 6\n",
         {{3, 3, {0, 1, 2}}, {4, 4, {1, 2, 3, 0, 1, 2}}}},
        {"objects restarting at 1",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 1 2 3\nf 3 2 1\n",
         {{3, 3, {0, 1, 2}}, {3, 3, {0, 1, 2, 2, 1, 0}}}},
        {"first face not on the first vertex",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 2 4 3\n",
         {{4, 4, {1, 3, 2}}}},
        {"a stray corner does not renumber the object",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 2 3 1\nf 1 2 4\n",
         {{3, 3, {1, 2, 0}}}},
        {"a corner in an earlier object does not renumber the second: it is a copy of its position",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf 5 6 4\nf 1 5 6\n",
         {{3, 3, {0, 1, 2}}, {4, 4, {1, 2, 0, 3, 1, 2}}}},
        {"corners outside the object are dropped",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 0 1 2\nf -4 1 2\nf 1 2 4\nf 1 2 99999999999\nf 3 1 2\n",
         {{3, 3, {0, 1, 2, 2, 0, 1}}}},
        // A corner with a normal and one without on the same position are two vertices.
        {"faces with normals",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 3 2 1\n",
         {{6, 6, {0, 1, 2, 3, 4, 5}}}},
        // Normal 1 names none (no vn line); a corner without a texture coordinate takes
        // the one in its position's place, which only position 1 has: positions 2 and 3
        // are then vertices 3 and 4 apart from their corners that name vt 1.
        {"every corner form after vt lines",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0\nf 1/1/1 2/1/1 3/1/1\nf 1/1 2/1 3/1\nf 3 2 1\nf 1//1 3//1 "
         "2//1\n"
         "f 2/1 3 1//1\n",
         {{5, 5, {0, 1, 2, 0, 1, 2, 3, 4, 0, 0, 3, 4, 1, 3, 0}}}},
        {"negative numbers count back from the last position",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 0 0\nv 6 0 0\nv 5 1 0\nf -3/-1/-1 -2/-1/-1 -1/-1/-1\n",
         {{3, 3, {0, 1, 2}}, {3, 3, {0, 1, 2}}}},
        {"pentagon as a fan, tabs between numbers",
         "v\t0 0 0\nv 1\t0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\nf\t1\t2 3  4\t 5\n",
         {{5, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}}}},
        {"fewer than three corners make no face",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1\nf\nf 1 2 3\n",
         {{3, 3, {0, 1, 2}}}},
        {"a corner that does not read ends the face",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 x 4\n",
         {{4, 4, {0, 1, 2}}}},
        {"vt after faces closes the object",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvt 0 0\nv 9 9 9\n",
         {{3, 3, {0, 1, 2}}, {1, 1, {}}}},
        {"vn after faces closes the object",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvn 0 0 1\n",
         {{3, 3, {0, 1, 2}}, {0, 0, {}}}},
        {"other statements are skipped",
         "# comment\no name\ng group\ns 1\nusemtl m\nmtllib x.mtl\n\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf "
         "1 2 3\n",
         {{3, 3, {0, 1, 2}}}},
        {"empty file", "", {{0, 0, {}}}},
        {"no newline at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3", {{3, 3, {0, 1, 2}}}},
        {"carriage returns", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {{3, 3, {0, 1, 2}}}},
        {"carriage returns alone", "v 0 0 0\rv 1 0 0\rv 0 1 0\r\rf 1 2 3\r", {{3, 3, {0, 1, 2}}}},
        {"a byte-order mark before the first line", "\xEF\xBB\xBFv 5 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         {{3, 3, {0, 1, 2}}}},
        {"indented lines", " v 7 7 7\n\tv 0 0 0\n \t v 1 0 0\n  \nv 0 1 0\n  f 2 3 4\n\t# note\n",
         {{4, 4, {1, 2, 3}}}},
        {"a line going on in the next", "v 0 \\\n0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2\\\r\n 3 \\ \n\\\n4\n",
         {{4, 4, {0, 1, 2, 0, 2, 3}}}},
        {"a comment ending in a backslash stops there", "# C:\\models\\\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         {{3, 3, {0, 1, 2}}}},
        {"a backslash inside a line ends its values", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 \\ 4\n",
         {{4, 4, {0, 1, 2}}}},
        {"a line going on at the end of the file", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n2 3 \\",
         {{3, 3, {0, 1, 2}}}},
        {"long line read whole",
         "# " + std::string(300, 'x') + " v 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         {{3, 3, {0, 1, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, c.text);
        ASSERT_EQ(o.meshCount, (int)c.meshes.size());
        for (size_t k = 0; k < c.meshes.size(); ++k) {
            const cMesh& m = o.meshes[k];
            const Expected& e = c.meshes[k];
            EXPECT_EQ(m.vertexCount, e.vertices);
            EXPECT_EQ(m.texCoordCount, e.texCoords);
            EXPECT_STREQ(m.name, "");
            ASSERT_EQ(m.groupCount, 1);
            const cFaceGroup& g = m.groups[0];
            ASSERT_EQ(g.faceCount * 3, (int)e.indices.size());
            EXPECT_EQ(g.visibleCount, g.faceCount);
            for (size_t i = 0; i < e.indices.size(); ++i) {
                EXPECT_EQ(g.indices[i], e.indices[i]) << "index " << i;
                EXPECT_EQ(g.visibleIndices[i], e.indices[i]);
            }
            EXPECT_FLOAT_EQ(g.ambient[0], 1);
            EXPECT_FLOAT_EQ(g.diffuse[0], 0);
            EXPECT_FLOAT_EQ(g.diffuse[3], 1);
            EXPECT_FLOAT_EQ(g.specular[3], 1);
            EXPECT_EQ(g.baseTexture, 0);
        }
    }
}

TEST(ReaderObj, ValuesAndTextureCoordinates) {
    cObject o(nullptr);
    Load(o, "v 1.5 -2e1 +3.25\nv 1 2\nv 0x10 0 0\nvt 0.25 0.75\nv 0 1 0\nf 1/1 2/1 3/1\n");
    ASSERT_EQ(o.meshCount, 1);
    const cMesh& m = o.meshes[0];
    ASSERT_EQ(m.vertexCount, 4);
    EXPECT_FLOAT_EQ(m.positions[0].x, 1.5f);
    EXPECT_FLOAT_EQ(m.positions[0].y, -20);
    EXPECT_FLOAT_EQ(m.positions[0].z, 3.25f);
    EXPECT_FLOAT_EQ(m.positions[1].y, 2);
    EXPECT_FLOAT_EQ(m.positions[1].z, 0);  // not found: 0
    EXPECT_FLOAT_EQ(m.positions[2].y, 0);  // "0x10" stops after the 0
    ASSERT_EQ(m.texCoordCount, 4);         // one coordinate, padded to the vertices
    EXPECT_FLOAT_EQ(m.texCoords[0].u, 0.25f);
    EXPECT_FLOAT_EQ(m.texCoords[0].v, 0.75f);
    EXPECT_FLOAT_EQ(m.texCoords[3].u, 0);
    ASSERT_EQ(m.groups[0].faceCount, 1);
}

TEST(ReaderObj, NumbersIgnoreTheLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    std::string keep = saved ? saved : "C";
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    cObject o(nullptr);
    Load(o, "v 0.5 1.25 -2.5\nf 1 1 1\n");
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_FLOAT_EQ(o.meshes[0].positions[0].y, 1.25f);
    EXPECT_FLOAT_EQ(o.meshes[0].positions[0].z, -2.5f);
    if (!comma) GTEST_LOG_(INFO) << "no comma locale installed; read in the C locale only";
}

// Damaged or odd texts: every face kept addresses its own mesh.
TEST(ReaderObj, DamagedTextsStayInsideTheirMeshes) {
    const std::string cases[] = {
        "f 1 2 3\n",                                       // faces without vertices
        "v\nv\nv\nf 1 2 3\n",                              // "v" without values is no position
        "v 1 2 3\nf",                                      // cut after "f"
        "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3",              // cut before the newline
        "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 -",              // cut inside a number
        std::string("v 1 2 3\0v 4 5 6\nf 1\0 2 3\n", 25),  // NUL bytes
        "v 1e999 -1e999 nan\nv inf 0 0\nv 0 0 0\nf 1 2 3\n",
        "v 1 2 3\nf 2147483648 1 1\nf 1 1 -2147483649\n",
        "vt 1 1\nvt 2 2\nf 1/1 1/1 1/1\nv 0 0 0\nf 1/5 1/6 1/7\n",
        "\xff\xfe\x00\x01v f v f\n\n\n",
    };
    for (const std::string& text : cases) {
        cObject o(nullptr);
        ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1) << text;
        ASSERT_GE(o.meshCount, 1);
        for (int k = 0; k < o.meshCount; ++k) {
            const cMesh& m = o.meshes[k];
            EXPECT_GE(m.texCoordCount, m.vertexCount);
            for (int g = 0; g < m.groupCount; ++g)
                for (int i = 0; i < 3 * m.groups[g].faceCount; ++i)
                    ASSERT_LT(m.groups[g].indices[i], m.vertexCount) << text;
        }
    }
}

// Decimals of every length and form read bit for bit as the full conversion
// reads them (signs, zeros, trailing zeros, many digits, exponents).
TEST(ReaderObj, DecimalsRoundAsTheFullConversion) {
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "0.0",
                                        "-0.000000",
                                        "1",
                                        "930.000000",
                                        "952.375000",
                                        "16777216",
                                        "16777217",
                                        "16777217.0",
                                        "0.1",
                                        "0.3",
                                        "-0.7",
                                        "123456.789",
                                        "3.4028235e38",
                                        "1e-7",
                                        "0.00000000001",
                                        "0.0000001",
                                        "99999999999999999999.5",
                                        "1.",
                                        "007.250",
                                        "12345678.9"};
    uint64_t seed = 12345;
    auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 20000; ++i) {
        const int whole = (int)(next() >> 60), fraction = (int)(next() >> 59) % 14;
        std::string n = (next() & 1) ? "-" : "";
        for (int d = 0; d <= whole; ++d) n += char('0' + (next() >> 40) % 10);
        if (fraction) {
            n += '.';
            for (int d = 0; d < fraction; ++d) n += char('0' + (next() >> 40) % 10);
            if (next() & 1) n += "000";
        }
        numbers.push_back(n);
    }
    std::string text;
    for (const std::string& n : numbers) text += "v " + n + " " + n + " 0\n";
    cObject o(nullptr);
    Load(o, text);
    ASSERT_EQ(o.meshes[0].vertexCount, (int)numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const float expected = std::strtof(numbers[i].c_str(), nullptr), got = o.meshes[0].positions[i].x;
        ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << numbers[i] << " read as " << got;
    }
}

// A file read from disk gives exactly the meshes of its text in memory,
// whatever the read buffer cuts: several objects, a line longer than the
// buffer, CRLF line ends and a last line without its newline.
TEST(ReaderObj, FileReadsAsItsText) {
    std::string text = "# model\r\n";
    for (int object = 0; object < 6; ++object) {
        const int side = 90;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                text += "v " + std::to_string(x * 0.37 + object) + " " + std::to_string(y * 1.25) + " " +
                        std::to_string((x * y) % 7 * -0.01) + (object % 2 ? "\r\n" : "\n");
        for (int v = 0; v < side * side; ++v) text += "vt " + std::to_string(v % side / 90.0) + " 0.5\n";
        if (object == 2) text += "# " + std::string(3 << 20, 'x') + "\n";
        const int base = object * side * side + 1;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int a = base + y * side + x, b = a + 1, c = a + side, d = c + 1;
                text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/1 " +
                        std::to_string(d) + "/1 " + std::to_string(c) + "/1\n";
            }
    }
    text += "f 1 2 3";
    TempDir dir;
    dir.Write("model.obj", text);
    cObject fromFile(nullptr), fromText(nullptr);
    ASSERT_EQ(fromFile.LoadObj(dir.File("model.obj").c_str()), 1);
    Load(fromText, text);
    ASSERT_EQ(fromFile.meshCount, 6);
    ExpectSameMeshes(fromFile, fromText);
    // The last line's face, on the first object's positions, is the last mesh's too.
    EXPECT_EQ(fromText.meshes[5].groups[0].faceCount, 89 * 89 * 2 + 1);
}

namespace {

// A grid of side x side positions with a texture coordinate each, its
// squares as quads of a/t corners, then a second object numbered on.
std::string GridObj(int side) {
    std::string text = "# grid\no grid\n";
    for (int object = 0; object < 2; ++object) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                text += "v " + std::to_string(x * 0.5 + object) + " " + std::to_string(y * 0.25) + " " +
                        std::to_string((x + y) % 5 * -0.1) + "\n";
        for (int v = 0; v < side * side; ++v)
            text += "vt " + std::to_string(v % side / double(side)) + " " + std::to_string(v / side / double(side)) + "\n";
        text += "s 1\n";
        const int base = object * side * side + 1;
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const int a = base + y * side + x, b = a + 1, c = a + side, d = c + 1;
                for (int corner : {a, b, d, c}) {
                    text += (corner == a ? "f " : " ") + std::to_string(corner) + "/" + std::to_string(corner);
                }
                text += "\n";
            }
    }
    return text;
}

}  // namespace

// A text as editors leave it reads as its plain form, from memory and from a
// file: a byte-order mark, indented lines, lines going on after a backslash,
// CR or CR LF line ends, and all of them at once; on files of several read
// buffers too, where a line going on or a CR LF falls on the buffer's end.
TEST(ReaderObj, EditorTextReadsAsThePlainText) {
    const std::pair<const char*, std::string> plains[] = {
        {"Blender's cube", BlenderCubeObj()},
        {"a grid of quads", GridObj(12)},
        {"normals and negative numbers",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 -1\nf -4//1 -3//1 -2//1 -1//1\nf 4//2 3//2 1//2\n"},
        {"no line end at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3"},
    };
    const char* const forms[] = {"bom",       "indented",      "continued",  "cr", "crlf", "cr continued",
                                 "crlf continued indented", "bom indented continued cr"};
    TempDir dir;
    for (const auto& plain : plains) {
        cObject want(nullptr);
        Load(want, plain.second);
        ASSERT_GT(want.TriangleCount(), 0) << plain.first;
        for (const char* form : forms) {
            SCOPED_TRACE(std::string(plain.first) + ", " + form);
            const std::string text = EditorText(plain.second, form);
            cObject fromText(nullptr), fromFile(nullptr);
            Load(fromText, text);
            ExpectSameMeshes(fromText, want);
            dir.Write("model.obj", text);
            ASSERT_EQ(fromFile.LoadObj(dir.File("model.obj").c_str()), 1);
            ExpectSameMeshes(fromFile, want);
        }
    }

    // Files of several reads (the reader reads 1 MiB at a time): the line end
    // of a line going on, CR LF or CR alone, falls on the first read's end,
    // the CR as its last byte, two bytes before or a byte after.
    const std::string grid = GridObj(150);
    cObject want(nullptr);
    Load(want, grid);
    const size_t read = size_t(1) << 20;
    for (const char* form : {"crlf continued", "cr continued", "crlf"}) {
        const std::string text = EditorText(grid, form);
        ASSERT_GT(text.size(), 3 * read);
        const bool continued = std::strstr(form, "continued") != nullptr;
        const size_t at = text.rfind(continued ? "\\\r" : "\r", read - 100);
        ASSERT_NE(at, std::string::npos);
        const size_t cr = at + (continued ? 1 : 0);
        for (size_t shift = 0; shift < 4; ++shift) {
            SCOPED_TRACE(std::string(form) + ", the CR at " + std::to_string(shift) + " bytes from the read's end - 2");
            const size_t length = read - 2 + shift - cr;  // of a comment put first
            dir.Write("model.obj", "#" + std::string(length - 2, 'x') + "\n" + text);
            cObject fromFile(nullptr);
            ASSERT_EQ(fromFile.LoadObj(dir.File("model.obj").c_str()), 1);
            ExpectSameMeshes(fromFile, want);
        }
    }
}

namespace {

// A text of two meshes and the triangles they draw, in order.
struct TwoMeshes {
    const char* what;
    std::string text;
    std::vector<std::array<CornerValues, 3>> triangles;
};

void ExpectTwoMeshes(const std::vector<TwoMeshes>& cases) {
    for (const TwoMeshes& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, c.text);
        EXPECT_EQ(o.meshCount, 2);
        ExpectCorners(o, c.triangles);
    }
}

}  // namespace

// A face's numbers index the file's whole lists: faces after later vertex
// lines reach back to positions, coordinates and normals of earlier objects,
// as scanners, scripts and exporters write them.
TEST(ReaderObj, FacesReachBackToEarlierLines) {
    const int columns = 21, rows = 20;
    std::vector<Vec3> position;  // the grid's, row after row (in steps of 1/64: exact in the text)
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            position.push_back(
                {(float)c, (float)r, (float)(std::round(16 * std::sin(0.4 * c) * std::cos(0.3 * r)) / 64)});
    std::vector<std::array<int, 3>> triangle;  // 1-based position numbers, row after row
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < columns; ++c) {
            const int a = (r - 1) * columns + c, b = a + 1, d = r * columns + c + 1, e = d - 1;
            triangle.push_back({a, b, d});
            triangle.push_back({a, d, e});
        }
    const int perRow = 2 * (columns - 1);
    auto v = [&](int from, int to) {
        std::string s;
        for (int i = from; i < to; ++i)
            s += "v " + std::to_string(position[i].x) + " " + std::to_string(position[i].y) + " " +
                 std::to_string(position[i].z) + "\n";
        return s;
    };
    auto f = [&](size_t from, size_t to) {
        std::string s;
        for (size_t t = from; t < to; ++t)
            s += "f " + std::to_string(triangle[t][0]) + " " + std::to_string(triangle[t][1]) + " " +
                 std::to_string(triangle[t][2]) + "\n";
        return s;
    };
    const Vec3 none = {kComputed, 0, 0};
    std::vector<std::array<CornerValues, 3>> grid;
    for (const auto& t : triangle)
        grid.push_back({{{position[t[0] - 1], {0, 0}, none},
                         {position[t[1] - 1], {0, 0}, none},
                         {position[t[2] - 1], {0, 0}, none}}});

    // A row's positions, then the faces joining it to the row before.
    std::string byRows = v(0, columns);
    for (int r = 1; r < rows; ++r)
        byRows += v(r * columns, (r + 1) * columns) + f((r - 1) * perRow, r * perRow);
    const std::string whole = v(0, rows * columns) + f(0, triangle.size());

    // Every position first, then before each face a normal and three
    // coordinates of its own, which the face numbers back from itself.
    std::string perFace = v(0, rows * columns);
    std::vector<std::array<CornerValues, 3>> perFaceGrid = grid;
    for (size_t t = 0; t < triangle.size(); ++t) {
        const Vec3 n = {0, (float)(t % 7) * 0.125f, 1};
        std::string coordinates, face = "f";
        for (int i = 0; i < 3; ++i) {
            const TexCoord uv = {(float)t, 0.25f * (float)(i + 1)};
            coordinates += "vt " + std::to_string(uv.u) + " " + std::to_string(uv.v) + "\n";
            face += " " + std::to_string(triangle[t][i]) + "/" + std::to_string(i - 3) + "/-1";
            perFaceGrid[t][i].uv = uv;
            perFaceGrid[t][i].normal = n;
        }
        perFace += "vn 0 " + std::to_string(n.y) + " 1\n" + coordinates + face + "\n";
    }

    struct Case {
        const char* what;
        std::string text;
        const std::vector<std::array<CornerValues, 3>>& triangles;
        int meshes;
        int firstPositions;  // of the first mesh; each mesh after it has a row
    } cases[] = {
        // Rows 0 and 1 make the first object; every later row its own mesh.
        {"a grid written row by row", byRows, grid, rows - 1, 2 * columns},
        // Objects of no positions of their own go on in the mesh before them.
        {"a normal and coordinates before each face", perFace, perFaceGrid, 1, rows * columns},
    };
    cObject one(nullptr);
    Load(one, whole);
    ASSERT_EQ(one.meshCount, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, c.text);
        EXPECT_EQ(o.meshCount, c.meshes);
        ExpectCorners(o, c.triangles);
        // Every vertex says its position (the mesh's own first, in their
        // order), and the computed normals are those of the grid as one
        // object: smooth where the rows meet.
        int copies = 0;
        for (int k = 0; k < o.meshCount; ++k) {
            const cMesh& m = o.meshes[k];
            ASSERT_NE(m.positionOf, nullptr) << "mesh " << k;
            const int first = k == 0 ? 0 : (k + 1) * columns;
            EXPECT_EQ(m.positionCount, k == 0 ? c.firstPositions : columns);
            for (int i = 0; i < m.vertexCount; ++i) {
                const int p = m.positionOf[i];
                ASSERT_TRUE(p >= 0 && p < rows * columns);
                EXPECT_TRUE(SameVec(m.positions[i], position[p]));
                if (i < m.positionCount) {
                    EXPECT_EQ(p, first + i);
                }
                copies += i >= m.positionCount;
                if (c.meshes > 1) {
                    EXPECT_TRUE(SameVec(m.normals[i], one.meshes[0].normals[p])) << "vertex " << i;
                }
            }
        }
        EXPECT_GT(copies, 0);
    }

    // Negative numbers count back from the last line read, across objects.
    cObject back(nullptr);
    Load(back,
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nf 1 2 3\nv 1 1 0\nvt 0.25 0.25\nf -3/-2 -1/-1 -2/-2\n");
    ASSERT_EQ(back.meshCount, 2);
    ExpectCorners(back,
                  {{{{{0, 0, 0}, {0.5f, 0.5f}, none}, {{1, 0, 0}, {0, 0}, none}, {{0, 1, 0}, {0, 0}, none}}},
                   {{{{1, 0, 0}, {0.5f, 0.5f}, none},
                     {{1, 1, 0}, {0.25f, 0.25f}, none},
                     {{0, 1, 0}, {0.5f, 0.5f}, none}}}});
}

// A face of a later object reaches back to whatever an earlier one read:
// positions, coordinates and normals its own faces named in their order or in
// another, some it never named, and positions past what one mesh holds.
TEST(ReaderObj, LaterFacesReachWhateverEarlierObjectsRead) {
    const Vec3 none = {kComputed, 0, 0};
    const Vec3 p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    const TexCoord t[] = {{0.125f, 0.25f}, {0.375f, 0.5f}, {0.625f, 0.75f}, {0.875f, 1}, {0.5f, 0.5f}};
    const Vec3 n[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const std::string threePositions = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string coordinates = "vt 0.125 0.25\nvt 0.375 0.5\nvt 0.625 0.75\nvt 0.875 1\n";
    const std::string normals = "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
    const std::string later = "v 1 1 0\nvt 0.5 0.5\n";  // position 4, coordinate 5
    const std::vector<TwoMeshes> cases = {
        {"coordinates and normals named in the order of the positions",
         threePositions + coordinates + normals + "f 1/1/1 2/2/2 3/3/3\n" + later + "f 1/2/3 4/5/2 3/4/1\n",
         {{{{p[0], t[0], n[0]}, {p[1], t[1], n[1]}, {p[2], t[2], n[2]}}},
          {{{p[0], t[1], n[2]}, {p[3], t[4], n[1]}, {p[2], t[3], n[0]}}}}},
        {"coordinates and normals named in another order, or not at all",
         threePositions + coordinates + normals + "f 1/3/2 2/4/2 3/2/3\n" + later + "f 2/1/1 4/5/3 3/3/2\n",
         {{{{p[0], t[2], n[1]}, {p[1], t[3], n[1]}, {p[2], t[1], n[2]}}},
          {{{p[1], t[0], n[0]}, {p[3], t[4], n[2]}, {p[2], t[2], n[1]}}}}},
        {"positions taking the coordinates of their object's own order",
         threePositions + coordinates + "f 3 2 1\n" + later + "f 2 4 1\n",
         {{{{p[2], t[2], none}, {p[1], t[1], none}, {p[0], t[0], none}}},
          {{{p[1], t[1], none}, {p[3], t[4], none}, {p[0], t[0], none}}}}},
    };
    // An object of more positions than a mesh holds, whose faces name only
    // its first three and one past them: the next reaches the ones after.
    const int many = 65540;
    std::string scan = threePositions;
    for (int i = 3; i < many; ++i) scan += "v " + std::to_string(i) + " 2 0\n";
    scan += "f 1 2 3\nf 1 2 " + std::to_string(many - 3) + "\n";
    scan += "v 0 0 1\nf " + std::to_string(many + 1) + " " + std::to_string(many - 1) + " " +
            std::to_string(many) + "\n";
    const TexCoord zero = {0, 0};
    const Vec3 last = {float(many - 1), 2, 0}, beforeLast = {float(many - 2), 2, 0};
    const Vec3 past = {float(many - 4), 2, 0};
    std::vector<std::array<CornerValues, 3>> scanTriangles = {
        {{{p[0], zero, none}, {p[1], zero, none}, {p[2], zero, none}}},
        {{{p[0], zero, none}, {p[1], zero, none}, {past, zero, none}}},
        {{{p[4], zero, none}, {beforeLast, zero, none}, {last, zero, none}}}};
    ExpectTwoMeshes(cases);
    SCOPED_TRACE("positions past what a mesh holds");
    cObject o(nullptr);
    Load(o, scan);
    ASSERT_GE(o.meshCount, 2);
    ExpectCorners(o, scanTriangles);
}

namespace {

// A grid of side x side positions in the plane z = 0 from (x0, 0), and its
// squares as triangles of the grid's own positions (0-based), row by row.
std::vector<Vec3> GridPositions(int side, float x0) {
    std::vector<Vec3> p;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) p.push_back({x0 + (float)c, (float)r, (float)((r + c) % 3) / 4});
    return p;
}
std::vector<std::array<int, 3>> GridTriangles(int side) {
    std::vector<std::array<int, 3>> t;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const int a = r * side + c, b = a + 1, d = a + side + 1, e = a + side;
            t.push_back({a, b, d});
            t.push_back({a, d, e});
        }
    return t;
}
std::string PositionLines(const std::vector<Vec3>& p) {
    std::string s;
    for (const Vec3& v : p)
        s += "v " + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + "\n";
    return s;
}
// Faces of triangles t[from..] then t[..from), numbered from `first`.
std::string FaceLines(const std::vector<std::array<int, 3>>& t, size_t from, int first) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) {
        const auto& f = t[(from + i) % t.size()];
        s += "f " + std::to_string(f[0] + first) + " " + std::to_string(f[1] + first) + " " +
             std::to_string(f[2] + first) + "\n";
    }
    return s;
}
std::vector<std::array<CornerValues, 3>> Corners(const std::vector<Vec3>& p,
                                                 const std::vector<std::array<int, 3>>& t, size_t from) {
    const Vec3 none = {kComputed, 0, 0};
    std::vector<std::array<CornerValues, 3>> out;
    for (size_t i = 0; i < t.size(); ++i) {
        const auto& f = t[(from + i) % t.size()];
        out.push_back({{{p[f[0]], {0, 0}, none}, {p[f[1]], {0, 0}, none}, {p[f[2]], {0, 0}, none}}});
    }
    return out;
}

}  // namespace

// An object numbered from 1 again, as files joined end to end number each
// part, reads from its own first position, whichever position its first
// face starts on; its coordinates count from its own first too, and numbers
// counted back from the last read name the same corners as in any file.
TEST(ReaderObj, ObjectsNumberedFromOneAgainStartAtTheirFirstPosition) {
    const Vec3 none = {kComputed, 0, 0};
    const int side = 6;
    const std::vector<Vec3> a = GridPositions(side, 0), b = GridPositions(side, 10);
    const std::vector<std::array<int, 3>> t = GridTriangles(side);
    const size_t middle = t.size() / 2 + 3;  // a face that starts on neither object's first position
    std::vector<std::array<CornerValues, 3>> both = Corners(a, t, 0), second = Corners(b, t, middle);
    both.insert(both.end(), second.begin(), second.end());

    // A small first object, then one of more positions than it has.
    const std::vector<Vec3> small = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<std::array<CornerValues, 3>> afterSmall = {
        {{{small[0], {0, 0}, none}, {small[1], {0, 0}, none}, {small[2], {0, 0}, none}}}};
    afterSmall.insert(afterSmall.end(), second.begin(), second.end());

    const Vec3 q[] = {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}};
    const TexCoord uv[] = {{0.125f, 0}, {0.25f, 0}, {0.375f, 0}, {0.5f, 0}};
    const std::string square = PositionLines(small) + "f 1 2 3\n";
    ExpectTwoMeshes({
        {"the first face on its second position",
         square + PositionLines({q[0], q[1], q[2], q[3]}) + "f 2 3 4\n",
         {afterSmall[0], {{{q[1], {0, 0}, none}, {q[2], {0, 0}, none}, {q[3], {0, 0}, none}}}}},
        {"a grid whose faces begin in its middle, after one of as many positions",
         PositionLines(a) + FaceLines(t, 0, 1) + PositionLines(b) + FaceLines(t, middle, 1), both},
        {"a grid whose faces begin in its middle, after a smaller object",
         square + PositionLines(b) + FaceLines(t, middle, 1), afterSmall},
        {"coordinates numbered from the object's first",
         PositionLines(small) + "vt 0.875 0.875\nf 1 2 3\n" + PositionLines({q[0], q[1], q[2], q[3]}) +
             "vt 0.125 0\nvt 0.25 0\nvt 0.375 0\nvt 0.5 0\nf 2/2 3/3 4/4\nf 4/1 3/2 2/3\n",
         {{{{small[0], {0.875f, 0.875f}, none}, {small[1], {0, 0}, none}, {small[2], {0, 0}, none}}},
          {{{q[1], uv[1], none}, {q[2], uv[2], none}, {q[3], uv[3], none}}},
          {{{q[3], uv[0], none}, {q[2], uv[1], none}, {q[1], uv[2], none}}}}},
        {"numbers counted back beside numbers from 1",
         square + PositionLines({q[0], q[1], q[2], q[3]}) + "f 2 3 4\nf -4 -1 -2\n",
         {afterSmall[0],
          {{{q[1], {0, 0}, none}, {q[2], {0, 0}, none}, {q[3], {0, 0}, none}}},
          {{{q[0], {0, 0}, none}, {q[3], {0, 0}, none}, {q[2], {0, 0}, none}}}}},
    });
}

// Points and lines name positions as the faces do: one that names an
// object's own positions by the file's numbers says the file numbers them
// so, and the faces after it keep the file's numbers, also where they reach
// back to an earlier object (a square, guide points, then the square's last
// face); in a file whose objects each number their lines from 1 again, a
// line numbered so is read so.
TEST(ReaderObj, FacesAfterGuidePointsKeepTheFilesNumbers) {
    const Vec3 none = {kComputed, 0, 0};
    const Vec3 p[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n";
    const std::string four = "v 5 5 0\nv 6 5 0\nv 6 6 0\nv 5 6 0\n", five = four + "v 7 7 0\n";
    const std::array<CornerValues, 3> first = {
        {{p[0], {0, 0}, none}, {p[1], {0, 0}, none}, {p[2], {0, 0}, none}}};
    const std::array<CornerValues, 3> last = {
        {{p[0], {0, 0}, none}, {p[2], {0, 0}, none}, {p[3], {0, 0}, none}}};
    struct Case {
        const char* what;
        std::string guides;
    } cases[] = {
        {"four points", four + "p 5 6 7 8\n"},
        {"five points", five + "p 5 6 7 8 9\n"},
        {"a point a line", four + "p 5\np 6\np 7\np 8\n"},
        {"a closed line", four + "l 5 6 7 8 5\n"},
        {"a line of two", five + "l 8 9\n"},
        {"a line with texture coordinates", four + "vt 0 0\nvt 1 0\nl 5/1 6/2\n"},
        {"indented, tabs between numbers", five + "  p\t5 6\t7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cObject o(nullptr);
        Load(o, square + c.guides + "f 1 3 4\n");
        EXPECT_EQ(o.meshCount, 2);
        ExpectCorners(o, {first, last});
    }

    SCOPED_TRACE("objects numbered from 1 again, their lines too");
    const Vec3 q[] = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}, {5, 6, 0}};
    cObject o(nullptr);
    Load(o, square + four + "l 1 2 3 4 1\nf 1 3 4\n");
    ExpectCorners(o, {first, {{{q[0], {0, 0}, none}, {q[2], {0, 0}, none}, {q[3], {0, 0}, none}}}});
}
