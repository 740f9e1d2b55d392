// Engine defaults, start-up settings, setters, the bundle paths and the frame
// on the real headless context.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "scene/object.h"
#include "shell/view.h"
#include "support/headless.h"

namespace {

// Checks the fields of an engine that has only been constructed; with the last argument false, the
// values differ from the next test's (fov 60 against 40, stencilEffects 1 against 0,
// showStatistics 0 against 1, mouseControl 0 against 1).
TEST(Defaults, AfterConstruction) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 32, 32, false);
    const cEngine& e = *h.engine;
    EXPECT_EQ(e.lastKey, 0);
    EXPECT_EQ(e.wantFps, 1000);
    EXPECT_EQ(e.frameDelay, 0);
    EXPECT_EQ(e.fps, 0);
    EXPECT_EQ(e.frameCount, 0);
    EXPECT_EQ(e.overlayCount, 0);
    EXPECT_EQ(e.maxTextureSize, 0);
    EXPECT_FLOAT_EQ(e.zoomSpeed, 10);
    EXPECT_FLOAT_EQ(e.turnSpeed, 1);
    EXPECT_EQ(e.textureFilter, 2);
    EXPECT_EQ(e.anisotropy, 1);
    EXPECT_EQ(e.anisotropyLevel, 2);
    EXPECT_EQ(e.trilinear, 0);
    EXPECT_EQ(e.vsync, 0);
    EXPECT_EQ(e.multisample, 0);
    EXPECT_EQ(e.envMaps, 1);
    EXPECT_EQ(e.stencilEffects, 1);
    EXPECT_EQ(e.fogOn, 0);
    EXPECT_EQ(e.vertexPrograms, 1);
    EXPECT_EQ(e.embossBump, 1);
    EXPECT_EQ(e.dot3Bump, 1);
    EXPECT_EQ(e.textureCompression, 0);
    EXPECT_EQ(e.flareDepthProbe, 1);
    EXPECT_EQ(e.offscreenPass, 0);
    EXPECT_FLOAT_EQ(e.alphaRef, 0);
    EXPECT_EQ(e.showStatistics, 0);
    EXPECT_EQ(e.geometryMode, 0);
    EXPECT_EQ(e.lightmaps, 1);
    EXPECT_EQ(e.collide, 0);
    EXPECT_EQ(e.mouseControl, 0);
    EXPECT_EQ(e.focus, -1);
    EXPECT_FLOAT_EQ(e.fov, 60);
    EXPECT_FLOAT_EQ(e.spinAzimuth, 90);
    EXPECT_FLOAT_EQ(e.spinElevation, 0);
    EXPECT_FLOAT_EQ(e.sceneScale.x, 1);
    EXPECT_FLOAT_EQ(e.sceneScale.z, 1);
    EXPECT_FLOAT_EQ(e.cameraPosition.z, 0);
    EXPECT_EQ(e.drawPrimitive, 4);
    EXPECT_FLOAT_EQ(e.fogStart, 1);
    EXPECT_FLOAT_EQ(e.fogEnd, 1);
    const float black[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(e.clearColor[i], black[i]);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(e.fadeColor[i], 1);
    EXPECT_FLOAT_EQ(e.farPlane, 8000);
    EXPECT_FLOAT_EQ(e.nearPlane, 1);
    EXPECT_EQ(e.running, 0);
    EXPECT_EQ(e.selection, -1);
    EXPECT_EQ(e.fading, 0);
    EXPECT_EQ(e.envCubeMap, 0);
    // Indices 0, 5, 10 and 15 (i % 5 == 0) are the diagonal of a 4x4 stored as 16 floats, so this
    // expects the identity matrix.
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(e.cameraMatrix[i], i % 5 == 0 ? 1 : 0);
    // One sum covers all eleven effect and object counts, so a single failure points at the group
    // and not at one count.
    EXPECT_EQ(e.objectCount + e.shadowCount + e.csgCount + e.lightCount + e.flareCount + e.waterCount +
                  e.fluideCount + e.texgfxCount + e.particleCount + e.deformCount + e.framerCount,
              0);
    EXPECT_FALSE(e.scriptRunner);
    EXPECT_STREQ(e.bundlePath, bundle.bundlePath.c_str());
    EXPECT_EQ(std::string(e.resourceDir), bundle.resourceDir);
    // appDir is the test bundle's root folder with a trailing slash.
    EXPECT_EQ(std::string(e.appDir), bundle.root.path + "/");
    // The clock has already been read at construction, so now is positive before any tick.
    EXPECT_GT(e.now, 0);
}

// With the last argument true the views start, so this shows the settings after start-up and the
// capability probe have run.
TEST(Defaults, AfterTheViewsStartUp) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 48, 40, true);
    const cEngine& e = *h.engine;
    // Start-up also stores this engine in the global theEngine.
    EXPECT_EQ(theEngine, h.engine);
    EXPECT_EQ(e.orthographic, 0);
    EXPECT_EQ(e.envMaps, 1);
    EXPECT_EQ(e.lightmaps, 1);
    EXPECT_EQ(e.vertexPrograms, 1);  // llvmpipe has every probed feature
    EXPECT_EQ(e.fragmentPrograms, 1);
    EXPECT_EQ(e.embossBump, 1);
    EXPECT_EQ(e.dot3Bump, 1);
    // The default of 1 from construction is overwritten with 0 by the start-up settings (see the
    // table test below).
    EXPECT_EQ(e.stencilEffects, 0);
    EXPECT_EQ(e.flareDepthProbe, 1);
    EXPECT_FLOAT_EQ(e.fov, 40);
    EXPECT_EQ(e.vsync, 0);
    EXPECT_EQ(e.showStatistics, 1);
    EXPECT_EQ(e.textureCompression, 0);
    EXPECT_EQ(e.trilinear, 1);
    EXPECT_EQ(e.geometryMode, 0);
    EXPECT_EQ(e.wantFps, 1000);
    EXPECT_EQ(e.mouseControl, 1);
    EXPECT_EQ(e.running, 1);
    EXPECT_EQ(e.viewWidth, 48);
    EXPECT_EQ(e.viewHeight, 40);
    EXPECT_TRUE(e.scriptRunner);  // made even without a script file
}

// The start-up settings as written, before the capability probe may switch
// features off: every field of the table, over a constructed engine.
TEST(Defaults, StartupSettingsTable) {
    // Fields are first set away from what start-up writes, so each row proves that
    // ApplyStartupSettings wrote the value and did not just leave a default in place.
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    // These three are set to 1 here and expected back as 0; maxTextureSize goes from 77 to 0,
    // orthographic from 1 to 0 and geometryMode from 3 to 0.
    e.stencilEffects = e.vsync = e.textureCompression = 1;
    e.maxTextureSize = 77;
    e.orthographic = 1;
    e.geometryMode = 3;
    ApplyStartupSettings(&e);
    // Values are held as double so int, flag and float fields can share one table; the name is
    // printed when a row fails.
    struct Row {
        const char* name;
        double value, want;
    };
    const Row rows[] = {
        {"orthographic", double(e.orthographic), 0},
        {"envMaps", double(e.envMaps), 1},
        {"lightmaps", double(e.lightmaps), 1},
        {"vertexPrograms", double(e.vertexPrograms), 1},
        {"fragmentPrograms", double(e.fragmentPrograms), 1},
        {"embossBump", double(e.embossBump), 1},
        {"dot3Bump", double(e.dot3Bump), 1},
        {"stencilEffects", double(e.stencilEffects), 0},
        {"flareDepthProbe", double(e.flareDepthProbe), 1},
        {"multisample", double(e.multisample), 1},
        {"maxTextureSize", double(e.maxTextureSize), 0},
        {"fov", double(e.fov), 40},
        {"vsync", double(e.vsync), 0},
        {"showStatistics", double(e.showStatistics), 1},
        {"textureCompression", double(e.textureCompression), 0},
        {"trilinear", double(e.trilinear), 1},
        {"anisotropy", double(e.anisotropy), 1},
        {"anisotropyLevel", double(e.anisotropyLevel), 2},
        {"geometryMode", double(e.geometryMode), 0},
        {"textureFilter", double(e.textureFilter), 6},
        {"wantFps", double(e.wantFps), 1000},
        {"mouseControl", double(e.mouseControl), 1},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, r.want) << r.name;
}

TEST(Setters, TextureFilterModes) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    struct Row {
        int mode, filter, anisotropy, trilinear;
    };
    // Modes 0 to 6 are stored as the filter; 3, 4 and 6 switch anisotropy on and 5 and 6
    // trilinear; any other mode (7, -1, 1000) falls back to filter 2 with both off.
    const Row rows[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 1, 0},  {4, 4, 1, 0},
                        {5, 5, 0, 1}, {6, 6, 1, 1}, {7, 2, 0, 0}, {-1, 2, 0, 0}, {1000, 2, 0, 0}};
    for (const Row& r : rows) {
        e.SetTextureFilter(r.mode);
        EXPECT_EQ(e.textureFilter, r.filter) << r.mode;
        EXPECT_EQ(e.anisotropy, r.anisotropy) << r.mode;
        EXPECT_EQ(e.trilinear, r.trilinear) << r.mode;
    }
}

TEST(Setters, SceneSettersStore) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    // Non-zero counters before SetWantFps show that setting the rate resets fps, frameCount and
    // frameDelay to 0.
    e.fps = 50;
    e.frameCount = 7;
    e.frameDelay = 9;
    e.SetWantFps(25);
    EXPECT_EQ(e.wantFps, 25);
    EXPECT_EQ(e.fps + e.frameCount + e.frameDelay, 0);
    e.SetSpeed(2, 3);
    EXPECT_FLOAT_EQ(e.zoomSpeed, 2);
    EXPECT_FLOAT_EQ(e.turnSpeed, 3);
    // A negative focus is stored as given.
    e.SetFocus(-2);
    EXPECT_EQ(e.focus, -2);
    // Any non-zero value is stored as 1, both for collide and for mouseControl through
    // SetKeyboardControl.
    e.SetCollide(5);
    EXPECT_EQ(e.collide, 1);
    e.SetKeyboardControl(9);
    EXPECT_EQ(e.mouseControl, 1);
    e.SetKeyboardControl(0);
    EXPECT_EQ(e.mouseControl, 0);
    // The colour is both kept in clearColor and passed to GL, so it is read back from the context
    // as well.
    e.SetClearColor(0.25f, 0.5f, 0.75f, 0);
    float c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_FLOAT_EQ(c[0], 0.25f);
    EXPECT_FLOAT_EQ(c[2], 0.75f);
    EXPECT_FLOAT_EQ(c[3], 0);
    EXPECT_FLOAT_EQ(e.clearColor[3], 0);
    // Fog with start below end switches fog on and sets clearColor's alpha back to 1; start equal
    // to end (5, 5) switches it off.
    e.SetFog(10, 20, 1, 0, 0);
    EXPECT_EQ(e.fogOn, 1);
    EXPECT_FLOAT_EQ(e.clearColor[3], 1);
    e.SetFog(5, 5, 1, 0, 0);
    EXPECT_EQ(e.fogOn, 0);
    e.SetGeometryMode(3);
    EXPECT_EQ(e.geometryMode, 3);
}

TEST(BundlePath, LongPathsAreRefusedNotOverrun) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    struct Row {
        size_t length;
        bool fits;
    };
    // 20 characters of "/Contents/Resources/" and room for a name must fit in 254.
    for (Row r : {Row{1, true}, Row{150, true}, Row{202, true}, Row{203, false}, Row{234, false},
                  Row{300, false}, Row{5000, false}}) {
        // A slash followed by length - 1 letters, so the whole path is exactly r.length
        // characters.
        std::string path = "/" + std::string(r.length - 1, 'a');
        // The static check and SetBundlePath agree: lengths up to 202 are taken and 203 onwards
        // refused.
        EXPECT_EQ(cEngine::BundlePathFits(path.c_str()), r.fits) << r.length;
        EXPECT_EQ(e.SetBundlePath(path.c_str()), r.fits) << r.length;
        if (r.fits) {
            EXPECT_EQ(std::string(e.resourceDir), path + "/Contents/Resources/");
        } else {
            // A refused path does not keep the previous accepted one: the directories become "/"
            // and bundlePath empty.
            EXPECT_STREQ(e.resourceDir, "/");
            EXPECT_STREQ(e.appDir, "/");
            EXPECT_STREQ(e.bundlePath, "");
        }
    }
    // The folder that holds the bundle, with its slash; "/" for a bundle at the root.
    for (auto [bundlePath, appDir] :
         {std::pair<const char*, const char*>{"/a/b/name.app", "/a/b/"}, {"/name.app", "/"}}) {
        // appDir keeps everything up to and including the last slash, so "/a/b/name.app" gives
        // "/a/b/" and "/name.app" gives "/".
        ASSERT_EQ(e.SetBundlePath(bundlePath), 1);
        EXPECT_STREQ(e.appDir, appDir) << bundlePath;
    }
}

TEST(Frame, EmptySceneShowsTheClearColour) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 40, 30, true);
    // Statistics are turned off so their text does not cover pixels that must all be green.
    h.engine->showStatistics = 0;
    h.engine->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    h.Frames(2);
    Frame f = h.Read();
    ASSERT_EQ(f.width, 40);
    ASSERT_EQ(f.height, 30);
    EXPECT_TRUE(AllPixelsNear(f, {0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Frame, WithoutRunningOrContextDrawsNothing) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    // RenderFrame returns 0 and counts nothing while the engine is not started or has no context.
    EXPECT_EQ(e.RenderFrame(), 0);  // not running
    EXPECT_EQ(e.frameCount + e.fps, 0);
    e.Start();
    cHost* host = e.context;
    // The host is saved so it can be put back; the later frame and teardown need it.
    e.context = nullptr;
    EXPECT_EQ(e.RenderFrame(), 0);
    EXPECT_EQ(e.frameCount + e.fps, 0);
    e.context = host;
    e.RenderFrame();
    EXPECT_EQ(e.frameCount + e.fps, 1);  // the first frame also closes the fps period
}

TEST(Frame, DebugGeometryAndOverlayRestoreState) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, true);
    cEngine& e = *h.engine;
    // For each debug geometry mode, the pass must leave depth test, face culling and depth writes
    // on and blending off.
    for (int mode : {1, 2, 3, 4, 5}) {
        e.SetGeometryMode(mode);
        e.RenderDebugGeometry();
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << mode;
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << mode;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << mode;
        GLboolean mask = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_TRUE(mask) << mode;
    }
    // A non-zero alphaRef makes the additive pass use alpha testing, which it must switch off
    // again along with blending and fog.
    e.alphaRef = 0.5f;
    e.RenderAdditivePass();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    GLint depth = 0;
    // The overlay must pop every matrix it pushes, so the modelview stack depth is the same before
    // and after.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    e.RenderOverlay(0);
    GLint after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(depth, after);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

namespace {

// Column-major 4x4 product a * b.
void Multiply(const float* a, const float* b, float* out) {
    // Column-major: element (row r, column c) sits at c*4 + r, so out(r, c) is the sum over k of
    // a(r, k) * b(k, c).
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
}

// Builds a rotation by degrees about axis 0, 1 or 2; p and q are the other two axes in cyclic
// order, e.g. axis 0 gives p = 1, q = 2 and sets m[5] = m[10] = cos and m[6] = sin, m[9] = -sin.
void Rotation(float degrees, int axis, float* m) {
    float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    int p = (axis + 1) % 3, q = (axis + 2) % 3;
    m[p * 4 + p] = c;
    m[q * 4 + p] = -s;
    m[p * 4 + q] = s;
    m[q * 4 + q] = c;
}

TEST(Frame, CameraMatrixIsScaleThenRotationsThenTranslation) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, true);
    cEngine& e = *h.engine;
    e.sceneScale = {2, 1, 0.5f};
    e.cameraRotation = {30, -45, 10};
    e.cameraPosition = {1, -2, 3};
    h.Frames(1);
    float m[16], t[16], r[16];
    // Starts from the scale matrix with diagonal 2, 1, 0.5, matching sceneScale.
    for (int i = 0; i < 16; i++) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    m[0] = 2, m[5] = 1, m[10] = 0.5f;
    const float angles[3] = {30, -45, 10};
    // Each axis rotation is multiplied on the right in x, y, z order, matching cameraRotation {30,
    // -45, 10}.
    for (int axis = 0; axis < 3; axis++) {
        Rotation(angles[axis], axis, r);
        Multiply(m, r, t);
        std::copy(t, t + 16, m);
    }
    float tr[16];
    for (int i = 0; i < 16; i++) tr[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // The translation sits in column 3 (indices 12 to 14) and is multiplied on the right last, so
    // the expected matrix is scale * Rx * Ry * Rz * T.
    tr[12] = 1, tr[13] = -2, tr[14] = 3;
    Multiply(m, tr, t);
    // The tolerance allows for float rounding differing between the engine's product and this one.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(e.cameraMatrix[i], t[i], 1e-5) << i;
}

TEST(Frame, DirtyFlagsAreClearedAfterADrawnFrame) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, true);
    cEngine& e = *h.engine;
    // Loading a missing file still gives object slots whose dirty flags can be set.
    int a = e.LoadObject("missing");
    int b = e.LoadObject("missing");
    e.objects[a]->dirty = 1;
    e.objects[b]->dirty = 1;
    e.Stop();
    h.Frames(1);  // not running: nothing drawn, flags stay
    EXPECT_EQ(e.objects[a]->dirty, 1);
    e.Start();
    // Once started, one drawn frame clears the flags of both objects.
    h.Frames(1);
    EXPECT_EQ(e.objects[a]->dirty, 0);
    EXPECT_EQ(e.objects[b]->dirty, 0);
}

TEST(Frame, EffectKindsWithoutInstancesOrInactiveDrawNothing) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 24, 24, true);
    cEngine& e = *h.engine;
    e.showStatistics = 0;
    e.SetClearColor(0, 0, 1, 1);
    // One of every kind, none active: the frame is still the clear colour.
    e.NewShadow(0, 0);
    e.NewFlare(-1);
    e.NewCSG(0, 0, 1);
    e.NewWater(0);
    e.NewFluide(0);
    e.NewTexgfx(0);
    e.NewParticle(-1);
    e.NewSkybox();
    e.NewBlur();
    e.NewGlow();
    e.NewBloom();
    e.NewDeform(0);
    e.NewFramer(-1);
    e.fading = 0;
    e.geometryMode = 4;
    h.Frames(3);
    EXPECT_TRUE(AllPixelsNear(h.Read(), {0, 0, 255, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The statistics text shows while the font exists; "cleanup" frees the font
// (and the global cube map) but keeps textures loaded by name.
TEST(Frame, CleanupRemovesTheStatisticsTextAndKeepsNamedTextures) {
    const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
    std::string jpg = ReadWholeFile(demo + "font.jpg"), fnt = ReadWholeFile(demo + "font.fnt");
    // The font comes from the generated demo bundle in the build folder; without it the test is
    // skipped rather than failed.
    if (jpg.empty() || fnt.empty()) GTEST_SKIP() << "no generated font in " << demo;
    TestBundle bundle({{"font.jpg", jpg}, {"font.fnt", fnt}});
    // A 4x4 RGB image, 48 bytes, all white.
    const uint8_t white[4 * 4 * 3] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    HeadlessEngine h(bundle, 128, 64, true);
    cEngine& e = *h.engine;
    ASSERT_NE(e.glyphCount, 0);
    // A texture created directly must survive Cleanup, unlike the font texture.
    int named = e.CreateTexture(white, 4, 4, GL_REPEAT, 3);
    ASSERT_NE(named, 0);
    e.SetClearColor(0, 0, 0, 1);
    h.Frames(2);
    Frame before = h.Read();
    // Text at (10, 10) from the top left: something there is not the clear colour.
    EXPECT_FALSE(AllPixelsNear(before, {0, 0, 0, 255}, 0, {0, 0, 128, 64 - 30}))
        << "no statistics text drawn";
    // After Cleanup the glyphs and font texture are gone but the named texture is still marked
    // used, and the next frames are fully black because no text can be drawn.
    EXPECT_EQ(e.Cleanup(), 1);
    EXPECT_EQ(e.glyphCount == 0 || e.glyphs == nullptr, true);
    EXPECT_EQ(e.fontTexture, 0);
    EXPECT_EQ(e.textures[named].used, 1);
    h.Frames(2);
    EXPECT_TRUE(AllPixelsNear(h.Read(), {0, 0, 0, 255}));
}

}  // namespace
