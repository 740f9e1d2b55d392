// Bloom: the composite's added light computed from the threshold, the blur's
// passes and alpha; the clear colour never blooms; texture sizes in both
// modes; the combiner check; damaged settings.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "effects/bloom.h"
#include "effects/screen_fixture.h"

namespace screentest {
namespace {

// What a grey g of the scene shows with the bloom added, default settings:
// the bright pass (g - t) x 2, the blur (passes x alpha)^2 over the interior.
double Bloomed(double g, double threshold = 0.5, int passes = 4, double alpha = 0.3) {
    double bright = std::fmax(0.0, (g - threshold) * 2);
    return g + (passes * alpha) * (passes * alpha) * bright;
}

class BloomTest : public ScreenTest {
protected:
    cBloom* bloom = nullptr;
    void Make(int w = 64, int hgt = 64) {
        Start(w, hgt);
        if (HasFatalFailure()) return;
        Quad("quad", 4, 0.6f);
        ASSERT_EQ(Ask(kCmdNew, "cBloom"), 1);
        bloom = e->bloom;
    }
};

TEST_F(BloomTest, SceneModeAddsTheBrightPartBlurred) {
    Make();
    Frames(1);
    EXPECT_EQ(Centre(), Byte(0.6));
    Run(kCmdBloom, "active", 0, 1);
    EXPECT_EQ(Ask(kCmdStatus, "cBloom"), 1);
    Frames(2);
    EXPECT_NEAR(Centre(), Byte(Bloomed(0.6)), 3);           // 0.888
    EXPECT_EQ(e->textures[bloom->bloomTexture].width, 64);  // 256 refit to the 64-pixel view
}

TEST_F(BloomTest, ThresholdOneAddsNothingAlsoOverAGreyClearColour) {
    Make();
    for (float clear : {0.0f, 0.4f}) {
        Run(kCmdScene, "color", clear, clear, clear);
        Run(kCmdBloom, "active", 0, 0);
        Frames(1);
        Frame before = Read();
        Run(kCmdBloom, "color", 0, 1, 1, 1, 1);
        Run(kCmdBloom, "active", 0, 1);
        Frames(2);
        Frame after = Read();
        EXPECT_TRUE(SameColours(before, after)) << "clear " << clear;
        EXPECT_EQ(after.At(width / 2, height / 2)[0], Byte(0.6));
    }
}

TEST_F(BloomTest, NoPassesAddNothing) {
    Make();
    Run(kCmdScene, "color", 0.4f, 0.4f, 0.4f);
    Run(kCmdBloom, "numelems", 0, 0);
    Run(kCmdBloom, "active", 0, 1);
    Frames(2);
    EXPECT_EQ(Centre(), Byte(0.6));
}

TEST_F(BloomTest, ALargeSizeServesOneFrameThenFitsTheView) {
    Make(800, 600);
    Run(kCmdBloom, "settings", 0, 1024, 4, 2);
    Run(kCmdBloom, "active", 0, 1);
    Frames(1);
    ASSERT_NE(bloom->bloomTexture, 0);
    EXPECT_EQ(e->textures[bloom->bloomTexture].width, 1024);
    EXPECT_EQ(e->textures[bloom->bloomTexture].height, 1024);
    Frames(1);
    EXPECT_EQ(e->textures[bloom->bloomTexture].width, 512);
    EXPECT_EQ(e->textures[bloom->bloomTexture].height, 512);
    EXPECT_NEAR(Centre(), Byte(Bloomed(0.6)), 3);
    EXPECT_EQ(e->viewWidth, 800);  // the view is back after the preparation
    EXPECT_EQ(e->viewHeight, 600);
}

TEST_F(BloomTest, ScreenModeLagsOneFrame) {
    Make(800, 600);
    Run(kCmdBloom, "fullscreen", 0, 1);
    Run(kCmdBloom, "active", 0, 1);
    Frames(1);
    EXPECT_EQ(Centre(), Byte(0.6));  // the first bloom image is still empty
    ASSERT_NE(bloom->screenTexture, 0);
    EXPECT_EQ(e->textures[bloom->screenTexture].width, 1024);
    EXPECT_EQ(e->textures[bloom->screenTexture].height, 1024);
    Frames(1);
    EXPECT_NEAR(Centre(), Byte(Bloomed(0.6)), 3);
    Frames(1);
    EXPECT_NEAR(Centre(), Byte(Bloomed(0.6)), 3);
}

TEST_F(BloomTest, ScreenModeSwitchesOffWhenNoTextureCoversTheView) {
    Make(4100, 8);
    Run(kCmdBloom, "fullscreen", 0, 1);
    Run(kCmdBloom, "active", 0, 1);
    Frames(1);
    EXPECT_EQ(Ask(kCmdStatus, "cBloom"), 0);
    EXPECT_EQ(bloom->screenTexture, 0);
    EXPECT_EQ(Centre(), Byte(0.6));
}

TEST_F(BloomTest, ATinyViewKeepsItsTexture) {
    Make(40, 30);
    Run(kCmdBloom, "active", 0, 1);
    Frames(2);
    const int slot = bloom->bloomTexture;
    ASSERT_NE(slot, 0);
    const unsigned name = e->textures[slot].glName;
    EXPECT_EQ(e->textures[slot].width, 64);
    Frames(3);
    EXPECT_EQ(bloom->bloomTexture, slot);
    EXPECT_EQ(e->textures[slot].glName, name);  // not made again in every frame
    // The 64-pixel texture holds the window's part only: the window's lower
    // left, stretched over the whole window, shows near the origin.
    EXPECT_NEAR(Read().At(6, 6)[0], Byte(Bloomed(0.6)), 4);
}

TEST_F(BloomTest, DamagedSettingsRunClean) {
    Make();
    Run(kCmdBloom, "active", 0, 1);
    const float cases[][3] = {{0, 4, 2},    {-5, 4, 2},     {1e9f, 4, 2},    {NAN, 4, 2},
                              {256, -3, 2}, {256, 1e9f, 2}, {256, 4, -1e9f}, {1, 1, 1}};
    for (const auto& c : cases) {
        Run(kCmdBloom, "settings", 0, c[0], c[1], c[2]);
        Run(kCmdBloom, "fullscreen", 0, 0);
        Frames(2);
        Run(kCmdBloom, "fullscreen", 0, 1);
        Frames(2);
        // A refit keeps its slot for a new size only when no texture exists; start again.
        Run(kCmdDelete, "cBloom");
        ASSERT_EQ(Ask(kCmdNew, "cBloom"), 1);
        Run(kCmdBloom, "active", 0, 1);
    }
    Run(kCmdBloom, "numelems", 0, 1e9f);  // capped: the frame does not stall
    Frames(2);
    EXPECT_GE(Centre(), Byte(0.6));
}

TEST_F(BloomTest, DeleteAndCleanupFreeBothTextures) {
    Make(128, 96);
    Run(kCmdBloom, "fullscreen", 0, 1);
    Run(kCmdBloom, "active", 0, 1);
    Frames(2);
    const int a = bloom->bloomTexture, b = bloom->screenTexture;
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    Run(kCmdDelete, "cBloom");
    EXPECT_EQ(e->textures[a].used, 0);
    EXPECT_EQ(e->textures[b].used, 0);
    ASSERT_EQ(Ask(kCmdNew, "cBloom"), 1);
    Run(kCmdBloom, "active", 0, 1);
    Frames(1);
    const int c = e->bloom->bloomTexture;
    ASSERT_NE(c, 0);
    Run(kCmdScene, "cleanup");
    EXPECT_EQ(e->bloom.Get(0), nullptr);
    EXPECT_EQ(e->textures[c].used, 0);
}

// "active" asks the driver for the texture combiner: the status query answers
// what it found (the script shows it as the clear colour's red).
TEST(BloomCombiner, ActiveIsRefusedWithoutTheCombineExtension) {
    for (bool hidden : {false, true}) {
        TestBundle bundle{
            {"script.txt", "new cBloom; bloom 0 active(1); s = status cBloom(0); scene color(s, 1, 0);"}};
        const std::string grab = bundle.root.path + "/grab.png";
        std::vector<std::string> environment;
        if (hidden) environment.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_env_combine");
        ProcessResult r = RunExecutable({"--headless", "--size", "16x16", "--until-done", "--frames",
                                         "100000", "--grab", grab, bundle.bundlePath},
                                        kHangGuardSeconds, environment);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        Frame f;
        ASSERT_TRUE(ReadImageFile(grab, &f));
        EXPECT_TRUE(PixelNear(f, 8, 8, {uint8_t(hidden ? 0 : 255), 255, 0, 255})) << "hidden " << hidden;
    }
}

}  // namespace
}  // namespace screentest
