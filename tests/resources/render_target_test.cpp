// The framebuffer render target on a headless context: which sizes make a
// complete target, the bindings it leaves as it found them, a pass rendered
// into it and drawn back as a square, and its two triangles blended once.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <limits>

#include "helpers.h"
#include "resources/render_target.h"
#include "support/headless.h"

namespace {

constexpr int kView = 128;
const std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};
const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};

GLint Bound(GLenum what) {
    GLint v = -1;
    glGetIntegerv(what, &v);
    return v;
}

// A headless engine of kView x kView whose context is current; the screen is
// cleared blue under a pixel projection (0, 0) to (kView, kView), y up.
struct TargetScene : ::testing::Test {
    TestBundle bundle;
    HeadlessEngine h{bundle, kView, kView, false};

    void SetUp() override {
        h.MakeCurrent();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glViewport(0, 0, kView, kView);
        ClearScreen(0, 0, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kView, 0, kView, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void ClearScreen(float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // A quad in the current matrices from (x0, y0) to (x1, y1).
    static void Quad(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(r, g, b, a);
        glBegin(GL_QUADS);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
        glEnd();
    }
    // Renders into the target: green on its bottom half, `top` colour on its
    // top half (alpha kept as given: no blending), under an identity projection.
    static void FillTarget(cRenderTarget& t, float r, float g, float b, float a) {
        t.Begin(1);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        Quad(-1, -1, 1, 0, 0, 1, 0, 1);
        Quad(-1, 0, 1, 1, r, g, b, a);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        t.End();
    }
    static void DrawTarget(cRenderTarget& t, float x, float y) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        t.Draw(x, y);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
};

TEST_F(TargetScene, OnlyADrivableSideIsComplete) {
    const float sides[] = {
        64,  1, 0, -5, 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        1e9f};
    const GLint framebuffer = Bound(GL_FRAMEBUFFER_BINDING_EXT);
    for (float side : sides) {
        SCOPED_TRACE(side);
        glBindTexture(GL_TEXTURE_2D, 0);
        cRenderTarget t(this, side);
        const bool drivable = side >= 1 && side <= 4096;
        EXPECT_EQ(t.complete, drivable);
        EXPECT_EQ(t.owner, this);
        EXPECT_EQ(t.enabled, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Construction binds back what it found.
        EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING_EXT), framebuffer);
        EXPECT_EQ(Bound(GL_TEXTURE_BINDING_2D), 0);
        t.SetEnabled(1);
        EXPECT_EQ(t.enabled, drivable);
        t.SetEnabled(0);
        EXPECT_EQ(t.enabled, 0);
    }
}

TEST_F(TargetScene, AnIncompleteTargetNeitherBindsNorDraws) {
    cRenderTarget t(this, 0);
    t.SetEnabled(1);
    const GLint framebuffer = Bound(GL_FRAMEBUFFER_BINDING_EXT);
    t.Begin(1);
    EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING_EXT), framebuffer);
    Quad(0, 0, kView, kView, 1, 0, 0, 1);  // lands on the screen
    t.End();
    DrawTarget(t, 0, 0);
    EXPECT_TRUE(AllPixelsNear(ReadColourBuffer(kView, kView), kRed));
}

TEST_F(TargetScene, APassLandsInTheTargetAndTheScreenGetsItsDrawingBack) {
    cRenderTarget t(this, 64);
    ASSERT_TRUE(t.complete);
    t.SetEnabled(1);
    const GLint framebuffer = Bound(GL_FRAMEBUFFER_BINDING_EXT);
    FillTarget(t, 1, 0, 0, 1);
    EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING_EXT), framebuffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kView);
    EXPECT_EQ(viewport[3], kView);
    // Begin cleared with its own colour and left the screen's clear colour alone.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[2], 1.0f);

    // Nothing of the pass reached the screen; drawing after End does.
    Frame before = ReadColourBuffer(kView, kView);
    EXPECT_TRUE(AllPixelsNear(before, kBlue));
    Quad(0, 0, 8, 8, 1, 1, 1, 1);
    EXPECT_TRUE(PixelNear(ReadColourBuffer(kView, kView), 4, 4, {255, 255, 255, 255}));

    // The square from (16, 32) to (80, 96); the pass's bottom half (green) shows
    // along its top edge.
    DrawTarget(t, 16, 32);
    Frame f = ReadColourBuffer(kView, kView);
    EXPECT_TRUE(PixelNear(f, 48, 48, kRed, 1));
    EXPECT_TRUE(PixelNear(f, 20, 36, kRed, 1));
    EXPECT_TRUE(PixelNear(f, 48, 80, kGreen, 1));
    EXPECT_TRUE(PixelNear(f, 76, 92, kGreen, 1));
    EXPECT_TRUE(PixelNear(f, 12, 48, kBlue));
    EXPECT_TRUE(PixelNear(f, 84, 48, kBlue));
    EXPECT_TRUE(PixelNear(f, 48, 28, kBlue));
    EXPECT_TRUE(PixelNear(f, 48, 100, kBlue));
}

TEST_F(TargetScene, BlendedEachHalfOfTheSquareIsDrawnOnce) {
    cRenderTarget t(this, 64);
    t.SetEnabled(1);
    // Half-transparent red all over the target.
    t.Begin(1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    Quad(-1, -1, 1, 1, 1, 0, 0, 0.5f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    t.End();

    ClearScreen(0, 0, 0, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawTarget(t, 32, 32);
    glDisable(GL_BLEND);
    Frame f = ReadColourBuffer(kView, kView);
    const auto lowerRight = f.At(80, 40), upperLeft = f.At(40, 80);
    EXPECT_NEAR(lowerRight[0], 128, 2);  // 255 x 0.5 over black
    EXPECT_EQ(lowerRight[0], upperLeft[0]);
}

TEST_F(TargetScene, DestructionFreesItsNames) {
    GLuint framebuffer, texture, depth;
    {
        cRenderTarget t(this, 32);
        framebuffer = t.framebuffer;
        texture = t.colorTexture;
        depth = t.depthBuffer;
        EXPECT_TRUE(glIsFramebufferEXT(framebuffer));
        EXPECT_TRUE(glIsTexture(texture));
        EXPECT_TRUE(glIsRenderbufferEXT(depth));
    }
    EXPECT_FALSE(glIsFramebufferEXT(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsRenderbufferEXT(depth));
}

}  // namespace
