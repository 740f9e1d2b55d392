// The baker's fixtures. The shell's window tests share the lambert image of
// the project's generator and the tour's court with its bake script; the
// baker's own tests bake a small floor (and what they load beside it) headless
// in a bundle of their own, and read the lightmap and the model it writes.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects/radio.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace effectstest {

// The sanitizers take most of a second to free a gigabyte and scan what is
// left at the end: their runs of the largest bakes take sizes of a quarter to an
// eighth of the memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The bundle's lambert image, made by the project's generator for views of 120 degrees.
inline void WriteLambert(const TestBundle& bundle) {
    const std::string dir = bundle.resourceDir.substr(0, bundle.resourceDir.size() - 1);
    const ProcessResult r = RunProgram({MORVANE_LAMBERTGEN, dir});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The tour's court in a bundle of its own (with the generator's lambert image
// when `lambert`), baked by tools/bake/court.txt with `sizes` in place of its
// own; `beforeCalc` goes just before its "calc", `after` at the end, and
// without `calc` the script is the same run without its bake.
struct Court {
    TestBundle bundle;
    explicit Court(bool lambert) {
        bundle.Write("court.obj", ReadWholeFile(std::string(MORVANE_BUILD_DIR) +
                                                "/Demo.app/Contents/Resources/court.obj"));
        if (lambert) WriteLambert(bundle);
    }
    void Script(const std::string& sizes, const std::string& beforeCalc = "", bool calc = true,
                const std::string& after = "") const {
        std::string script = ReadWholeFile(std::string(MORVANE_SOURCE_DIR) + "/tools/bake/court.txt");
        const std::string own = "radio lmsize(256);\nradio scrsize(32);\nradio calc;\n";
        const size_t at = script.find(own);
        ASSERT_NE(at, std::string::npos) << script;
        script.replace(at, own.size(), sizes + beforeCalc + (calc ? "radio calc;\n" : ""));
        bundle.Write("script.txt", script + after);
    }
    std::vector<std::string> Args(const std::string& grab = "") const {
        std::vector<std::string> args = {"--headless",   "--size",   "160x120",
                                         "--until-done", "--frames", "100000000"};
        if (!grab.empty()) args.insert(args.end(), {"--grab", grab});
        args.push_back(bundle.bundlePath);
        return args;
    }
};

// A corner of a triangle in a lightmap, in texels.
struct Corner {
    int x, y;
};

// The corners the packing gives `faces` triangles in a lightmap of `side`
// texels (with `inset`, moved in as the inset moves them).
inline std::vector<Corner> Packed(int faces, int side, bool inset) {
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

// An n x n quad grid of cells sx by sz in the plane y, from (x0, z0), as OBJ;
// faces turned up (+y) or down.
inline std::string GridObj(float x0, float z0, float y, float sx, float sz, int n, bool up) {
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

// The floor of 4 x 4 quads of 1 facing up, from (-2, -2).
inline const std::string kFloor = GridObj(-2, -2, 0, 1, 1, 4, true);

// A script that loads the lit floor (and what `extra` adds) and bakes it.
inline std::string BakeScript(const std::string& settings, const std::string& extra = "",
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

// A lightmap as the finish writes it: an uncompressed 24-bit TGA of side x side texels.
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
inline void ExpectUniform(const Bake& b, int covered, int clear, const char* what) {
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

// What loads the lit plate, in a script.
inline const std::string kLoadPlate =
    "p = load(\"plate\");\n"
    "object p lighted(1);\n"
    "object p active(1);\n";

}  // namespace effectstest
