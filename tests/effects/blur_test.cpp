// Blur: each captured frame comes back under the next one at the tint's
// brightness; captures thinned by "duration"; the window's part of a larger
// texture; trails that grow outward with "scale"; views no texture covers.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "effects/blur.h"
#include "effects/screen_fixture.h"

namespace screentest {
namespace {

class BlurTest : public ScreenTest {
protected:
    int quad = -1;
    // A white quad (half side at depth 2) and the blur, both on.
    void Make(float half, int w = 64, int hgt = 64) {
        Start(w, hgt);
        if (HasFatalFailure()) return;
        quad = Quad("quad", half, 1.0f);
        ASSERT_EQ(Ask(kCmdNew, "cBlur"), 1);
        Run(kCmdBlur, "active", 0, 1);
    }
    void Hide() { Run(kCmdObject, "active", float(quad), 0); }
};

TEST_F(BlurTest, EachOlderFrameShowsAtHalfTheBrightness) {
    Make(4);
    Frames(1);
    EXPECT_EQ(Centre(), 255);
    Hide();
    Frames(1);
    EXPECT_NEAR(Centre(), 128, 1);
    Frames(1);
    EXPECT_NEAR(Centre(), 64, 1);
}

TEST_F(BlurTest, AWhiteTintKeepsOldFrames) {
    Make(4);
    Run(kCmdBlur, "color", 0, 1, 1, 1, 1);
    Frames(1);
    Hide();
    Frames(3);
    EXPECT_EQ(Centre(), 255);
}

TEST_F(BlurTest, DurationThreeCapturesEveryThirdCall) {
    Make(4);
    Run(kCmdBlur, "duration", 0, 3);
    Frames(2);
    EXPECT_EQ(e->blur->texture, 0);
    Frames(1);
    EXPECT_NE(e->blur->texture, 0);  // the 3rd call captured
    EXPECT_EQ(e->blur->counter, 0);
    Hide();
    // The white capture stays the background until the 6th call captures its own frame.
    Frames(2);
    EXPECT_NEAR(Centre(), 128, 1);
    EXPECT_EQ(e->blur->counter, 2);
    Frames(1);  // 6th: draws 128, captures it
    Frames(1);
    EXPECT_NEAR(Centre(), 64, 1);
    Frames(2);  // 9th captures again
    EXPECT_EQ(e->blur->counter, 0);
}

TEST_F(BlurTest, TheWindowsPartOfALargerTextureLiesExactlyUnderTheView) {
    Make(0.5f, 640, 480);
    Frames(1);
    ASSERT_NE(e->blur->texture, 0);
    EXPECT_EQ(e->textures[e->blur->texture].width, 1024);
    EXPECT_EQ(e->textures[e->blur->texture].height, 512);
    Frame drawn = Read();
    Hide();
    Frames(1);
    Frame trail = Read();
    // Every pixel is half of what it showed: no stretch, no shift (coordinates 0.625 and 0.9375).
    int checked = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) {
            const int want = (drawn.At(x, y)[0] + 1) / 2;
            if (std::abs(trail.At(x, y)[0] - want) > 1) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(trail.At(x, y)[0]) << " want "
                              << want;
                return;
            }
            checked += drawn.At(x, y)[0] > 0;
        }
    EXPECT_GT(checked, 100);
}

TEST_F(BlurTest, ScaleGrowsTheTrailOutward) {
    Make(0.5f);
    Frames(1);
    Frame drawn = Read();
    int edge = width / 2;
    while (edge < width && drawn.At(edge, height / 2)[0] > 0) edge++;
    ASSERT_LT(edge + 3, width);
    Hide();
    Frames(3);
    EXPECT_EQ(Read().At(edge + 1, height / 2)[0], 0);  // scale 1: the trail stays in place
    Run(kCmdObject, "active", float(quad), 1);
    Run(kCmdBlur, "scale", 0, 1.1f, 1.1f);
    Frames(1);
    Hide();
    Frames(3);
    EXPECT_GT(Read().At(edge + 1, height / 2)[0], 0);
}

TEST_F(BlurTest, AViewNoTextureCoversSwitchesTheBlurOff) {
    Make(4, 4100, 8);
    Frames(1);
    EXPECT_EQ(Ask(kCmdStatus, "cBlur"), 0);
    EXPECT_EQ(e->blur->texture, 0);
}

TEST_F(BlurTest, DeleteAndCleanupFreeTheTexture) {
    Make(4);
    Frames(1);
    int t = e->blur->texture;
    ASSERT_NE(t, 0);
    Run(kCmdDelete, "cBlur");
    EXPECT_EQ(e->textures[t].used, 0);
    ASSERT_EQ(Ask(kCmdNew, "cBlur"), 1);
    Run(kCmdBlur, "active", 0, 1);
    Run(kCmdBlur, "duration", 0, -5);  // every call
    Frames(1);
    t = e->blur->texture;
    ASSERT_NE(t, 0);
    Run(kCmdScene, "cleanup");
    EXPECT_EQ(e->blur.Get(0), nullptr);
    EXPECT_EQ(e->textures[t].used, 0);
}

}  // namespace
}  // namespace screentest
