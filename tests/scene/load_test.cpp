// Loading by base name, material textures through the engine's table, and a
// headless render of a loaded model.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <FreeImage.h>

#include "engine/engine.h"
#include "scene/object.h"
#include "scene_fixtures.h"
#include "support/headless.h"

namespace st = scenetest;

namespace {

using st::Square;

// Models of the three formats told apart by their vertex counts (4, 3, 5).
std::vector<uint8_t> GfxModel(uint8_t flag = 0) { return st::GfxFile({Square()}, 2, false, flag).data; }
// One named object with three vertices and one face, so a 3DS load shows up as 3 vertices in mesh
// 0.
std::vector<uint8_t> Model3ds() {
    return st::File3ds(st::NamedObject(
        "t", st::Cat({st::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), st::Faces({0, 1, 2})})));
}
// A 4x4 PNG of one colour, with an alpha channel when `alpha` is below 255.
bool WritePng(const std::string& path, uint8_t grey, uint8_t alpha) {
    // Alpha 255 gives a 24-bit image with no alpha channel; any other value gives 32 bits, and the
    // loader is expected to mark that texture transparent (glass.png at 128).
    bool withAlpha = alpha != 255;
    FIBITMAP* image = FreeImage_Allocate(4, 4, withAlpha ? 32 : 24);
    if (!image) return false;
    for (int y = 0; y < 4; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < 4; ++x) {
            // The stride is 4 or 3 bytes, matching the bit depth chosen above; setting all three
            // colour bytes to the same grey makes FreeImage's channel order irrelevant.
            BYTE* p = row + x * (withAlpha ? 4 : 3);
            p[0] = p[1] = p[2] = grey;
            if (withAlpha) p[3] = alpha;
        }
    }
    bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), 0);
    // The bitmap is freed whether or not the save succeeded, and the save's result is what the
    // caller sees.
    FreeImage_Unload(image);
    return ok;
}

// Five "v" lines but one face using only the first three; the cases expect 5 vertices, so the
// unused fifth vertex still counts.
const char* kObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 2\nf 1 2 3\n";

}  // namespace

// The cases walk the reader order .gfx, then .3ds, then .obj, each reader falling through to the
// next when it refuses or meets a short file. Exact-case names are tried before any other letter
// case, so "M.GFX" loses to "m.obj" and the answer is 5 vertices. An answer of 1 means a model
// loaded and 0 means none did; the three formats are told apart by mesh 0's vertex count.
TEST(Load, FormatOrderAndFallThrough) {
    std::vector<uint8_t> damaged = GfxModel();
    // Dropping the last byte truncates the file, so the .gfx reader must refuse it and let the
    // .3ds beside it load.
    damaged.resize(damaged.size() - 1);
    std::string obj = kObj;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        int answer;
        int vertices;  // of mesh 0; -1 for no meshes
    } cases[] = {
        {"gfx first",
         {{"m.gfx", GfxModel()}, {"m.3ds", Model3ds()}, {"m.obj", {obj.begin(), obj.end()}}},
         1,
         4},
        {"refused gfx: 3ds", {{"m.gfx", GfxModel(1)}, {"m.3ds", Model3ds()}}, 1, 3},
        {"truncated gfx: 3ds", {{"m.gfx", damaged}, {"m.3ds", Model3ds()}}, 1, 3},
        {"refused 3ds: obj", {{"m.3ds", {'x', 'y'}}, {"m.obj", {obj.begin(), obj.end()}}}, 1, 5},
        {"obj only", {{"m.obj", {obj.begin(), obj.end()}}}, 1, 5},
        {"other case", {{"M.OBJ", {obj.begin(), obj.end()}}}, 1, 5},
        {"exact names before other cases",
         {{"M.GFX", GfxModel()}, {"m.obj", {obj.begin(), obj.end()}}},
         1,
         5},
        {"other case after refusals", {{"m.gfx", GfxModel(1)}, {"M.3DS", Model3ds()}}, 1, 3},
        {"nothing", {}, 0, -1},
        {"every reader refuses", {{"m.gfx", GfxModel(1)}, {"m.3ds", {1, 2, 3}}}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per case keeps one case's files from being found by the next.
        st::TempDir dir;
        for (const auto& f : c.files) dir.Write(f.first, f.second);
        cObject o(nullptr);
        // The base name has no extension, since the loader adds each format's extension itself.
        std::string base = dir.path + "/m";
        EXPECT_EQ(o.Load(base.c_str()), c.answer);
        // The object keeps the base name even when every reader refused and the answer is 0.
        EXPECT_STREQ(o.name, base.c_str());
        if (c.vertices < 0) {
            EXPECT_EQ(o.meshCount, 0);
            EXPECT_EQ(o.hasTransparent, 0);
        } else {
            ASSERT_GE(o.meshCount, 1);
            EXPECT_EQ(o.meshes[0].vertexCount, c.vertices);
            EXPECT_EQ(o.dirty, 1);
            EXPECT_EQ(o.active, 0);
            EXPECT_FLOAT_EQ(o.worldBox[7].x, o.localBox[7].x);  // placement reset to zero
        }
    }
}

// Material companions, transparency and tangents through the engine's
// texture table; a re-save keeps the names.
TEST(Load, MaterialTexturesThroughTheTable) {
    TestBundle bundle;
    ASSERT_TRUE(WritePng(bundle.resourceDir + "glass.png", 200, 128));
    ASSERT_TRUE(WritePng(bundle.resourceDir + "stone.png", 200, 255));
    ASSERT_TRUE(WritePng(bundle.resourceDir + "stone_NORMAL.png", 128, 255));
    ASSERT_TRUE(WritePng(bundle.resourceDir + "stone_ENV.png", 90, 255));
    ASSERT_TRUE(WritePng(bundle.resourceDir + "mat_10_LITE.png", 60, 255));  // baked: object, mesh 1, group 0
    st::GfxMesh glass = Square("glass"), stone = Square("stone"), lost = Square("lost");
    stone.groups[0].lightmap.assign(24, 8);
    std::vector<uint8_t> file = st::GfxFile({glass, stone, lost}, 2, false).data;
    bundle.WriteBytes("mat.gfx", file.data(), file.size());

    HeadlessEngine h(bundle, 32, 32, false);
    ASSERT_NE(h.engine, nullptr);
    cEngine& e = *h.engine;
    // Both flags are on so the loader looks for the "_NORMAL" and "_ENV" companions of stone.png.
    e.dot3Bump = 1;
    e.envMaps = 1;
    int slot = e.LoadObject("mat");
    ASSERT_GE(slot, 0);
    cObject& o = *e.objects[slot];
    ASSERT_EQ(o.meshCount, 3);
    // g0 is the glass square, whose alpha of 128 makes it transparent. g1 is stone, with its
    // companions and baked map. g2 names "lost", which has no file, so its texture stays 0.
    const cFaceGroup &g0 = o.meshes[0].groups[0], &g1 = o.meshes[1].groups[0], &g2 = o.meshes[2].groups[0];
    EXPECT_NE(g0.baseTexture, 0);
    EXPECT_EQ(g0.transparent, 1);  // four components
    EXPECT_EQ(o.hasTransparent, 1);
    EXPECT_NE(g1.baseTexture, 0);
    EXPECT_EQ(g1.transparent, 0);
    EXPECT_NE(g1.normalMap, 0);
    EXPECT_EQ(g1.specularMap, 0);
    EXPECT_NE(g1.envMap, 0);
    EXPECT_EQ(g1.bumpTexture, 0);  // a normal map leaves the emboss pair out
    EXPECT_EQ(o.wantsTangents, 1);
    ASSERT_NE(g1.lightmap, 0);
    EXPECT_STREQ(e.textures[g1.lightmap].name, "mat_10_LITE");
    EXPECT_EQ(g0.lightmap, 0);
    EXPECT_EQ(o.cubeMap, 0);  // no "mat_CUBEMAP" faces
    ASSERT_NE(g1.tangents, nullptr);
    EXPECT_NE(g1.binormals, nullptr);
    EXPECT_EQ(g2.baseTexture, 0);
    EXPECT_STREQ(g2.materialName, "lost");

    // A texture swapped into the group is what a re-save writes; a name
    // whose texture did not load is written as the file gave it.
    o.meshes[0].groups[0].baseTexture = g1.baseTexture;
    char path[512];
    std::snprintf(path, sizeof path, "%scopy.gfx", bundle.resourceDir.c_str());
    // SaveGfx answers 1 on success. The file is read back by a bare cObject, with no engine, so
    // only the names are compared.
    ASSERT_EQ(o.SaveGfx(path, 0), 1);
    cObject back(nullptr);
    ASSERT_EQ(back.LoadGfx(path), 1);
    // Mesh 0 now carries stone's texture, so "stone" is written in place of "glass"; mesh 2's
    // texture never loaded, so "lost" is written unchanged.
    EXPECT_STREQ(back.meshes[0].groups[0].materialName, "stone");
    EXPECT_STREQ(back.meshes[1].groups[0].materialName, "stone");
    EXPECT_STREQ(back.meshes[2].groups[0].materialName, "lost");
    h.MakeCurrent();
}

// The loaded square drawn with its matrix covers exactly the pixels its world box spans.
TEST(Load, SilhouetteMatchesTheBox) {
    TestBundle bundle;
    std::vector<uint8_t> file = GfxModel();
    bundle.WriteBytes("sq.gfx", file.data(), file.size());
    HeadlessEngine h(bundle, 64, 64);
    ASSERT_NE(h.engine, nullptr);
    int slot = h.engine->LoadObject("sq");
    ASSERT_GE(slot, 0);
    cObject& o = *h.engine->objects[slot];
    ASSERT_EQ(o.meshCount, 1);
    h.MakeCurrent();
    // With a 90-degree turn about z plus this offset, the checks below expect the world box's left
    // edge at x = 0.25 and its top at y = 0.
    o.position = {0.75f, -0.5f, -0.0f};
    o.rotation = {0, 0, 90};
    o.UpdateMatrix();

    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view spans -2..2 on both axes, the same range the pixel lambda maps onto 0..64.
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    // The object's matrix is loaded as the modelview, so the local positions drawn below land
    // where its world box says.
    glLoadMatrixf(o.matrix);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_TRIANGLES);  // the visible lists, corner by corner
    for (int k = 0; k < o.meshCount; ++k)
        for (int g = 0; g < o.meshes[k].groupCount; ++g) {
            const cFaceGroup& group = o.meshes[k].groups[g];
            // Each visible triangle contributes three indices into the mesh positions.
            for (int i = 0; i < 3 * group.visibleCount; ++i)
                glVertex3fv(&o.meshes[k].positions[group.visibleIndices[i]].x);
        }
    glEnd();
    Frame f;
    f.width = f.height = 64;
    f.rgba.resize(64 * 64 * 4);
    // glReadPixels fills rows from the bottom, so row 0 is y = -2, matching the pixel lambda's
    // direction.
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());

    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const Vec3& c : o.worldBox) {
        lo[0] = std::min(lo[0], c.x), hi[0] = std::max(hi[0], c.x);
        lo[1] = std::min(lo[1], c.y), hi[1] = std::max(hi[1], c.y);
    }
    // The lambda maps a coordinate to a pixel: v = 0.25 gives (2.25 / 4) × 64 = 36, and v = 0
    // gives 32.
    auto pixel = [](float v) { return (v + 2) / 4 * 64; };
    EXPECT_NEAR(pixel(lo[0]), 36, 1e-3);  // the box moved with the placement
    EXPECT_NEAR(pixel(hi[1]), 32, 1e-3);
    // The int cast truncates, so each bound is the pixel that contains the box edge.
    int x0 = (int)pixel(lo[0]), x1 = (int)pixel(hi[0]), y0 = (int)pixel(lo[1]), y1 = (int)pixel(hi[1]);
    EXPECT_TRUE(PixelNear(f, (x0 + x1) / 2, (y0 + y1) / 2, {255, 255, 255, 255}));
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255}, 0, {x0, y0, x1, y1}));
    // The loop skips a one-pixel border inside the box, because edge pixels depend on how partly
    // covered pixels are rasterized; every pixel strictly inside must be white.
    for (int y = y0 + 1; y < y1 - 1; ++y)
        for (int x = x0 + 1; x < x1 - 1; ++x) ASSERT_TRUE(PixelNear(f, x, y, {255, 255, 255, 255}));
}
