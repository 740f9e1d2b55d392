// The radiosity baker: the packing and inset tables, the sample order, and
// bakes run headless by scripts on fixtures written into a temporary bundle
// (a floor of 4 x 4 quads facing up, plates over it), judged by the TGA and
// the .gfx model the finish writes: the light they gather and add up, the
// files written and loaded again, and the views batched or drawn in bands.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/bake_bundle.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using namespace effectstest;

// ---- packing and inset ----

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
