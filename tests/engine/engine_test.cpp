// Engine defaults, start-up settings, setters, the bundle paths and the frame
// on the real headless context.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "shell/view.h"
#include "support/headless.h"

namespace {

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
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(e.cameraMatrix[i], i % 5 == 0 ? 1 : 0);
    EXPECT_EQ(e.objectCount + e.shadowCount + e.csgCount + e.lightCount + e.flareCount + e.waterCount +
                  e.fluideCount + e.texgfxCount + e.particleCount + e.deformCount + e.framerCount,
              0);
    EXPECT_FALSE(e.scriptRunner);
    EXPECT_STREQ(e.bundlePath, bundle.bundlePath.c_str());
    EXPECT_EQ(std::string(e.resourceDir), bundle.resourceDir);
    EXPECT_EQ(std::string(e.appDir), bundle.root.path + "/");
    EXPECT_GT(e.now, 0);
}

TEST(Defaults, AfterTheViewsStartUp) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 48, 40, true);
    const cEngine& e = *h.engine;
    EXPECT_EQ(theEngine, h.engine);
    EXPECT_EQ(e.orthographic, 0);
    EXPECT_EQ(e.envMaps, 1);
    EXPECT_EQ(e.lightmaps, 1);
    EXPECT_EQ(e.vertexPrograms, 1);  // llvmpipe has every probed feature
    EXPECT_EQ(e.fragmentPrograms, 1);
    EXPECT_EQ(e.embossBump, 1);
    EXPECT_EQ(e.dot3Bump, 1);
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

TEST(Setters, TextureFilterModes) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 16, 16, false);
    cEngine& e = *h.engine;
    struct Row {
        int mode, filter, anisotropy, trilinear;
    };
    const Row rows[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 1, 0}, {4, 4, 1, 0}, {5, 5, 0, 1},
                        {6, 6, 1, 1}, {7, 2, 0, 0}, {-1, 2, 0, 0}, {1000, 2, 0, 0}};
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
    e.fps = 50;
    e.frameCount = 7;
    e.frameDelay = 9;
    e.SetWantFps(25);
    EXPECT_EQ(e.wantFps, 25);
    EXPECT_EQ(e.fps + e.frameCount + e.frameDelay, 0);
    e.SetSpeed(2, 3);
    EXPECT_FLOAT_EQ(e.zoomSpeed, 2);
    EXPECT_FLOAT_EQ(e.turnSpeed, 3);
    e.SetFocus(-2);
    EXPECT_EQ(e.focus, -2);
    e.SetCollide(5);
    EXPECT_EQ(e.collide, 1);
    e.SetKeyboardControl(9);
    EXPECT_EQ(e.mouseControl, 1);
    e.SetKeyboardControl(0);
    EXPECT_EQ(e.mouseControl, 0);
    e.SetClearColor(0.25f, 0.5f, 0.75f, 0);
    float c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_FLOAT_EQ(c[0], 0.25f);
    EXPECT_FLOAT_EQ(c[2], 0.75f);
    EXPECT_FLOAT_EQ(c[3], 0);
    EXPECT_FLOAT_EQ(e.clearColor[3], 0);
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
        std::string path = "/" + std::string(r.length - 1, 'a');
        EXPECT_EQ(cEngine::BundlePathFits(path.c_str()), r.fits) << r.length;
        EXPECT_EQ(e.SetBundlePath(path.c_str()), r.fits) << r.length;
        if (r.fits) {
            EXPECT_EQ(std::string(e.resourceDir), path + "/Contents/Resources/");
        } else {
            EXPECT_STREQ(e.resourceDir, "/");
            EXPECT_STREQ(e.appDir, "/");
            EXPECT_STREQ(e.bundlePath, "");
        }
    }
}

TEST(Frame, EmptySceneShowsTheClearColour) {
    TestBundle bundle;
    HeadlessEngine h(bundle, 40, 30, true);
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
    EXPECT_EQ(e.RenderFrame(), 0);  // not running
    EXPECT_EQ(e.frameCount + e.fps, 0);
    e.Start();
    cHost* host = e.context;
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
    e.alphaRef = 0.5f;
    e.RenderAdditivePass();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    e.RenderOverlay(0);
    GLint after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(depth, after);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
