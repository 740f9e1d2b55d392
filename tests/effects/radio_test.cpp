// The radiosity baker: the packing and inset tables, the sample order, and
// bakes run headless by scripts on fixtures written into a temporary bundle
// (a floor of 4 x 4 quads facing up, plates over it), judged by the TGA and
// the .gfx model the finish writes.
#include <epoxy/gl.h>
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/bake_bundle.h"
#include "effects/grid_mesh.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "resources/image.h"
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
        {"7 triangles", 7, 256, false, {{0, 128},   {128, 128}, {0, 0},    {128, 1},   {1, 1},   {128, 128},
                                        {128, 128}, {256, 128}, {128, 0},  {256, 1},   {129, 1}, {256, 128},
                                        {0, 255},   {128, 255}, {0, 127},  {128, 128}, {1, 128}, {128, 255},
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
    ExpectCorners({c[0], c[1], c[2], c[3], c[4], c[5]},
                  {{0, 13}, {13, 13}, {0, 0}, {13, 1}, {1, 1}, {13, 13}}, "first cell");
    EXPECT_EQ(c[3 * 6].x, 39);  // fourth cell
    EXPECT_EQ(c[3 * 8].x, 0);   // fifth cell: the next row
    EXPECT_EQ(c[3 * 8].y, 25);
}

// Every group of 1 to 20,000 triangles at every lightmap size from 8 to 1,024:
// the side it gets (grown to a power of two where its cells run out) holds
// every corner. A triangle's corners depend on its index, the side and the
// cell alone, so a run of counts with one side and cell is checked with the
// layout of its largest count, whose prefix is each smaller count's layout.
TEST(RadioPacking, EveryCornerInsideItsLightmapUpTo20000Triangles) {
    const int kLargest = 1 << 14;
    std::vector<int32_t> layout, prefix;
    for (int lm = 8; lm <= 1024; lm *= 2) {
        int runStart = 1;
        for (int faces = 1; faces <= 20000; faces++) {
            const int side = LightmapSideFor(faces, lm, kLargest);
            ASSERT_GT(side, 0) << faces << " triangles at L " << lm;
            ASSERT_TRUE(side == lm ||
                        (side > lm && (side & (side - 1)) == 0 && LightmapCellSide(faces, side / 2) == 0))
                << faces << " triangles at L " << lm << " got side " << side;
            const int m = LightmapCellSide(faces, side);
            ASSERT_GT(m, 0);
            const bool last = faces == 20000 || LightmapSideFor(faces + 1, lm, kLargest) != side ||
                              LightmapCellSide(faces + 1, side) != m;
            if (!last) continue;
            layout.assign(size_t(faces) * 12, -1);
            ASSERT_EQ(PackLightmapTriangles(faces, side, layout.data()), m);
            for (size_t k = 0; k < layout.size(); k += 4)
                ASSERT_TRUE(layout[k] >= 0 && layout[k] <= side && layout[k + 1] >= 0 &&
                            layout[k + 1] <= side && layout[k + 3] == side)
                    << faces << " triangles at L " << lm << " (side " << side << "): corner " << k / 4
                    << " at (" << layout[k] << ", " << layout[k + 1] << ")";
            prefix.assign(size_t(runStart) * 12, -1);
            PackLightmapTriangles(runStart, side, prefix.data());
            ASSERT_TRUE(std::equal(prefix.begin(), prefix.end(), layout.begin()))
                << runStart << " triangles are not the start of " << faces;
            runStart = faces + 1;
        }
    }
    // Cells of 2 texels are the smallest: a side that cannot hold them grows, or has none.
    EXPECT_EQ(LightmapCellSide(57, 8), 0);
    EXPECT_EQ(LightmapSideFor(57, 8, 1024), 16);
    EXPECT_EQ(LightmapSideFor(20000, 8, 128), 0);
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
                  {{0, 0},
                   {8, 0},
                   {0, 8},  // the triangle
                   {0, 0},
                   {4, 0},
                   {0, 4},  // (a, ab, ac)
                   {8, 0},
                   {4, 4},
                   {4, 0},  // (b, bc, ab)
                   {0, 8},
                   {0, 4},
                   {4, 4},  // (c, ac, bc)
                   {4, 0},
                   {4, 4},
                   {0, 4}},  // (ab, bc, ac)
                  "depth 2");
    // The surface points follow the same order.
    std::vector<Vec3> points;
    auto fmid = [](const Vec3& a, const Vec3& b) {
        return Vec3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    };
    auto fvisit = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        points.insert(points.end(), {a, b, c});
    };
    VisitSubdivided(Vec3{0, 0, 0}, Vec3{8, 0, 0}, Vec3{0, 0, 8}, 2, fmid, fvisit);
    ASSERT_EQ(points.size(), 15u);
    for (size_t i = 0; i < 15; i++) {
        EXPECT_EQ(points[i].x, float(order[i].x)) << i;
        EXPECT_EQ(points[i].z, float(order[i].y)) << i;
    }
}

// ---- bakes ----

// An n x n quad grid of cells sx by sz in the plane y, from (x0, z0), as OBJ;
// faces turned up (+y) or down.
std::string GridObj(float x0, float z0, float y, float sx, float sz, int n, bool up) {
    std::string s;
    char line[96];
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            std::snprintf(line, sizeof line, "v %g %g %g\n", x0 + i * sx, y, z0 + j * sz);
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

const std::string kFloor = GridObj(-2, -2, 0, 1, 1, 4, true);

// A script that loads the lit floor (and what `extra` adds) and bakes it.
std::string BakeScript(const std::string& settings, const std::string& extra = "",
                       const std::string& clear = "0.2, 0.2, 0.2") {
    return "scene color(" + clear +
           ");\n"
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

// A w x h PNG (RGBA) in the bundle, colour(x, y) giving each pixel.
template <class Colour>
void WritePng(const TestBundle& bundle, const std::string& name, int w, int h, Colour colour) {
    FIBITMAP* image = FreeImage_Allocate(w, h, 32);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < h; y++) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < w; x++) {
            const std::array<int, 4> c = colour(x, y);
            row[4 * x + FI_RGBA_RED] = BYTE(c[0]);
            row[4 * x + FI_RGBA_GREEN] = BYTE(c[1]);
            row[4 * x + FI_RGBA_BLUE] = BYTE(c[2]);
            row[4 * x + FI_RGBA_ALPHA] = BYTE(c[3]);
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, (bundle.resourceDir + name + ".png").c_str(), 0));
    FreeImage_Unload(image);
}

// A bake in its own bundle, run by the engine headless until its script is
// done. The bundle's lambert image lets every pixel through, so that a bake
// shows the gain on what the views see alone; the tests of the weights
// replace it (WriteLambert) or remove it.
struct Bake {
    TestBundle bundle;
    std::unique_ptr<HeadlessEngine> h;
    Lightmap map;
    std::unique_ptr<cObject> model;  // the re-saved floor.gfx

    explicit Bake(const std::string& floor = kFloor) {
        bundle.Write("floor.obj", floor);
        WritePng(bundle, "lambert", 1, 1, [](int, int) { return std::array<int, 4>{0, 0, 0, 0}; });
    }
    void Run(const std::string& script, int width = 160, int height = 120) {
        bundle.Write("script.txt", script);
        h.reset();
        h = std::make_unique<HeadlessEngine>(bundle, width, height);
        HangGuard guard("the bake's script");
        while (!h->engine->ScriptDone() && !guard.Passed()) h->Frames(1);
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

// Every inside texel of every triangle is `covered`; the texels outside every
// packed cell (grown by a texel) keep the clear colour.
void ExpectUniform(const Bake& b, int covered, int clear, const char* what) {
    const int L = b.map.side, faces = b.Group().faceCount;
    int inside = 0;
    for (int t = 0; t < faces; t++)
        for (const Corner& c : b.Inside(t)) {
            inside++;
            const auto v = b.map.At(c.x, c.y);
            ASSERT_TRUE(v[0] == covered && v[1] == covered && v[2] == covered)
                << what << ": texel (" << c.x << ", " << c.y << ") of triangle " << t << " is " << v[0] << " "
                << v[1] << " " << v[2];
        }
    EXPECT_GT(inside, L * L / 3) << what;
    const std::vector<Corner> raw = Packed(faces, L, false);
    std::vector<uint8_t> near(size_t(L) * size_t(L), 0);
    for (int t = 0; t < faces; t++) {
        int x0 = L, y0 = L, x1 = 0, y1 = 0;
        for (int k = 3 * t; k < 3 * t + 3; k++) {
            x0 = std::min(x0, raw[size_t(k)].x), y0 = std::min(y0, raw[size_t(k)].y);
            x1 = std::max(x1, raw[size_t(k)].x), y1 = std::max(y1, raw[size_t(k)].y);
        }
        for (int y = std::max(0, y0 - 1); y <= std::min(L - 1, y1 + 1); y++)
            for (int x = std::max(0, x0 - 1); x <= std::min(L - 1, x1 + 1); x++) near[size_t(y * L + x)] = 1;
    }
    int uncovered = 0;
    for (int y = 0; y < L; y++)
        for (int x = 0; x < L; x++) {
            if (near[size_t(y * L + x)]) continue;
            uncovered++;
            const auto v = b.map.At(x, y);
            ASSERT_TRUE(v[0] == clear && v[1] == clear && v[2] == clear)
                << what << ": uncovered texel (" << x << ", " << y << ") is " << v[0];
        }
    EXPECT_GT(uncovered, 0) << what;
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

const std::string kLoadPlate =
    "p = load(\"plate\");\n"
    "object p lighted(1);\n"
    "object p active(1);\n";

// Sample views do not see nearer than the near plane (1): the plate tests use a
// floor of 4 x 4 quads of 3 units (x from -6 to 6) and a lit plate 1.2 above
// its left half (x < 0), facing down. Corners at x = -3 see nothing but plate,
// corners at x = 3 none of it.
const std::string kWideFloor = GridObj(-6, -6, 0, 3, 3, 4, true);
const std::string kPlate = GridObj(-9, -9, 1.2f, 9, 18, 1, false);

TEST(RadioBake, LitPlateShadowsWhatLiesBeneathIt) {
    Bake narrow(kWideFloor), wide(kWideFloor);
    narrow.bundle.Write("plate.obj", kPlate);
    wide.bundle.Write("plate.obj", GridObj(-9, -9, 1.2f, 10.5f, 18, 1, false));
    narrow.Run(BakeScript("", kLoadPlate));
    ASSERT_TRUE(narrow.Load());
    narrow.h.reset();  // one engine at a time
    wide.Run(BakeScript("", kLoadPlate));
    ASSERT_TRUE(wide.Load());
    const auto under = narrow.Range([](const Vec3& c) { return c.x < -3; });
    const auto open = narrow.Range([](const Vec3& c) { return c.x > 3; });
    EXPECT_LT(under[1], 60);  // black plate all over the view
    EXPECT_EQ(open[0], 204);
    EXPECT_EQ(open[1], 204);
    // More plate darkens or keeps every texel.
    int darker = 0;
    for (int t = 0; t < narrow.Group().faceCount; t++)
        for (const Corner& c : narrow.Inside(t)) {
            const int a = narrow.map.At(c.x, c.y)[0], b = wide.map.At(c.x, c.y)[0];
            ASSERT_LE(b, a) << "texel (" << c.x << ", " << c.y << ")";
            darker += b < a;
        }
    EXPECT_GT(darker, 0);
}

TEST(RadioBake, UnlitEmitterLightsOpenTexelsMoreThanShadowedOnes) {
    Bake b(kWideFloor);
    b.bundle.Write("plate.obj", kPlate);
    b.bundle.Write("lamp.obj", GridObj(-20, -20, 4, 40, 40, 1, false));
    b.Run(BakeScript("",
                     kLoadPlate + "e = load(\"lamp\");\nobject e diffuse(1, 1, 1);\nobject e active(1);\n",
                     "0, 0, 0"));
    ASSERT_TRUE(b.Load());
    const auto under = b.Range([](const Vec3& c) { return c.x < -3; });
    const auto open = b.Range([](const Vec3& c) { return c.x > 3; });
    EXPECT_EQ(under[1], 0);
    EXPECT_GT(open[0], 100);
}

TEST(RadioBake, LambertImageWeightsTheView) {
    Bake b;
    std::vector<int> alpha;
    WritePng(b.bundle, "lambert", 32, 32, [&](int x, int y) {
        const double r = std::tan(60 * 3.14159265358979 / 180);
        const double u = (2.0 * (x + 0.5) / 32 - 1) * r, v = (2.0 * (y + 0.5) / 32 - 1) * r;
        const int a = int(std::lround((1 - 1 / std::sqrt(1 + u * u + v * v)) * 255));
        alpha.push_back(a);
        return std::array<int, 4>{0, 0, 0, a};
    });
    b.Run(BakeScript(""));
    ASSERT_TRUE(b.Load());
    double mean = 0;
    for (int a : alpha) mean += 51.0 * (255 - a) / 255 / double(alpha.size());
    const int want = int(4 * mean);
    const auto all = b.Range([](const Vec3&) { return true; });
    EXPECT_NEAR(all[0], want, 1);
    EXPECT_NEAR(all[1], want, 1);
    EXPECT_LT(want, 190);  // the weighting did darken
}

// ---- light that adds up ----

using effectstest::Court;
using effectstest::WriteLambert;

TEST(RadioLight, OpenPatchBakesToMostOfTheSky) {
    for (const double sky : {0.1, 0.4, 0.9}) {
        Bake b;
        WriteLambert(b.bundle);
        char clear[64];
        std::snprintf(clear, sizeof clear, "%g, %g, %g", sky, sky, sky);
        b.Run(BakeScript("", "", clear));
        ASSERT_TRUE(b.Load()) << sky;
        const auto all = b.Range([](const Vec3&) { return true; });
        EXPECT_GE(all[0], 0.7 * sky * 255) << "sky " << sky;
        EXPECT_LE(all[1], 1.0 * sky * 255) << "sky " << sky;
    }
}

// A bundle of the user's own has no lambert image: the baker then weighs the
// views itself, with the image the generator writes for each object's field
// of view. An open patch under a uniform sky bakes to the share of the sky's
// light its views hold, whether the bundle has the generator's image or none,
// with the views batched or drawn one by one under the image: 0.787 for
// views of 120 degrees, and 0.554 for views of 90, set for all objects
// (lmangle) or for one of two (lmoangle), which no one image gives.
TEST(RadioLight, BakeWithoutALambertImageWeighsItsViewsItself) {
    const double pi = 3.14159265358979;
    auto share = [pi](double field) {  // 4 C(a, a) / pi, a = tan(field / 2)
        const double a = std::tan(field * pi / 360), s = std::sqrt(1 + a * a);
        return 4 * a / s * std::atan(a / s) / pi;
    };
    struct Case {
        const char* name;
        bool image;  // the generator's, for 120 degrees
        std::string settings;
        double field, sideField;  // of the floor, and of a second patch (0: none)
    };
    const Case cases[] = {
        {"the generator's image", true, "", 120, 0},
        {"no image", false, "", 120, 0},
        {"no image, lmangle 90", false, "radio lmangle(90);\n", 90, 0},
        {"no image, a second patch at lmoangle 90", false, "radio lmoangle(s, 90);\n", 120, 90},
    };
    const int sky = 153;
    for (const int batched : {1, 0})
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (batched ? ", batched" : ", one by one");
            Bake b;
            if (c.image)
                WriteLambert(b.bundle);
            else
                ASSERT_EQ(std::remove((b.bundle.resourceDir + "lambert.png").c_str()), 0);
            std::string extra;
            if (c.sideField > 0) {
                b.bundle.Write("side.obj", GridObj(100, -2, 0, 1, 1, 4, true));
                extra = "s = load(\"side\");\nobject s lighted(1);\nobject s active(1);\n";
            }
            std::string script = BakeScript(c.settings, extra, "0.6, 0.6, 0.6");
            script.erase(script.find("radio calc;"));
            b.Run(script);
            cEngine* e = b.h->engine;
            ASSERT_NE(e->radio, nullptr) << what;
            e->radio->batched = uint8_t(batched);
            b.h->MakeCurrent();
            e->radio->Calc();
            while (e->radio->Baking()) b.h->Frames(1);
            b.h->MakeCurrent();
            e->DeleteRadio();
            const std::pair<const char*, double> patches[] = {{"floor", c.field}, {"side", c.sideField}};
            for (const auto& [name, field] : patches) {
                if (field == 0) continue;
                ASSERT_TRUE(b.Load(name)) << what << ": " << name;
                const auto all = b.Range([](const Vec3&) { return true; });
                const double want = sky * share(field);
                std::printf("%s, %s: %d to %d, %.1f wanted\n", what.c_str(), name, all[0], all[1], want);
                EXPECT_NEAR(all[0], want, 1.5) << what << ": " << name;
                EXPECT_NEAR(all[1], want, 1.5) << what << ": " << name;
            }
        }
}

// Two patches of diffuse 1 facing each other 3 apart (beyond the views' near
// plane of 1), "lower" looking up and "upper" looking down, both baked.
const std::string kLower = GridObj(-6, -6, 0, 3, 3, 4, true);
const std::string kUpper = GridObj(-6, -6, 3, 3, 3, 4, false);

std::string FacingPatches(const std::string& sky) {
    return "scene color(" + sky +
           ");\n"
           "a = load(\"lower\");\n"
           "object a diffuse(1, 1, 1);\nobject a lighted(1);\nobject a active(1);\n"
           "b = load(\"upper\");\n"
           "object b diffuse(1, 1, 1);\nobject b lighted(1);\nobject b active(1);\n"
           "new cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\nradio calc;\ndelete cRadio;\n";
}

// Red of each inside texel of the model's lightmap, triangle by triangle.
std::vector<int> InsideTexels(Bake& b, const std::string& name) {
    std::vector<int> red;
    if (!b.Load(name)) return red;
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t)) red.push_back(b.map.At(c.x, c.y)[0]);
    return red;
}

double Mean(const std::vector<int>& v) {
    double sum = 0;
    for (int x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// Each run loads what the last one saved and bakes again: the light each
// patch sends the other adds up, but never past the sky; with the
// generator's image in the bundle, and with none (the baker's own weights).
TEST(RadioLight, WhiteFurnaceHoldsOverThreeBakes) {
    for (const bool image : {true, false}) {
        const char* weights = image ? "image" : "own weights";
        Bake b;
        b.bundle.Write("lower.obj", kLower);
        b.bundle.Write("upper.obj", kUpper);
        if (image)
            WriteLambert(b.bundle);
        else
            ASSERT_EQ(std::remove((b.bundle.resourceDir + "lambert.png").c_str()), 0);
        const int sky = 153;
        std::vector<int> before[2];
        double first[2] = {0, 0};
        for (int run = 1; run <= 3; run++) {
            b.Run(FacingPatches("0.6, 0.6, 0.6"));
            int p = 0;
            for (const char* name : {"lower", "upper"}) {
                const std::vector<int> now = InsideTexels(b, name);
                ASSERT_GT(now.size(), 1000u) << weights << ": " << name << " run " << run;
                EXPECT_LE(*std::max_element(now.begin(), now.end()), sky)
                    << weights << ": " << name << " run " << run;
                if (!before[p].empty()) {
                    ASSERT_EQ(now.size(), before[p].size());
                    EXPECT_GE(Mean(now), Mean(before[p])) << weights << ": " << name << " run " << run;
                    for (size_t i = 0; i < now.size(); i++)
                        ASSERT_GE(now[i], before[p][i] - 1)
                            << weights << ": " << name << " run " << run << " texel " << i;
                }
                std::printf("%s, run %d %s: mean %.1f of sky %d\n", weights, run, name, Mean(now), sky);
                if (run == 1) first[p] = Mean(now);
                before[p++] = now;
            }
        }
        for (int p = 0; p < 2; p++)
            EXPECT_GT(Mean(before[p]), first[p] + 10) << weights;  // the other patch's light adds up
    }
}

// The upper patch's texture coordinates all point at its lightmap's top right
// corner, outside every triangle, which is then painted magenta: a second
// bake must gather the upper patch's light through its lightmap coordinates.
TEST(RadioLight, SecondBakeGathersThroughLightmapCoordinates) {
    Bake b;
    b.bundle.Write("lower.obj", kLower);
    std::string upper = "vt 0.9921875 0.9921875\n" + kUpper;
    for (size_t at = 0; (at = upper.find("\nf ", at)) != std::string::npos; at += 3) {
        const size_t end = upper.find('\n', at + 1);
        std::string face = upper.substr(at + 3, end - at - 3), with;
        for (size_t i = 0, j; i < face.size(); i = j + 1) {
            j = face.find(' ', i);
            if (j == std::string::npos) j = face.size();
            with += (with.empty() ? "" : " ") + face.substr(i, j - i) + "/1";
        }
        upper.replace(at + 3, end - at - 3, with);
    }
    b.bundle.Write("upper.obj", upper);
    WriteLambert(b.bundle);
    b.Run(FacingPatches("0.6, 0.6, 0.6"));
    ASSERT_TRUE(b.Load("upper"));
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t))
            ASSERT_TRUE(c.x < 56 || c.y < 56) << "a triangle reaches the corner";
    std::string tga = b.bundle.Read("upper_00_lite.tga");
    ASSERT_EQ(tga.size(), 18u + 3 * 64 * 64);
    for (int y = 56; y < 64; y++)
        for (int x = 56; x < 64; x++) {
            const size_t k = 18 + 3 * size_t(y * 64 + x);
            tga[k] = char(255), tga[k + 1] = 0, tga[k + 2] = char(255);  // blue, green, red
        }
    b.bundle.WriteBytes("upper_00_lite.tga", tga.data(), tga.size());

    b.Run(FacingPatches("0.6, 0.6, 0.6"));
    ASSERT_TRUE(b.Load("lower"));
    int magenta = 0, texels = 0;
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t)) {
            const auto v = b.map.At(c.x, c.y);
            texels++;
            magenta += v[0] - v[1] > 2 || v[2] - v[1] > 2;
        }
    EXPECT_GT(texels, 1000);
    EXPECT_EQ(magenta, 0) << "texels of the lower patch turned magenta";
}

TEST(RadioBake, WritesTgaAndVersionTwoModel) {
    Bake b;
    b.Run(BakeScript("", "", "0.2, 0.4, 0.1"));
    const std::string tga = ReadWholeFile(b.bundle.resourceDir + "floor_00_lite.tga");
    ASSERT_EQ(tga.size(), 18u + 3 * 64 * 64);
    EXPECT_EQ(tga[2], 2);  // uncompressed true colour
    EXPECT_EQ(tga[16], 24);
    EXPECT_EQ(uint8_t(tga[12]) | uint8_t(tga[13]) << 8, 64);
    EXPECT_EQ(uint8_t(tga[14]) | uint8_t(tga[15]) << 8, 64);
    // Bottom row first: texel (1, 5) of the first triangle is covered (the gain of
    // 4), the last one (top right) is the clear colour; bytes blue, green, red.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + 3 * (5 * 64 + 1);
    const uint8_t* last = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + 3 * (64 * 64 - 1);
    EXPECT_EQ(last[2], 51);
    EXPECT_EQ(last[1], 102);
    EXPECT_NEAR(last[0], 26, 1);
    EXPECT_EQ(first[2], 204);
    EXPECT_EQ(first[1], 255);
    EXPECT_EQ(first[0], 4 * last[0]);

    const std::string gfx = ReadWholeFile(b.bundle.resourceDir + "floor.gfx");
    ASSERT_GT(gfx.size(), 37u);
    EXPECT_EQ(gfx[35], 2);
    EXPECT_EQ(gfx[36], 0);
    ASSERT_TRUE(b.Load());
    std::vector<int32_t> want(32 * 12);
    PackLightmapTriangles(32, 64, want.data());
    InsetLightmapTriangles(32, want.data());
    ASSERT_EQ(b.Group().faceCount, 32);
    EXPECT_EQ(std::vector<int32_t>(b.Group().lightmapCoords, b.Group().lightmapCoords + 32 * 12), want);
}

// The lightmap and the re-saved model replace links planted at their names
// instead of writing through them (a link that leads out of the bundle is not
// found either, so the floor loads from its OBJ file); a name the bake cannot
// replace (a folder in its place) is said on stderr and left as it was, and
// then nothing of the bake is written.
TEST(RadioBake, OutputReplacesPlantedLinksAndSaysWhatItCannotWrite) {
    Bake b;
    TempDir outside;
    const std::string tga = b.bundle.resourceDir + "floor_00_lite.tga",
                      gfx = b.bundle.resourceDir + "floor.gfx";
    const std::string picture = outside.path + "/picture.tga", model = outside.path + "/model.gfx";
    ASSERT_TRUE(WriteFile(picture.c_str(), "user picture", 12));
    ASSERT_TRUE(WriteFile(model.c_str(), "user model", 10));
    ASSERT_EQ(symlink(picture.c_str(), tga.c_str()), 0);
    ASSERT_EQ(symlink(model.c_str(), gfx.c_str()), 0);
    b.Run(BakeScript(""));
    EXPECT_EQ(ReadWholeFile(picture), "user picture");
    EXPECT_EQ(ReadWholeFile(model), "user model");
    struct stat st;
    ASSERT_EQ(lstat(tga.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(lstat(gfx.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(b.Load());
    b.model.reset();  // one engine at a time: the next bake starts its own
    b.h.reset();

    Bake blocked;
    const std::string folder = blocked.bundle.resourceDir + "floor_00_lite.tga";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    testing::internal::CaptureStderr();
    blocked.Run(BakeScript(""));
    blocked.h.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("*** " + folder + " was not written: "), std::string::npos) << said;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadWholeFile(blocked.bundle.resourceDir + "floor.gfx"), "");  // no model beside no lightmap
}

TEST(RadioBake, NothingWrittenWithoutSaveModeOrBake) {
    const std::string scripts[] = {
        BakeScript("radio savemode(0);\n"),
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\ndelete cRadio;\n",
        // a bake whose model was never lit prepares nothing
        "f = load(\"floor\");\nobject f active(1);\nnew cRadiosity;\nradio calc;\ndelete cRadio;\n",
    };
    for (const std::string& script : scripts) {
        Bake b;
        b.Run(script);
        EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "floor_00_lite.tga"), "") << script;
        EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "floor.gfx"), "") << script;
    }
}

// A second run draws the baked floor by the baked-lightmap path: the lightmap
// times the colour, then multiplied in twice by the colour again.
TEST(RadioBake, NextRunLoadsTheBakedLightmap) {
    Bake b;
    b.Run(BakeScript(""));
    const std::string show =
        "scene color(0, 0, 0);\n"
        "f = load(\"floor\");\n"
        "object f diffuse(0.5, 0.5, 0.5);\n"
        "object f rotation(90, 0, 0);\n"
        "object f position(0, 0, 6);\n"
        "object f active(1);\n"
        "sleep 100;\n";
    b.Run(show);
    const cObject* floor = b.h->engine->objects[0];
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor->meshes[0].groups[0].lightmapCoords, nullptr);
    EXPECT_NE(floor->meshes[0].groups[0].lightmap, 0);
    const Frame baked = b.h->Read();
    // 2 * 0.5 * (0.5 * 204 / 255) = 0.4
    EXPECT_TRUE(PixelNear(baked, 89, 69, {102, 102, 102, 0}, 3) ||
                PixelNear(baked, 89, 69, {102, 102, 102, 255}, 3));
    EXPECT_NEAR(baked.At(80, 60)[0], 102, 3);

    b.h.reset();
    std::remove((b.bundle.resourceDir + "floor_00_lite.tga").c_str());
    b.Run(show);
    EXPECT_NEAR(b.h->Read().At(89, 69)[0], 128, 2);  // the plain path
}

// ---- the engine around a bake, and what the baker mends ----

struct EngineState {
    uint8_t switches[6];
    int viewport[4];
    float projection[16];
};

EngineState StateOf(cEngine* e) {
    EngineState s = {
        {e->embossBump, e->dot3Bump, e->lightmaps, e->multisample, e->envMaps, e->stencilEffects}, {}, {}};
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    return s;
}

const std::string kTexturedFloor =
    "t = load(\"tex\");\n"
    "f = load(\"floor\");\n"
    "object f texture(t);\n"
    "object f lighted(1);\n"
    "object f active(1);\n";

std::string Bake64(const std::string& between, const std::string& before = "") {
    return "scene color(0.2, 0.2, 0.2);\n" + before + kTexturedFloor +
           "new cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\nradio calc;\n" + between +
           "delete cRadio;\n";
}

void WriteTex(const Bake& b) {
    WritePng(b.bundle, "tex", 4, 4, [](int, int) { return std::array<int, 4>{255, 255, 255, 255}; });
}

int UsedTextures(cEngine* e) {
    int n = 0;
    for (const cTextureSlot& t : e->textures) n += t.used;
    return n;
}

cObject* Floor(cEngine* e) {
    for (int i = 0; i < e->objectCount; i++)
        if (cObject* o = e->objects[i]; o && std::strcmp(o->name, "floor") == 0) return o;
    return nullptr;
}

// The group keeps its own texture as its base, the new lightmap in a new slot.
void ExpectOwnTextures(cEngine* e, const char* what) {
    ASSERT_NE(Floor(e), nullptr);
    const cFaceGroup& g = Floor(e)->meshes[0].groups[0];
    ASSERT_GT(g.baseTexture, 0) << what;
    EXPECT_STREQ(e->textures[g.baseTexture].name, "tex") << what;
    ASSERT_GT(g.lightmap, 0) << what;
    EXPECT_NE(g.lightmap, g.baseTexture) << what;
    EXPECT_EQ(std::string(e->textures[g.lightmap].name).substr(0, 3), "BUF") << what;
    EXPECT_TRUE(e->textures[g.lightmap].used) << what;
    EXPECT_EQ(g.baking, 0) << what;
}

TEST(RadioFinish, PutsTheEngineBack) {
    const std::string before =
        "scene fogrange(1, 50);\nscene position(1, 2, 3);\nscene rotation(10, 20, 30);\n";
    Bake reference;
    WriteTex(reference);
    reference.Run("scene color(0.2, 0.2, 0.2);\n" + before + kTexturedFloor);
    reference.h->MakeCurrent();
    const EngineState want = StateOf(reference.h->engine);
    EXPECT_EQ(reference.h->engine->fogOn, 1);
    reference.h.reset();

    Bake b;
    WriteTex(b);
    b.Run(Bake64("scene position(7, 7, 7);\n", before));
    cEngine* e = b.h->engine;
    b.h->MakeCurrent();
    const EngineState got = StateOf(e);
    for (int i = 0; i < 6; i++) EXPECT_EQ(got.switches[i], want.switches[i]) << "switch " << i;
    for (int i = 0; i < 4; i++) EXPECT_EQ(got.viewport[i], want.viewport[i]);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(got.projection[i], want.projection[i]);
    EXPECT_FLOAT_EQ(e->cameraPosition.x, -1);  // the change made before the finish is undone
    EXPECT_FLOAT_EQ(e->cameraPosition.y, -2);
    EXPECT_FLOAT_EQ(e->cameraPosition.z, 3);
    EXPECT_FLOAT_EQ(e->cameraRotation.x, -10);
    EXPECT_FLOAT_EQ(e->cameraRotation.y, 20);
    EXPECT_EQ(e->fogOn, 0);  // cleared by the bake, not among the saved switches
    EXPECT_EQ(Floor(e)->test, 0);
    ExpectOwnTextures(e, "finish");
    ASSERT_TRUE(b.Load());
    EXPECT_STREQ(e->textures[b.Group().baseTexture].name, "tex");  // the model names its own texture
}

// Sizes whose rows are no multiple of 4 bytes, and a lightmap larger than the drawable.
TEST(RadioMends, SizesOfAnyRowAndBeyondTheDrawable) {
    struct Case {
        const char* settings;
        int side;
    };
    const Case cases[] = {
        {"radio scrsize(30);\nradio lmsize(50);\n", 50},
        {"radio lmsize(256);\n", 256},  // the drawable is 160 x 120
        {"radio lmsize(1000000000);\nradio lmsize(-5);\nradio lmsize(0);\nradio scrsize(1000000000);\n"
         "radio scrsize(-1);\nradio polydiv(-7);\nradio lmoangle(-1, 10);\nradio lmoangle(500, 10);\n"
         "radio polyodiv(1000, 3);\nradio polyodiv(-1, 3);\n",
         64},
    };
    for (const Case& c : cases) {
        Bake b;
        b.Run(BakeScript(c.settings));
        ASSERT_TRUE(b.Load()) << c.settings;
        EXPECT_EQ(b.map.side, c.side) << c.settings;
        ExpectUniform(b, 204, 51, c.settings);
    }
}

TEST(RadioMends, DepthIsCapped) {
    Bake b(GridObj(-1, -1, 0, 2, 2, 1, true));
    b.Run(
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\n"
        "radio scrsize(4);\nradio lmsize(16);\nradio polydiv(1000000000);\nradio calc;\n");
    cRadio* r = b.h->engine->radio;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->polyDiv, kMaxPolyDiv);
    EXPECT_EQ(b.h->engine->objects[0]->polyDiv, kMaxPolyDiv);
    EXPECT_EQ(r->sampleCount, 2 * ((1 << (2 * kMaxPolyDiv)) - 1));
}

// "lmsize" and "texreset" between the bake and its finish leave the baked group alone.
TEST(RadioMends, SizeAndTexResetBeforeTheFinish) {
    Bake b;
    WriteTex(b);
    b.Run(Bake64("radio lmsize(32);\nradio texreset;\nobject f lmreset;\n"));
    ExpectOwnTextures(b.h->engine, "texreset");
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(b.map.side, 64);
    ExpectUniform(b, 204, 51, "lmsize before the finish");
}

// A second bake first puts the groups of the first back: the finish then finds
// the group's own texture, and no slot is left behind.
TEST(RadioMends, SecondCalcBeforeTheFinish) {
    Bake once, twice;
    WriteTex(once);
    WriteTex(twice);
    once.Run(Bake64(""));
    const int used = UsedTextures(once.h->engine);
    once.h.reset();  // one engine at a time
    twice.Run(Bake64("radio calc;\n"));
    ExpectOwnTextures(twice.h->engine, "second calc");
    EXPECT_EQ(UsedTextures(twice.h->engine), used);
    ASSERT_TRUE(twice.Load());
    EXPECT_STREQ(twice.h->engine->textures[twice.Group().baseTexture].name, "tex");
    ExpectUniform(twice, 204, 51, "second calc");
}

// Objects deleted, switched off or unlit before the finish.
TEST(RadioMends, ObjectsChangedBeforeTheFinish) {
    Bake b;
    WriteTex(b);
    b.bundle.Write("plate.obj", GridObj(-9, -9, -30, 18, 18, 1, false));  // out of the floor's sight
    b.Run(Bake64("delete cObject(p);\nobject f active(0);\nobject f lighted(0);\n", kLoadPlate));
    cEngine* e = b.h->engine;
    EXPECT_EQ(e->objects[0], nullptr);
    ExpectOwnTextures(e, "switched off");
    EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "plate_00_lite.tga"), "");
    EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "plate.gfx"), "");
    ASSERT_TRUE(b.Load());
    ExpectUniform(b, 204, 51, "deleted plate");
}

// The corner at the floor's own x and z looks straight along (0, 1, 0): it still
// sees the plate right above it, and only it does.
TEST(RadioMends, CornerBelowTheObjectsOriginSeesUp) {
    Bake b(GridObj(-12, -12, 0, 6, 6, 4, true));
    b.bundle.Write("plate.obj", GridObj(-2.5f, -2.5f, 1.2f, 5, 5, 1, false));
    b.Run(BakeScript("", kLoadPlate));
    ASSERT_TRUE(b.Load());
    const auto centre = b.Range([](const Vec3& c) { return std::fabs(c.x) < 6 && std::fabs(c.z) < 6; });
    const auto outer = b.Range([](const Vec3& c) { return std::fabs(c.x) > 6; });
    EXPECT_LT(centre[0], 100);
    EXPECT_EQ(outer[0], 204);
}

// Sample views turn the skybox with the view: looking up, the floor sees the top
// face and its sides, never the bottom one.
TEST(RadioMends, SkyboxTurnsWithTheSampleView) {
    Bake b;
    const char* faces[] = {"top", "bottom", "left", "right", "back", "front"};
    for (const char* face : faces) {
        const std::string f = face;
        WritePng(b.bundle, "sky_" + f, 8, 8, [&](int, int) {
            return std::array<int, 4>{f == "top" ? 200 : 0, f == "bottom" ? 200 : 0, 0, 255};
        });
    }
    b.Run(BakeScript("radio litpower(1);\n", "s = new cSkybox;\nskybox sky 0;\nskybox active(1);\n",
                     "0, 0, 0"));
    ASSERT_TRUE(b.Load());
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t)) {
            const auto v = b.map.At(c.x, c.y);
            ASSERT_GT(v[0], 40) << c.x << " " << c.y;
            ASSERT_EQ(v[1], 0) << c.x << " " << c.y;
        }
}

// An object loaded after the baker samples with 120 degrees at depth 1.
TEST(RadioMends, ObjectLoadedAfterTheBaker) {
    Bake b;
    b.Run(
        "scene color(0.2, 0.2, 0.2);\nnew cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\n"
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nradio calc;\ndelete cRadio;\n");
    EXPECT_EQ(b.h->engine->objects[0]->lmAngle, 120);
    EXPECT_EQ(b.h->engine->objects[0]->polyDiv, 1);
    ASSERT_TRUE(b.Load());
    ExpectUniform(b, 204, 51, "loaded after");
}

// ---- bakes across frames ----

// A bake of 512 triangles at depth 4 spans many frames: they go on drawing the
// scene from its own camera (the floor black until its lightmap is baked),
// and the command after "calc" waits until the bake has ended.
TEST(RadioFrames, FramesGoOnWhileTheCommandsAfterCalcWait) {
    Bake b(GridObj(-8, -8, 0, 1, 1, 16, true));
    b.bundle.Write(
        "script.txt",
        "scene color(0.2, 0.2, 0.2);\nscene position(0, 40, 0);\nscene rotation(-90, 0, 0);\n"
        "f = load(\"floor\");\nobject f diffuse(1, 1, 1);\nobject f lighted(1);\nobject f active(1);\n"
        "new cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\nradio polydiv(4);\nradio calc;\n"
        "scene color(1, 0, 0);\ndelete cRadio;\n");
    HeadlessEngine h(b.bundle, 160, 120);
    cEngine* e = h.engine;
    int drawnWhileBaking = 0;
    bool baked = false;
    HangGuard guard("the bake's script and its frames");
    while (!e->ScriptDone() && !guard.Passed()) {
        h.MakeCurrent();
        const int drawn = e->RenderFrame();
        if (!e->radio || !e->radio->Baking()) continue;
        baked = true;
        EXPECT_FLOAT_EQ(e->clearColor[0], 0.2f) << "a command after calc ran during the bake";
        if (drawn <= 0) continue;
        const Frame f = h.Read();
        const auto sky = f.At(150, 5), floor = f.At(80, 60);
        ASSERT_TRUE(std::abs(sky[0] - 51) <= 2 && std::abs(sky[2] - 51) <= 2 && floor[0] <= 2 &&
                    floor[2] <= 2)
            << "frame " << drawnWhileBaking << ": sky " << int(sky[0]) << ", floor " << int(floor[0])
            << "; written to " << SaveFrame(f, FailureImagePath());
        drawnWhileBaking++;
    }
    ASSERT_TRUE(e->ScriptDone());
    EXPECT_TRUE(baked);
    EXPECT_GE(drawnWhileBaking, 2);
    EXPECT_FLOAT_EQ(e->clearColor[0], 1.0f);
    h.Frames(1);
    EXPECT_GE(h.Read().At(80, 60)[1], 200);  // the baked floor, lit
}

// With the engine's clock running 150 ms a slice, a bake longer than a second
// reports on standard error once the second has passed, then at each tenth.
// Slices of 1 ms of real time: the bake takes enough views that even a fast
// machine needs many of them.
TEST(RadioFrames, ProgressByTenthsOnStandardError) {
    Bake b;
    b.Run(
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\n"
        "radio lmsize(64);\nradio scrsize(32);\nradio polydiv(4);\n");
    cEngine* e = b.h->engine;
    cRadio* r = e->radio;
    ASSERT_NE(r, nullptr);
    static int64_t clock = 0;
    clock = e->ReadClock();
    e->clockFn = [] { return clock += 150; };
    b.h->MakeCurrent();
    testing::internal::CaptureStderr();
    r->Calc();
    int slices = 0;
    while (r->Baking() && slices < 100000) {
        r->Step(1);
        slices++;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    e->clockFn = nullptr;
    ASSERT_FALSE(r->Baking());
    EXPECT_GT(slices, 10);
    std::vector<int> percents;
    for (size_t at = 0, next; at < err.size(); at = next + 1) {
        next = err.find('\n', at);
        ASSERT_NE(next, std::string::npos) << err;
        const std::string line = err.substr(at, next - at);
        int percent = -1, total = 0, rate = -1, left = -1;
        char tail[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "radio: %d%% of %d samples, %d samples/s, %d s %4s", &percent,
                              &total, &rate, &left, tail),
                  5)
            << line;
        EXPECT_EQ(total, 32 * 255) << line;
        EXPECT_STREQ(tail, "left") << line;
        if (!percents.empty()) {
            EXPECT_GT(percent / 10, percents.back() / 10) << err;
        }
        percents.push_back(percent);
    }
    ASSERT_GE(percents.size(), 2u) << err;
    EXPECT_LE(percents.size(), 11u) << err;
    EXPECT_EQ(percents.back(), 100);
}

// A SIGTERM or SIGINT during the bake of a 20,000-triangle grid, sent once it
// reports its progress, ends the program within a second of its own work
// (its CPU time, the driver drawing on the one thread) with status 0; the
// bake cut short writes nothing and the commands after it never run.
TEST(RadioFrames, SignalEndsALongBakeWithinASecond) {
    TestBundle bundle{
        {"grid.obj", effectstest::GridObj(101, 0.5f)},
        {"script.txt",
         "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
         "radio lmsize(512);\nradio polydiv(2);\nradio calc;\nscene deskop;\ndelete cRadio;\n"}};
    for (const int signal : {SIGTERM, SIGINT}) {
        const ProcessResult r = RunExecutableUntilCue(
            {"--headless", "--size", "160x120", "--until-done", "--frames", "100000000", bundle.bundlePath},
            "radio: ", [signal](int pid) { kill(pid, signal); }, kHangGuardSeconds, {kDrawOnOneThread});
        ASSERT_FALSE(r.timedOut) << "signal " << signal << ": no progress, or no stop";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_GE(r.stopCpuSeconds, 0.0);
        EXPECT_LT(r.stopCpuSeconds, 1.0) << "signal " << signal;
        std::printf("signal %d: stopped after %.3f s of CPU time (%.3f s)\n", signal, r.stopCpuSeconds,
                    r.stopSeconds);
        EXPECT_NE(r.err.find("radio: bake stopped at"), std::string::npos) << r.err;
        EXPECT_EQ(bundle.Read("grid_00_lite.tga"), "");
        EXPECT_EQ(bundle.Read("grid.gfx"), "");
        EXPECT_EQ(ReadWholeFile(bundle.root.path + "/desktop.tga"), "");
    }
}

// On a terminal the progress is one line, rewritten in place until the bake
// ends; a stop ends the line before it says so.
TEST(RadioFrames, ProgressOnATerminalRewritesOneLine) {
    TestBundle bundle{{"grid.obj", effectstest::GridObj(101, 0.5f)},
                      {"script.txt",
                       "g = load(\"grid\");\nobject g lighted(1);\nobject g active(1);\nnew cRadiosity;\n"
                       "radio lmsize(512);\nradio polydiv(2);\nradio calc;\ndelete cRadio;\n"}};
    termios raw = {};
    cfmakeraw(&raw);  // bytes as written: no CR added before each LF
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(MORVANE_EXE, MORVANE_EXE, "--headless", "--size", "160x120", "--until-done", "--frames",
              "100000000", bundle.bundlePath.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string text;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at++) n++;
        return n;
    };
    bool signalled = false, hung = false;
    HangGuard guard("the bake on a terminal", kHangGuardSeconds, pid);
    while (!(hung = guard.Passed())) {
        pollfd in = {terminal, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // the program has ended
        text.append(buffer, size_t(n));
        if (!signalled && count("\rradio: ") >= 3) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    int status = 0;
    if (!signalled || hung) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(terminal);
    ASSERT_TRUE(signalled) << text;
    ASSERT_FALSE(hung) << "the program did not end after SIGTERM: " << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    const size_t stop = text.find("\nradio: bake stopped at");
    ASSERT_NE(stop, std::string::npos) << text;
    EXPECT_EQ(text.rfind('\n', stop - 1), std::string::npos)
        << "the progress took more than one line: " << text;
    EXPECT_EQ(text.find("\rradio: "), 0u) << text;
}

// The largest bakes the bound takes, on the tour's court, each stopped once a
// stage is under way: the set-up (weighing the views' pixels, zeroing the
// lightmap), the gathering, and the finish (the lightmap drawn and uploaded
// after the last sample). A SIGTERM or SIGINT ends the program within a
// second of its CPU time (the driver drawing on the one thread), with status
// 0, the stop's line and nothing written. Under the sanitizers the sizes are
// smaller (see kSanitized).
TEST(RadioFrames, LargestBakesStopWithinASecondAtEveryStage) {
    enum Cue { kProgress, kGrown, kAllSamples };
    struct Stage {
        const char* name;
        const char* sizes;
        const char* sanitizedSizes;  // null: the same
        bool lambert;
        Cue cue;
        int grownMb;  // kGrown: growth since the frame grabbed before the bake
        int signal;
        const char* stoppedAt;  // the stop line's share; null for any below 100%
    };
    const Stage stages[] = {
        // 240 million weights: the set-up takes seconds, its first progress line among them.
        {"set-up: weights of views of 15500", "radio scrsize(15500);\n", "radio scrsize(5500);\n", true,
         kProgress, 0, SIGTERM, "0%"},
        // The report's views of 8000 (256 MB of weights) and the lightmap of
        // 16384 (805 MB zeroed), while the program grows.
        {"set-up: weights of views of 8000", "radio scrsize(8000);\n", nullptr, true, kGrown, 64, SIGINT,
         "0%"},
        {"set-up: a lightmap of 16384", "radio lmsize(16384);\n", "radio lmsize(8192);\n", true, kGrown, 48,
         SIGTERM, "0%"},
        // Views drawn in bands of a million pixels, each band a piece whatever
        // the view's size; their weights (the baker's own: no image) are made
        // before the first progress line, which larger views' are not.
        {"gathering: views of 4096 in bands", "radio scrsize(4096);\n", "radio scrsize(2048);\n", false,
         kProgress, 0, SIGINT, nullptr},
        // The lightmap of 16384 drawn in bands and uploaded, once every sample is taken.
        {"finish: a lightmap of 16384", "radio lmsize(16384);\n", "radio lmsize(8192);\n", true, kAllSamples,
         0, SIGTERM, "100%"},
    };
    for (const Stage& stage : stages) {
        Court court(stage.lambert);
        const char* sizes =
            effectstest::kSanitized && stage.sanitizedSizes ? stage.sanitizedSizes : stage.sizes;
        court.Script(sizes, "scene deskop;\n");
        const std::string marker = court.bundle.root.path + "/desktop.tga";
        long before = -1;  // resident KB once the frame before the bake is grabbed
        const ProcessCondition reached = [&](int pid, const std::string& err) {
            switch (stage.cue) {
                case kProgress: return err.find(" samples, ") != std::string::npos;
                case kAllSamples: return err.find("radio: 100%") != std::string::npos;
                case kGrown:
                    if (before < 0 && access(marker.c_str(), F_OK) == 0)
                        before = ProcessStatusKb(pid, "VmRSS");
                    return before >= 0 && ProcessStatusKb(pid, "VmRSS") >= before + stage.grownMb * 1024L;
            }
            return false;
        };
        const ProcessResult r = RunExecutableWhen(
            court.Args(), reached, [&](int pid) { kill(pid, stage.signal); }, kHangGuardSeconds,
            {kDrawOnOneThread});
        if (r.timedOut || r.stopCpuSeconds < 0) {
            ADD_FAILURE() << stage.name
                          << ": the stage was not reached, or the program did not end: " << r.err;
            continue;
        }
        std::printf("%s (%.*s): ended after %.3f s of CPU time (%.3f s)\n", stage.name,
                    int(std::strlen(sizes)) - 1, sizes, r.stopCpuSeconds, r.stopSeconds);
        EXPECT_LT(r.stopCpuSeconds, 1.0) << stage.name;
        EXPECT_EQ(r.status, 0) << stage.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << stage.name;
        const std::string stopped = "radio: bake stopped at ";
        const size_t at = r.err.find(stopped);
        if (at == std::string::npos) {
            ADD_FAILURE() << stage.name << ": no stop line: " << r.err;
            continue;
        }
        const size_t from = at + stopped.size();
        const std::string share = r.err.substr(from, r.err.find(',', from) - from);
        if (stage.stoppedAt)
            EXPECT_EQ(share, stage.stoppedAt) << stage.name;
        else
            EXPECT_NE(share, "100%") << stage.name;
        EXPECT_EQ(court.bundle.Read("court_00_lite.tga"), "") << stage.name;
        EXPECT_EQ(court.bundle.Read("court.gfx"), "") << stage.name;
    }
}

// A second bake whose views differ a thousandfold in cost, in this order: an
// open patch far off (722 triangles) whose views see only the sky; a patch
// of 722 triangles facing down onto a flat floor baked before, loaded four
// times from heavy.gfx with its coordinates and lightmap (159,048 triangles
// in all; once under the sanitizers, whose allocator makes each view cost
// ten times more), so that each of the patch's views draws the floors
// through their lightmap coordinates; then the floors, whose views see the
// sky and the patch. The cheap views teach the baker that views cost little
// just before the costly ones come. A frame of the scene is drawn before the
// bake, as a user's run draws many: the driver has made its programs for the
// floors.
struct SecondBake {
    static constexpr int kFloors = effectstest::kSanitized ? 1 : 4;
    TestBundle bundle;
    std::string heavy;  // heavy.gfx as written
    SecondBake() {
        bundle.Write("open.obj", GridObj(100, -5, 0, 0.5f, 0.5f, 19, true));
        bundle.Write("viewer.obj", GridObj(3, -12, 3, 0.5f, 0.5f, 19, false));
        cObject floor(nullptr);
        effectstest::BuildGrid(floor, 142, 0.1f);
        cFaceGroup& g = floor.meshes[0].groups[0];
        g.lightmapCoords = new int32_t[12 * size_t(g.faceCount)];
        PackLightmapTriangles(g.faceCount, 512, g.lightmapCoords);
        std::string path = bundle.resourceDir + "heavy.gfx";
        EXPECT_EQ(floor.SaveGfx(path.data(), 0), 1);
        heavy = bundle.Read("heavy.gfx");
        std::vector<uint8_t> grey(8 * 8 * 3, 128);
        EXPECT_EQ(WriteTga((bundle.resourceDir + "heavy_00_lite.tga").c_str(), 8, 8, 24, grey.data()), 1);
    }
    // The script up to "calc", then `then`: the engine draws no frame while
    // the models load, then one of the whole scene.
    void Script(const std::string& then) const {
        const std::string lit = "object o lighted(1);\nobject o active(1);\n";
        std::string script = "scene stop;\nscene color(0.4, 0.5, 0.6);\n";
        script += "o = load(\"open\");\n" + lit + "o = load(\"viewer\");\n" + lit;
        script +=
            "for (k = 0; k < " + std::to_string(kFloors) + "; k++) {\n  o = load(\"heavy\");\n" + lit + "}\n";
        script += "new cRadiosity;\nradio lmsize(512);\nradio scrsize(16);\n";
        bundle.Write("script.txt", script + "scene start;\ns = status keystate(0);\n" + then);
    }
};

// The CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sets an environment variable for the life of the value, then puts it back.
struct ScopedEnvironment {
    std::string name, old;
    bool had;
    ScopedEnvironment(const char* n, const char* value) : name(n), had(getenv(n) != nullptr) {
        if (had) old = getenv(n);
        setenv(n, value, 1);
    }
    ~ScopedEnvironment() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Every slice of that bake ends within a second, the stop's promise, however
// the views' costs change from one to the next: the views a slice batches
// for its time (after the cheap ones, hundreds) stop being drawn once the
// time is spent, and those left wait for the next slice. Measured on this
// thread's CPU clock, the driver drawing on it (no worker threads), over the
// slices until 100 of the patch's views are taken (20 under the sanitizers).
TEST(RadioFrames, EverySliceOfASecondBakeEndsWithinASecond) {
    const ScopedEnvironment oneThread("LP_NUM_THREADS", "0");
    SecondBake bake;
    bake.Script("");
    HeadlessEngine h(bake.bundle, 160, 120);
    cEngine* e = h.engine;
    HangGuard guard("the bake's script");
    while (!e->ScriptDone() && !guard.Passed()) h.Frames(1);
    ASSERT_TRUE(e->ScriptDone());
    cRadio* r = e->radio;
    ASSERT_NE(r, nullptr);
    h.MakeCurrent();
    r->Calc();
    ASSERT_TRUE(r->Baking());
    ASSERT_EQ(r->pending.size(), size_t(2 + SecondBake::kFloors));
    const cRadio::Pending& viewer = r->pending[1];
    ASSERT_EQ(viewer.sampleTotal, 3 * 722);
    for (size_t k = 2; k < r->pending.size(); k++) {
        const cFaceGroup& floor = e->objects[r->pending[k].object]->meshes[0].groups[0];
        ASSERT_EQ(floor.faceCount, 39762);
        ASSERT_NE(floor.lightmapCoords, nullptr) << "a floor is not drawn through its lightmap coordinates";
    }
    double longest = 0;
    int slices = 0;
    const size_t views = effectstest::kSanitized ? 20 : 100;
    while (r->Baking() && viewer.samples.size() < 3 * views) {
        const double before = ThreadCpuSeconds();
        r->Step(kBakeSliceMs);
        longest = std::max(longest, ThreadCpuSeconds() - before);
        slices++;
    }
    std::printf("%d slices, the longest %.3f s of CPU time\n", slices, longest);
    ASSERT_TRUE(r->Baking());
    EXPECT_LT(longest, 1.0);
}

// That bake run by the program with `signal` sent once it has worked three
// seconds of its CPU time (the driver drawing on the one thread) past the
// marker the script writes just before its "calc": well within the patch's
// costly views, however busy the machine. The program ends within a second
// of its CPU time, with status 0, the stop's line, and nothing written. The
// engine draws no frame during the bake ("scene stop"; the bake gathers all
// the same), so that only the bake's slices stand between the signal and the end.
void ExpectASignalToEndTheSecondBake(int signal) {
    SecondBake bake;
    bake.Script("scene deskop;\nscene stop;\nradio calc;\ndelete cRadio;\n");
    const std::string marker = bake.bundle.root.path + "/desktop.tga";
    double marked = -1;  // the program's CPU seconds when the marker was seen
    const ProcessCondition intoTheCostlyViews = [&](int pid, const std::string&) {
        const double now = ProcessCpuSeconds(pid);
        if (marked < 0 && access(marker.c_str(), F_OK) == 0) marked = now;
        return marked >= 0 && now - marked >= 3.0;
    };
    const ProcessResult r = RunExecutableWhen(
        {"--headless", "--size", "160x120", "--until-done", "--frames", "100000000", bake.bundle.bundlePath},
        intoTheCostlyViews, [signal](int pid) { kill(pid, signal); }, kHangGuardSeconds, {kDrawOnOneThread});
    ASSERT_FALSE(r.timedOut) << "no bake, or no stop: " << r.err;
    ASSERT_GE(r.stopCpuSeconds, 0.0) << "the bake ended before the signal: " << r.err;
    std::printf("signal %d: ended after %.3f s of CPU time (%.3f s)\n", signal, r.stopCpuSeconds,
                r.stopSeconds);
    EXPECT_LT(r.stopCpuSeconds, 1.0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("radio: bake stopped at"), std::string::npos) << r.err;
    EXPECT_EQ(bake.bundle.Read("heavy.gfx"), bake.heavy);
    for (const char* name : {"open.gfx", "viewer.gfx", "open_00_lite.tga", "viewer_00_lite.tga"})
        EXPECT_EQ(bake.bundle.Read(name), "") << name;
}

TEST(RadioFrames, SignalDuringASecondBakeEndsItWithinASecond) { ExpectASignalToEndTheSecondBake(SIGTERM); }

// The same with a busy loop on every core (run with no other test beside it).
TEST(RadioFrames, SignalDuringASecondBakeEndsItWithinASecondWithEveryCoreBusy) {
    BusyCores busy;
    ExpectASignalToEndTheSecondBake(SIGINT);
}

// ---- bounds ----

// Bakes whose buffers would pass the bound are refused with one line before
// anything is allocated, and the script goes on: its next bake is made.
TEST(RadioBounds, BakeBeyondTheBoundIsRefusedAndTheScriptGoesOn) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 0 -1\nf 1 2 3\n";
    struct Case {
        const char* name;
        std::string script;
        bool lambert = false;  // views weighted by the generator's image
    };
    const Case cases[] = {
        {"20 meshes at lmsize 8192",
         "for (k = 0; k < 20; k++) {\n  o = load(\"tri\");\n  object o lighted(1);\n  object o "
         "active(1);\n}\n"
         "new cRadiosity;\nradio lmsize(8192);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n"},
        // Views are drawn in bands; each lightmap takes 805 MB.
        {"views and lightmaps of 16384 on two meshes",
         "for (k = 0; k < 2; k++) {\n  o = load(\"tri\");\n  object o lighted(1);\n  object o "
         "active(1);\n}\nnew cRadiosity;\n"
         "radio scrsize(16384);\nradio lmsize(16384);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n"},
        // The weights of a view take 977 MB.
        {"weighted views of 16000",
         "o = load(\"tri\");\nobject o lighted(1);\nobject o active(1);\nnew cRadiosity;\n"
         "radio scrsize(16000);\nradio calc;\nradio lmsize(16);\nradio scrsize(8);\n"
         "radio calc;\ndelete cRadio;\n",
         true},
    };
    for (const Case& c : cases) {
        Bake b(tri);
        b.bundle.Write("tri.obj", tri);
        if (c.lambert) WriteLambert(b.bundle);
        testing::internal::CaptureStderr();
        b.Run(c.script);
        const std::string err = testing::internal::GetCapturedStderr();
        size_t refused = 0;
        for (size_t at = 0; (at = err.find("radio: bake refused", at)) != std::string::npos; at++) refused++;
        EXPECT_EQ(refused, 1u) << c.name << ": " << err;
        ASSERT_TRUE(b.Load("tri")) << c.name;
        EXPECT_EQ(b.map.side, 16) << c.name;
    }
}

// An accepted bake stays within the bound over the same run without it: the
// tour's court with a lightmap of 7900 (which the old count accepted and which
// took 1.6 GB more) and of 16384 (the largest the bound takes: 805 MB of
// lightmap alone) bakes to its end under an address-space limit of that run's
// peak plus the bound, and then shows the court as a lightmap of 256 does
// (where memory ran out, the driver had left the court white). Every run has
// one heap for all threads (MALLOC_ARENA_MAX=1): the heaps that threads make
// for themselves reserve 64 MB of address space each, as many as they happen
// to need.
TEST(RadioBounds, AcceptedBakesStayWithinTheBoundOverTheirRun) {
    if (effectstest::kSanitized) GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/prlimit";
    const std::vector<std::string> environment = {"MALLOC_ARENA_MAX=1"};
    const std::string view = "scene position(0, 14, -30);\nscene rotation(-25, 0, 0);\n";
    Frame shown;
    {
        Court court(true);
        court.Script("radio lmsize(256);\n", "", true, view);
        const std::string grab = court.bundle.root.path + "/shown.png";
        const ProcessResult r = RunExecutable(court.Args(grab), kHangGuardSeconds, environment);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadImageFile(grab, &shown));
    }
    struct Row {
        int side;
        bool save;  // the finish writes the lightmap (805 MB for the largest: not written)
    };
    for (const Row& row : {Row{7900, true}, Row{16384, false}}) {
        Court court(true);
        const std::string sizes =
            "radio lmsize(" + std::to_string(row.side) + ");\n" + (row.save ? "" : "radio savemode(0);\n");
        court.Script(sizes, "", false);
        long peak = 0;
        const ProcessResult without = RunExecutableWhen(
            court.Args(),
            [&](int pid, const std::string&) {
                peak = std::max(peak, ProcessStatusKb(pid, "VmPeak"));
                return false;
            },
            nullptr, kHangGuardSeconds, environment);
        ASSERT_EQ(without.status, 0) << without.err;
        ASSERT_GT(peak, 0);
        court.Script(sizes, "", true, view);
        std::vector<std::string> argv = {
            "/usr/bin/prlimit", "--as=" + std::to_string(peak * 1024LL + (long long)kBakeMemoryBound), "--",
            MORVANE_EXE};
        const std::string grab = court.bundle.root.path + "/shown.png";
        for (const std::string& a : court.Args(grab)) argv.push_back(a);
        const ProcessResult r = RunProgram(argv, kHangGuardSeconds, environment);
        EXPECT_EQ(r.status, 0) << "lightmap of " << row.side << ": " << r.err;
        // The progress shows once the bake has taken a second of the wall
        // clock (a fast machine may bake in less): then it reaches 100%.
        EXPECT_TRUE(r.err.empty() || r.err.find("radio: 100%") != std::string::npos)
            << "lightmap of " << row.side << ": " << r.err;
        for (size_t at = 0, next; at < r.err.size(); at = next + 1) {
            next = r.err.find('\n', at);
            if (next == std::string::npos) next = r.err.size();
            const std::string line = r.err.substr(at, next - at);
            EXPECT_TRUE(line.compare(0, 7, "radio: ") == 0 && line.find(" samples, ") != std::string::npos)
                << "lightmap of " << row.side << ": " << line;
        }
        Frame frame;
        ASSERT_TRUE(ReadImageFile(grab, &frame)) << row.side;
        ASSERT_EQ(frame.rgba.size(), shown.rgba.size());
        double off = 0;
        for (size_t i = 0; i < frame.rgba.size(); i++)
            off += std::abs(int(frame.rgba[i]) - int(shown.rgba[i]));
        off /= double(frame.rgba.size());
        std::printf("lightmap of %d: the court shown %.2f levels off\n", row.side, off);
        EXPECT_LT(off, 3.0) << "lightmap of " << row.side << ": written to "
                            << SaveFrame(frame, FailureImagePath());
        if (!row.save) continue;
        Lightmap map;
        ASSERT_TRUE(map.Read(court.bundle.resourceDir + "court_00_lite.tga")) << row.side;
        EXPECT_EQ(map.side, row.side);
        size_t lit = 0;
        for (size_t k = 18; k < map.bytes.size(); k += 4099) lit += map.bytes[k] != 0;
        EXPECT_GT(lit, 1000u);
    }
}

// A group whose triangles cannot all get a cell gets the smallest larger
// power-of-two lightmap that holds them, and every triangle is baked.
TEST(RadioBounds, SmallLightmapGrowsToHoldItsTriangles) {
    Bake b(GridObj(-5, -5, 0, 1, 1, 10, true));
    b.Run(BakeScript("radio lmsize(8);\n"));
    ASSERT_TRUE(b.Load());
    const int side = b.map.side;
    EXPECT_EQ(side, LightmapSideFor(200, 8, 1 << 14));
    EXPECT_EQ(side, 16);
    // Cells of 2 texels: every texel a triangle's layout covers carries its light.
    const std::vector<Corner> raw = Packed(200, side, false);
    int covered = 0;
    for (int t = 0; t < 200; t++) {
        const Corner* k = &raw[size_t(3 * t)];
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const double px = x + 0.5, py = y + 0.5;
                double e[3];
                for (int i = 0; i < 3; i++) {
                    const Corner &a = k[i], &c = k[(i + 1) % 3];
                    e[i] = (c.x - a.x) * (py - a.y) - (c.y - a.y) * (px - a.x);
                }
                if (!((e[0] > 0 && e[1] > 0 && e[2] > 0) || (e[0] < 0 && e[1] < 0 && e[2] < 0))) continue;
                covered++;
                ASSERT_EQ(b.map.At(x, y)[0], 204) << "texel (" << x << ", " << y << ") of triangle " << t;
            }
    }
    EXPECT_GE(covered, 100);
}

// ---- batched sample views ----

// The lightmaps of the wide floor and the plate over it (views of 16, lightmaps
// of 64, depth 2, weighted), baked with the views batched or not and drawn in
// bands of at most `bandPixels` pixels.
void BakePlate(int batched, int bandPixels, std::vector<uint8_t>* maps) {
    Bake b(kWideFloor);
    b.bundle.Write("plate.obj", kPlate);
    WriteLambert(b.bundle);
    b.Run("scene color(0.5, 0.4, 0.3);\n" + kLoadPlate +
          "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\n"
          "radio lmsize(64);\nradio scrsize(16);\nradio polydiv(2);\n");
    cRadio* r = b.h->engine->radio;
    ASSERT_NE(r, nullptr);
    r->batched = uint8_t(batched);
    r->bandPixels = bandPixels;
    b.h->MakeCurrent();
    r->Calc();
    while (r->Baking()) b.h->Frames(1);
    ASSERT_EQ(r->pending.size(), 2u);
    for (const cRadio::Pending& p : r->pending)
        maps->insert(maps->end(), r->lightmapBuffers[p.number].begin(), r->lightmapBuffers[p.number].end());
}

// The views rendered side by side and read back together give the lightmaps
// of views rendered and read back one by one.
TEST(RadioBake, BatchedViewsMatchViewsReadOneByOne) {
    std::vector<uint8_t> maps[2];
    for (const int batched : {1, 0}) BakePlate(batched, kBakeBandPixels, &maps[batched]);
    ASSERT_EQ(maps[0].size(), maps[1].size());
    ASSERT_EQ(maps[0].size(), 2u * 64 * 64 * 3);
    int worst = 0, lit = 0;
    for (size_t i = 0; i < maps[0].size(); i++) {
        worst = std::max(worst, std::abs(int(maps[0][i]) - int(maps[1][i])));
        lit += maps[0][i] > 0;
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(lit, 1000);
}

// Views drawn in bands of rows (bands of 64 pixels: the views of 16 in four
// bands of 4 rows, the lightmaps of 64 in rows of one) give the lightmaps of
// views and lightmaps drawn whole, batched or not.
TEST(RadioBake, BandsGiveTheLightmapsOfWholeDrawings) {
    for (const int batched : {1, 0}) {
        std::vector<uint8_t> whole, banded;
        BakePlate(batched, kBakeBandPixels, &whole);
        BakePlate(batched, 64, &banded);
        ASSERT_EQ(whole.size(), 2u * 64 * 64 * 3) << "batched " << batched;
        ASSERT_EQ(banded.size(), whole.size()) << "batched " << batched;
        int worst = 0, differ = 0, lit = 0;
        for (size_t i = 0; i < whole.size(); i++) {
            const int d = std::abs(int(whole[i]) - int(banded[i]));
            worst = std::max(worst, d);
            differ += d > 0;
            lit += whole[i] > 0;
        }
        std::printf("batched %d: %d of %zu bytes differ, by %d at most\n", batched, differ, whole.size(),
                    worst);
        EXPECT_LE(worst, 1) << "batched " << batched;
        EXPECT_GT(lit, 1000) << "batched " << batched;
    }
}

// Once baked, a group shows its lightmap: each level of its texture holds the
// image halved as the one-piece mipmapped upload halves it. A lightmap larger
// than kLargestShownLightmap is shown at that side, each texel the rounded
// mean of the texels under it.
TEST(RadioBake, ShownLightmapIsItsImageAtEveryLevel) {
    for (const int side : {64, 2 * kLargestShownLightmap}) {
        Bake b;
        b.Run(
            "scene color(0.3, 0.5, 0.7);\nf = load(\"floor\");\nobject f lighted(1);\nobject f "
            "active(1);\nnew cRadiosity;\nradio scrsize(8);\nradio lmsize(" +
            std::to_string(side) + ");\n");
        cEngine* e = b.h->engine;
        cRadio* r = e->radio;
        ASSERT_NE(r, nullptr);
        b.h->MakeCurrent();
        r->Calc();
        while (r->Baking()) b.h->Frames(1);
        ASSERT_EQ(r->pending.size(), 1u);
        const cRadio::Pending& p = r->pending[0];
        const std::vector<uint8_t>& image = r->lightmapBuffers[p.number];
        ASSERT_EQ(image.size(), size_t(side) * size_t(side) * 3);
        const int shown = std::min(side, kLargestShownLightmap), k = side / shown;
        std::vector<uint8_t> want(size_t(shown) * size_t(shown) * 3);
        for (int y = 0; y < shown; y++)
            for (int x = 0; x < shown; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;
                    for (int j = 0; j < k; j++)
                        for (int i = 0; i < k; i++)
                            sum +=
                                image[(size_t(y * k + j) * size_t(side) + size_t(x * k + i)) * 3 + size_t(c)];
                    want[(size_t(y) * size_t(shown) + size_t(x)) * 3 + size_t(c)] =
                        uint8_t((sum + k * k / 2) / (k * k));
                }
        const int slot = e->objects[p.object]->meshes[p.mesh].groups[p.group].baseTexture;
        ASSERT_TRUE(e->Holds2DTexture(slot)) << side;
        EXPECT_EQ(e->textures[slot].width, shown);
        EXPECT_EQ(e->textures[slot].height, shown);
        const int reference = e->CreateTexture(want.data(), shown, shown, GL_CLAMP, 3);
        ASSERT_NE(reference, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        int levels = 0;
        for (int level = 0, n = shown; n >= 1; level++, n /= 2) {
            std::vector<uint8_t> got(size_t(n) * size_t(n) * 3), made(got.size());
            glBindTexture(GL_TEXTURE_2D, e->GlTexture(slot));
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, got.data());
            glBindTexture(GL_TEXTURE_2D, e->GlTexture(reference));
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, made.data());
            size_t differ = 0;
            for (size_t i = 0; i < got.size(); i++) differ += got[i] != made[i];
            EXPECT_EQ(differ, 0u) << "lightmap of " << side << ", level " << level << " (" << n << " texels)";
            levels++;
        }
        EXPECT_GT(levels, 6);
        e->DeleteTexture(reference);
    }
}

}  // namespace
