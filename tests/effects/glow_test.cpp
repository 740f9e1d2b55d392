// Glow: the glow maps blurred and added over the frame, (passes x alpha)^2 of
// the map's grey at interior pixels; a halo beyond the silhouette; nothing
// without glow maps whatever the clear colour; sizes, polygons, damaged settings.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "effects/glow.h"
#include "effects/screen_fixture.h"

namespace screentest {
namespace {

class GlowTest : public ScreenTest {
protected:
    cGlow* glow = nullptr;
    int quad = -1;
    // A quad of diffuse 1 (half side `half` at depth 2) with a glow map of `grey`.
    void Make(float half, int grey, int w = 64, int hgt = 64) {
        Start(w, hgt);
        if (HasFatalFailure()) return;
        quad = Quad("quad", half, 1.0f);
        if (grey >= 0) {
            const int t = GreyImage("glowmap", grey);
            ASSERT_GT(t, 0);
            Run(kCmdObject, "deftex", float(quad), float(t), 2);
        }
        ASSERT_EQ(Ask(kCmdNew, "cGlow"), 1);
        glow = e->glow;
    }
};

TEST_F(GlowTest, AddsTheGlowMapBlurredTwice) {
    Make(4, 64);
    Frames(1);
    const int before = Centre();
    Run(kCmdGlow, "active", 0, 1);
    EXPECT_EQ(Ask(kCmdStatus, "cGlow"), 1);
    Frames(2);
    const double gained = (4 * 0.3) * (4 * 0.3) * 64;  // passes 4, alpha 0.3
    ASSERT_LT(before + gained, 250) << "the base frame leaves no room to see the glow";
    EXPECT_NEAR(Centre() - before, gained, 3);  // +92
}

TEST_F(GlowTest, AHaloShowsBeyondTheSilhouette) {
    Make(0.5f, 255);
    Frames(1);
    Frame plain = Read();
    // The quad's right edge on the middle row.
    int edge = width / 2;
    while (edge < width && plain.At(edge, height / 2)[0] > 0) edge++;
    ASSERT_LT(edge, width - 4);
    Run(kCmdGlow, "active", 0, 1);
    Frames(2);
    Frame glowing = Read();
    EXPECT_GT(glowing.At(edge, height / 2)[0], 10) << "no halo beside the edge at x " << edge;
    EXPECT_EQ(glowing.At(width - 1, height - 1)[0], 0);  // far from the quad: nothing
}

TEST_F(GlowTest, NoGlowMapsAddNothingAlsoOverAGreyClearColour) {
    Make(0.5f, -1);
    for (float clear : {0.0f, 0.4f}) {
        Run(kCmdScene, "color", clear, clear, clear);
        Run(kCmdGlow, "active", 0, 0);
        Frames(1);
        Frame before = Read();
        Run(kCmdGlow, "active", 0, 1);
        Frames(2);
        EXPECT_TRUE(SameColours(before, Read())) << "clear " << clear;
    }
}

TEST_F(GlowTest, TheSizeLimitAppliesAndTheCompositeCountsTwoPolygons) {
    Start(256, 256);
    ASSERT_EQ(Ask(kCmdNew, "cGlow"), 1);
    e->maxTextureSize = 128;
    Run(kCmdGlow, "active", 0, 1);
    gClock += 16;
    const int with = e->RenderFrame();
    e->maxTextureSize = 0;
    ASSERT_NE(e->glow->texture, 0);
    EXPECT_EQ(e->textures[e->glow->texture].width, 128);
    EXPECT_EQ(e->textures[e->glow->texture].height, 128);
    Run(kCmdGlow, "active", 0, 0);
    gClock += 16;
    EXPECT_EQ(with, e->RenderFrame() + 2);
}

TEST_F(GlowTest, DamagedSettingsAndDeleteRunClean) {
    Make(0.5f, 128);
    const float cases[][3] = {{0, 4, 2},    {-5, 4, 2},     {1e9f, 4, 2},   {NAN, 4, 2},
                              {256, -3, 2}, {256, 1e9f, 2}, {256, 4, 1e9f}, {1, 1, 1}};
    Run(kCmdDelete, "cGlow");
    for (const auto& c : cases) {
        ASSERT_EQ(Ask(kCmdNew, "cGlow"), 1);
        Run(kCmdGlow, "settings", 0, c[0], c[1], c[2]);
        Run(kCmdGlow, "active", 0, 1);
        Frames(2);
        const int t = e->glow->texture;
        Run(kCmdDelete, "cGlow");
        if (t) {
            EXPECT_EQ(e->textures[t].used, 0);
        }
    }
    ASSERT_EQ(Ask(kCmdNew, "cGlow"), 1);
    Run(kCmdGlow, "numelems", 0, 1e9f);  // capped: the frame does not stall
    Run(kCmdGlow, "active", 0, 1);
    Frames(2);
    const int t = e->glow->texture;
    ASSERT_NE(t, 0);
    Run(kCmdScene, "cleanup");
    EXPECT_EQ(e->glow.Get(0), nullptr);
    EXPECT_EQ(e->textures[t].used, 0);
}

}  // namespace
}  // namespace screentest
