// The vertex words on models whose corners split their positions: every
// vertex made of the addressed position moves, in any mesh of the object.
// Blender's default cube (24 corners from 8 positions) whose four +x corners
// a script moves out draws, textured and lit, pixel for pixel as the same
// stretched cube written with every corner a position of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene/quarters_image.h"
#include "scene/scene_fixtures.h"
#include "support/headless.h"

namespace {

using Cube = scenetest::BlenderCube;

constexpr float kOut = 1.75f;  // the moved corners' x (exact in binary, as the script reads it)

// The cube with its +x corners at kOut, written unshared: each corner of each
// face its own v, vt and vn, in Blender's corner order.
std::string StretchedUnsharedCube() {
    std::string v, vt, vn, f;
    char line[96];
    int k = 0;
    for (const auto& face : Cube::faces) {
        f += "f";
        for (const auto& c : face) {
            const float* p = Cube::v[c[0] - 1];
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0] > 0 ? kOut : p[0], p[1], p[2]);
            v += line;
            const float* t = Cube::vt[c[1] - 1];
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t[0], t[1]);
            vt += line;
            const float* n = Cube::vn[c[2] - 1];
            std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", n[0], n[1], n[2]);
            vn += line;
            ++k;
            std::snprintf(line, sizeof line, " %d/%d/%d", k, k, k);
            f += line;
        }
        f += "\n";
    }
    return v + vt + vn + f;
}

// Three cubes loaded from `model`: textured on the left, lit in the middle
// and on the right; `words[i]` comes after cube i's load.
Frame Grab(const std::string& model, const std::string words[3]) {
    std::string script =
        "scene color(0, 0, 0);\n"
        "scene position(0, 0, -12);\n"
        "l = new cLight;\n"
        "light l position(-10000, 20000, -30000);\n"
        "light l diffuse(1, 1, 1);\n"
        "light l active(1);\n"
        "t = load(\"quarters\");\n";
    const char* names[3] = {"a", "b", "c"};
    const char* setup[3] = {"diffuse(1, 1, 1);\nobject a texture(t)", "diffuse(0.6, 0.6, 0.6);\nobject b lighted(1)",
                            "diffuse(0.9, 0.5, 0.3);\nobject c lighted(1)"};
    for (int i = 0; i < 3; ++i) {
        const std::string o = names[i];
        script += o + " = load(\"cube\");\n" + words[i] + "object " + o + " " + setup[i] + ";\n" + "object " + o +
                  " position(" + std::to_string(4.4 * (i - 1)) + ", 0, 0);\n" + "object " + o +
                  " rotation(30, 45, 0);\n" + "object " + o + " active(1);\n";
    }
    script += "sleep 100;\n";
    TestBundle bundle{{"cube.obj", model}, {"quarters.png", scenetest::QuartersPng()}, {"script.txt", script}};
    const std::string grab = bundle.root.path + "/grab.png";
    const ProcessResult r =
        RunExecutable({"--headless", "--size", "200x120", "--until-done", "--grab", grab, bundle.bundlePath});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    EXPECT_TRUE(ReadImageFile(grab, &f)) << grab;
    return f;
}

TEST(VertexWords, SplitCornersMoveWithTheirPositionAsTheSameCubeWrittenUnshared) {
    // The +x positions are the file's first four (v 1 to 4).
    std::string byValue, byVertex;
    char line[128];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(line, sizeof line, "object a x_value(%d, %g);\n", i, kOut);
        byValue += line;
        std::snprintf(line, sizeof line, "object b vertex(%d, %g, %g, %g);\n", i, kOut, Cube::v[i][1], Cube::v[i][2]);
        byVertex += line;
    }
    std::snprintf(line, sizeof line, "object c x_array(0, 4, %g);\n", kOut);
    const std::string moved[3] = {byValue, byVertex, line};
    const std::string none[3] = {"", "", ""};
    const Frame words = Grab(scenetest::BlenderCubeObj(), moved);
    const Frame written = Grab(StretchedUnsharedCube(), none);
    ASSERT_EQ(words.width, 200);
    ASSERT_EQ(written.width, 200);
    int differ = 0, lit = 0;
    std::string first;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto p = words.At(x, y), q = written.At(x, y);
            lit += q[0] + q[1] + q[2] > 0;
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
            if (!differ++)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(p[0]) + " " +
                        std::to_string(p[1]) + " " + std::to_string(p[2]) + " against " + std::to_string(q[0]) +
                        " " + std::to_string(q[1]) + " " + std::to_string(q[2]);
        }
    EXPECT_GT(lit, 200 * 120 / 8);  // three cubes fill much of the view
    EXPECT_EQ(differ, 0) << differ << " pixels differ, first at " << first;
    if (HasFailure()) {
        SaveFrame(words, FailureImagePath());
        SaveFrame(written, FailureImagePath());
    }
}

// Two meshes by hand: mesh 0 owns positions numbered 10, 12, 11 (out of
// order) and holds copies of 12 and 10; mesh 1 holds copies of 11 and 10 and
// a vertex of a number that no own position has.
void BuildCopies(cObject& o) {
    const int32_t counts[2] = {5, 3};
    const int32_t numbers[2][5] = {{10, 12, 11, 12, 10}, {11, 99, 10}};
    o.meshCount = 2;
    o.meshes = new cMesh[2];
    for (int m = 0; m < 2; ++m) {
        cMesh& mesh = o.meshes[m];
        mesh.vertexCount = counts[m];
        mesh.positionCount = m == 0 ? 3 : 0;
        mesh.positions = new Vec3[counts[m] + 1];
        mesh.normals = new Vec3[counts[m] + 1];
        mesh.positionOf = new int32_t[counts[m] + 1];
        for (int v = 0; v < counts[m]; ++v) {
            mesh.positionOf[v] = numbers[m][v];
            mesh.positions[v] = {float(numbers[m][v]), 0, 0};
            mesh.normals[v] = {0, 0, 1};
        }
    }
}

// Every vertex of the object: (number, x, y, z, normal z).
std::vector<std::vector<float>> Vertices(const cObject& o) {
    std::vector<std::vector<float>> out;
    for (int m = 0; m < o.meshCount; ++m)
        for (int v = 0; v < o.meshes[m].vertexCount; ++v) {
            const Vec3& p = o.meshes[m].positions[v];
            out.push_back({float(o.meshes[m].positionOf[v]), p.x, p.y, p.z, o.meshes[m].normals[v].z});
        }
    return out;
}

TEST(VertexWords, EveryCopyOfThePositionMovesInEveryMesh) {
    struct Case {
        const char* name;
        void (*words)(cObject&);
        // The position of each number afterwards (10, 11, 12).
        Vec3 want[3];
    };
    const Case cases[] = {
        {"vertex 0 (number 10)", [](cObject& o) { EXPECT_EQ(o.SetVertex(0, 1, 2, 3), 1); },
         {{1, 2, 3}, {11, 0, 0}, {12, 0, 0}}},
        {"y_value 2 (number 11)", [](cObject& o) { EXPECT_EQ(o.SetVertexComponent(2, 1, 7), 1); },
         {{10, 0, 0}, {11, 7, 0}, {12, 0, 0}}},
        {"z_array 1 to 3 (numbers 12, 11)", [](cObject& o) { EXPECT_EQ(o.SetVertexRange(1, 3, 2, 5), 1); },
         {{10, 0, 0}, {11, 0, 5}, {12, 0, 5}}},
        {"x_array over everything", [](cObject& o) { EXPECT_EQ(o.SetVertexRange(-5, 1000, 0, 4), 1); },
         {{4, 0, 0}, {4, 0, 0}, {4, 0, 0}}},
        // Vertices 3 and 4 of mesh 0 are copies, no position of the file: untouched.
        {"indices past the own positions",
         [](cObject& o) {
             EXPECT_EQ(o.SetVertex(3, 1, 1, 1), 0);
             EXPECT_EQ(o.SetVertexComponent(4, 0, 1), 0);
             EXPECT_EQ(o.SetVertexRange(3, 5, 0, 1), 1);
         },
         {{10, 0, 0}, {11, 0, 0}, {12, 0, 0}}},
        {"moved twice", [](cObject& o) {
             o.SetVertex(0, 1, 2, 3);
             o.SetVertexComponent(0, 0, 8);
         },
         {{8, 2, 3}, {11, 0, 0}, {12, 0, 0}}},
    };
    for (const Case& c : cases) {
        cObject o(nullptr);
        BuildCopies(o);
        c.words(o);
        for (const auto& v : Vertices(o)) {
            if (v[0] == 99) {
                EXPECT_EQ(v[1], 99) << c.name << ": a vertex of no own position moved";
                continue;
            }
            const Vec3& want = c.want[int(v[0]) - 10];
            EXPECT_EQ(v[1], want.x) << c.name << ", number " << v[0];
            EXPECT_EQ(v[2], want.y) << c.name << ", number " << v[0];
            EXPECT_EQ(v[3], want.z) << c.name << ", number " << v[0];
            EXPECT_EQ(v[4], 1) << c.name << ": normals stay";
        }
    }
}

// An OBJ object of more corners than one mesh holds (every quad of a 150 x 150
// grid maps the whole texture: 88,804 corners of 22,500 positions): the
// copies in the second mesh move with the first mesh's position.
TEST(VertexWords, CopiesInTheNextMeshMove) {
    const int n = 150;
    std::string text;
    char line[96];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            std::snprintf(line, sizeof line, "v %d 0 %d\n", c, -r);
            text += line;
        }
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c + 1;
            std::snprintf(line, sizeof line, "f %d/1 %d/2 %d/3 %d/4\n", a, a + 1, a + n + 1, a + n);
            text += line;
        }
    cObject o(nullptr);
    ASSERT_EQ(o.LoadObjMemory(text.data(), text.size()), 1);
    ASSERT_EQ(o.meshCount, 2);
    ASSERT_NE(o.meshes[0].positionOf, nullptr);
    ASSERT_NE(o.meshes[1].positionOf, nullptr);
    // Position (1, 1) is a corner of four quads; the grid's last quads lie in mesh 1.
    const int i = n + 1, last = (n - 1) * n + (n - 2);
    const int32_t number = o.meshes[0].positionOf[i];
    EXPECT_EQ(o.SetVertexComponent(i, 1, 6), 1);
    EXPECT_EQ(o.SetVertexRange(last, last + 1, 1, -3), 1);
    int moved[2] = {0, 0}, lastMoved[2] = {0, 0};
    for (int m = 0; m < o.meshCount; ++m)
        for (int v = 0; v < o.meshes[m].vertexCount; ++v) {
            const float y = o.meshes[m].positions[v].y;
            const int32_t k = o.meshes[m].positionOf[v];
            if (k == number) {
                EXPECT_EQ(y, 6) << "mesh " << m << " vertex " << v;
                ++moved[m];
            } else if (k == o.meshes[0].positionOf[last]) {
                EXPECT_EQ(y, -3) << "mesh " << m << " vertex " << v;
                ++lastMoved[m];
            } else {
                EXPECT_EQ(y, 0) << "mesh " << m << " vertex " << v;
            }
        }
    EXPECT_EQ(moved[0] + moved[1], 4);
    EXPECT_GE(lastMoved[0] + lastMoved[1], 2);  // a border position: two quads
    EXPECT_GT(lastMoved[1], 0) << "the grid's last quads are in the second mesh";
}

}  // namespace
