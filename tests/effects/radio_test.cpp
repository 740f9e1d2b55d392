// The radiosity baker: the packing and inset tables, the sample order, and
// bakes run headless by scripts on fixtures written into a temporary bundle
// (a floor of 4 x 4 quads facing up, plates over it), judged by the TGA and
// the .gfx model the finish writes.
#include <FreeImage.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/radio.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

// ---- packing and inset ----

struct Corner {
    int x, y;
};

std::vector<Corner> Packed(int faces, int side, bool inset) {
    std::vector<int32_t> c(size_t(faces) * 12, -99);
    PackLightmapTriangles(faces, side, c.data());
    if (inset) InsetLightmapTriangles(faces, c.data());
    std::vector<Corner> out;
    for (int k = 0; k < 3 * faces; k++) {
        EXPECT_EQ(c[size_t(4 * k + 2)], 0);
        EXPECT_EQ(c[size_t(4 * k + 3)], side);
        out.push_back({c[size_t(4 * k)], c[size_t(4 * k + 1)]});
    }
    return out;
}

void ExpectCorners(const std::vector<Corner>& got, const std::vector<Corner>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].x, want[i].x) << what << " corner " << i;
        EXPECT_EQ(got[i].y, want[i].y) << what << " corner " << i;
    }
}

TEST(RadioPacking, TablesOfSmallGroups) {
    struct Case {
        const char* name;
        int faces, side;
        bool inset;
        std::vector<Corner> corners;
    };
    const Case cases[] = {
        {"1 triangle", 1, 256, false, {{0, 129}, {129, 129}, {0, 0}}},
        {"1 triangle inset", 1, 256, true, {{1, 128}, {127, 128}, {1, 2}}},
        // h = sqrt(1.5) + 1 = 2 cells of m = 128; the pair fills one cell.
        {"2 triangles", 2, 256, false, {{0, 129}, {129, 129}, {0, 0}, {129, 1}, {1, 1}, {129, 129}}},
        {"2 triangles inset", 2, 256, true, {{1, 128}, {127, 128}, {1, 2}, {128, 2}, {2, 2}, {128, 128}}},
        // 128-texel cells would give rows at y 1, 129, 257, 385: cells of 127 fit two by two.
        {"7 triangles", 7, 256, false,
         {{0, 128}, {128, 128}, {0, 0}, {128, 1}, {1, 1}, {128, 128},
          {128, 128}, {256, 128}, {128, 0}, {256, 1}, {129, 1}, {256, 128},
          {0, 255}, {128, 255}, {0, 127}, {128, 128}, {1, 128}, {128, 255},
          {128, 255}, {256, 255}, {128, 127}}},
    };
    for (const Case& c : cases) ExpectCorners(Packed(c.faces, c.side, c.inset), c.corners, c.name);
}

// Every layout up to 500 triangles: corners inside the lightmap, and the inset
// cells (each pair's box) apart from each other.
TEST(RadioPacking, EveryGroupFitsItsLightmap) {
    for (int side : {64, 128, 256, 512}) {
        for (int faces = 1; faces <= 500; faces++) {
            const std::vector<Corner> raw = Packed(faces, side, false);
            for (const Corner& k : raw)
                ASSERT_TRUE(k.x >= 0 && k.x <= side && k.y >= 0 && k.y <= side)
                    << faces << " triangles, L " << side << ": corner (" << k.x << ", " << k.y << ")";
            const std::vector<Corner> in = Packed(faces, side, true);
            struct Box {
                int x0, y0, x1, y1;
            };
            std::vector<Box> boxes;
            for (int t = 0; t < faces; t += 2) {
                Box b = {1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
                for (int k = 3 * t; k < 3 * std::min(t + 2, faces); k++) {
                    b.x0 = std::min(b.x0, in[size_t(k)].x);
                    b.y0 = std::min(b.y0, in[size_t(k)].y);
                    b.x1 = std::max(b.x1, in[size_t(k)].x);
                    b.y1 = std::max(b.y1, in[size_t(k)].y);
                }
                for (const Box& o : boxes)
                    ASSERT_FALSE(b.x0 <= o.x1 && o.x0 <= b.x1 && b.y0 <= o.y1 && o.y0 <= b.y1)
                        << faces << " triangles, L " << side << ": cells of triangle " << t << " overlap";
                boxes.push_back(b);
            }
        }
    }
}

// Layouts whose corners already fit are laid out as before: 32 triangles in
// 64 texels give cells of 12 + 1, four to a row (a fifth would end at 65).
TEST(RadioPacking, FittingLayoutKeepsItsCells) {
    const std::vector<Corner> c = Packed(32, 64, false);
    ExpectCorners({c[0], c[1], c[2], c[3], c[4], c[5]}, {{0, 13}, {13, 13}, {0, 0}, {13, 1}, {1, 1}, {13, 13}},
                  "first cell");
    EXPECT_EQ(c[3 * 6].x, 39);   // fourth cell
    EXPECT_EQ(c[3 * 8].x, 0);    // fifth cell: the next row
    EXPECT_EQ(c[3 * 8].y, 25);
}

// Depth 2: 15 samples, first the triangle's corners, then its four children
// in the order the lightmap rasteriser draws them.
TEST(RadioSamples, DepthTwoOrder) {
    std::vector<Corner> order;
    auto mid = [](const Corner& a, const Corner& b) { return Corner{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    auto visit = [&](const Corner& a, const Corner& b, const Corner& c) {
        order.push_back(a);
        order.push_back(b);
        order.push_back(c);
    };
    VisitSubdivided(Corner{0, 0}, Corner{8, 0}, Corner{0, 8}, 2, mid, visit);
    ExpectCorners(order,
                  {{0, 0}, {8, 0}, {0, 8},                      // the triangle
                   {0, 0}, {4, 0}, {0, 4},                      // (a, ab, ac)
                   {8, 0}, {4, 4}, {4, 0},                      // (b, bc, ab)
                   {0, 8}, {0, 4}, {4, 4},                      // (c, ac, bc)
                   {4, 0}, {4, 4}, {0, 4}},                     // (ab, bc, ac)
                  "depth 2");
    // The surface points follow the same order.
    std::vector<Vec3> points;
    auto fmid = [](const Vec3& a, const Vec3& b) {
        return Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    };
    auto fvisit = [&](const Vec3& a, const Vec3& b, const Vec3& c) { points.insert(points.end(), {a, b, c}); };
    VisitSubdivided(Vec3{0, 0, 0}, Vec3{8, 0, 0}, Vec3{0, 0, 8}, 2, fmid, fvisit);
    ASSERT_EQ(points.size(), 15u);
    for (size_t i = 0; i < 15; i++) {
        EXPECT_EQ(points[i].x, float(order[i].x)) << i;
        EXPECT_EQ(points[i].z, float(order[i].y)) << i;
    }
}

// ---- bakes ----

// An n x n quad grid of the given cell in the plane y, from (x0, z0), as OBJ;
// faces turned up (+y) or down.
std::string GridObj(float x0, float z0, float y, float cell, int n, bool up) {
    std::string s;
    char line[96];
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            std::snprintf(line, sizeof line, "v %g %g %g\n", x0 + i * cell, y, z0 + j * cell);
            s += line;
        }
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
            if (up)
                std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, c, b, b, c, d);
            else
                std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, c, b, d, c);
            s += line;
        }
    return s;
}

const std::string kFloor = GridObj(-2, -2, 0, 1, 4, true);

// A script that loads the lit floor (and what `extra` adds) and bakes it.
std::string BakeScript(const std::string& settings, const std::string& extra = "",
                       const std::string& clear = "0.2, 0.2, 0.2") {
    return "scene color(" + clear + ");\n"
           "f = load(\"floor\");\n"
           "object f lighted(1);\n"
           "object f active(1);\n" +
           extra +
           "new cRadiosity;\n"
           "radio lmsize(64);\n"
           "radio scrsize(32);\n" +
           settings + "radio calc;\n" + "delete cRadio;\n";
}

struct Lightmap {
    int side = 0;
    std::string bytes;
    bool Read(const std::string& path) {
        bytes = ReadWholeFile(path);
        if (bytes.size() < 18) return false;
        side = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
        return bytes.size() == 18 + 3 * size_t(side) * size_t(side);
    }
    // Red, green, blue of texel (x, y), y from the bottom.
    std::array<int, 3> At(int x, int y) const {
        const size_t k = 18 + 3 * (size_t(y) * size_t(side) + size_t(x));
        return {uint8_t(bytes[k + 2]), uint8_t(bytes[k + 1]), uint8_t(bytes[k])};
    }
};

// A bake in its own bundle, run by the engine headless until its script is done.
struct Bake {
    TestBundle bundle;
    std::unique_ptr<HeadlessEngine> h;
    Lightmap map;
    std::unique_ptr<cObject> model;  // the re-saved floor.gfx

    explicit Bake(const std::string& floor = kFloor) { bundle.Write("floor.obj", floor); }
    void Run(const std::string& script, int width = 160, int height = 120) {
        bundle.Write("script.txt", script);
        h = std::make_unique<HeadlessEngine>(bundle, width, height);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!h->engine->ScriptDone() && std::chrono::steady_clock::now() < end) h->Frames(1);
        ASSERT_TRUE(h->engine->ScriptDone());
    }
    bool Load(const std::string& name = "floor") {
        if (!map.Read(bundle.resourceDir + name + "_00_lite.tga")) return false;
        h->MakeCurrent();
        model = std::make_unique<cObject>(h->engine);
        return model->LoadGfx((bundle.resourceDir + name + ".gfx").c_str()) && model->meshCount == 1 &&
               model->meshes[0].groupCount == 1 && model->meshes[0].groups[0].lightmapCoords;
    }
    const cFaceGroup& Group() const { return model->meshes[0].groups[0]; }
    // Texels whose centres lie strictly inside the inset triangle t.
    std::vector<Corner> Inside(int t) const {
        const int32_t* k = Group().lightmapCoords + 12 * t;
        const double ax = k[0], ay = k[1], bx = k[4], by = k[5], cx = k[8], cy = k[9];
        std::vector<Corner> out;
        for (int y = 0; y < map.side; y++)
            for (int x = 0; x < map.side; x++) {
                const double px = x + 0.5, py = y + 0.5;
                const double e0 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
                const double e1 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
                const double e2 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
                if ((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0)) out.push_back({x, y});
            }
        return out;
    }
    // World centre of triangle t of the floor (placed at the origin).
    Vec3 Centre(int t) const {
        const cMesh& m = model->meshes[0];
        Vec3 c = {0, 0, 0};
        for (int i = 0; i < 3; i++) {
            const Vec3& p = m.positions[Group().indices[3 * t + i]];
            c = {c.x + p.x / 3, c.y + p.y / 3, c.z + p.z / 3};
        }
        return c;
    }
    // Lowest and highest red over the inside texels of the triangles `which` selects.
    template <class Which>
    std::array<int, 2> Range(Which which) const {
        std::array<int, 2> r = {256, -1};
        for (int t = 0; t < Group().faceCount; t++) {
            if (!which(Centre(t))) continue;
            for (const Corner& c : Inside(t)) {
                const int v = map.At(c.x, c.y)[0];
                r = {std::min(r[0], v), std::max(r[1], v)};
            }
        }
        return r;
    }
};

// Every inside texel of every triangle is `covered`; the texels right of and above
// every cell keep the clear colour.
void ExpectUniform(const Bake& b, int covered, int clear, const char* what) {
    int inside = 0;
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t)) {
            inside++;
            const auto v = b.map.At(c.x, c.y);
            ASSERT_TRUE(v[0] == covered && v[1] == covered && v[2] == covered)
                << what << ": texel (" << c.x << ", " << c.y << ") of triangle " << t << " is " << v[0] << " "
                << v[1] << " " << v[2];
        }
    EXPECT_GT(inside, 32 * 20) << what;
    for (int y = 0; y < b.map.side; y++)
        for (int x = 0; x < b.map.side; x++) {
            if (x < 54 && y < 51) continue;  // four rows of four cells of 13 texels
            const auto v = b.map.At(x, y);
            ASSERT_TRUE(v[0] == clear && v[1] == clear && v[2] == clear)
                << what << ": uncovered texel (" << x << ", " << y << ") is " << v[0];
        }
}

TEST(RadioBake, UniformSkyGivesTheGainedClearColour) {
    struct Case {
        const char* name;
        std::string settings, clear;
        int covered, uncovered;
    };
    const Case cases[] = {
        {"defaults", "", "0.2, 0.2, 0.2", 204, 51},
        {"litpower 2", "radio litpower(2);\n", "0.2, 0.2, 0.2", 102, 51},
        {"lowshadow 60", "radio lowshadow(60);\n", "0.2, 0.2, 0.2", 51, 51},
        {"darklevel 60", "radio darklevel(60);\n", "0.2, 0.2, 0.2", 51, 51},
        {"clear 1/255", "", "0.00392157, 0.00392157, 0.00392157", 1, 1},
        {"polydiv 2", "radio polydiv(2);\n", "0.2, 0.2, 0.2", 204, 51},
    };
    for (const Case& c : cases) {
        Bake b;
        b.Run(BakeScript(c.settings, "", c.clear));
        ASSERT_TRUE(b.Load()) << c.name;
        ExpectUniform(b, c.covered, c.uncovered, c.name);
    }
}

}  // namespace
