// Screen fade with the engine clock driven by the test: the quad's alpha per
// frame, the end after the last step, the 20 ms step rule, the state left.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "effects/screen_fixture.h"

namespace screentest {
namespace {

class FadeTest : public ScreenTest {
protected:
    void SetUp() override {
        Start();
        if (HasFatalFailure()) return;
        Quad("quad", 4, 1.0f);  // white over the whole view
    }
};

TEST_F(FadeTest, FadesInFromBlackAndEndsAfterTheLastStep) {
    Run(kCmdScene, "fade", 0, 0, 0, 1, -0.05f);
    float alpha = 1.0f;  // the quad of a frame shows the alpha from before its step
    for (int frame = 1; frame <= 20; frame++) {
        Frames(1, 30);
        ASSERT_NEAR(Centre(), Byte(1.0 - alpha), 1) << "frame " << frame;
        alpha += -0.05f;
    }
    EXPECT_EQ(e->fading, 0);
    Frames(1, 30);
    EXPECT_EQ(Centre(), 255);  // no quad after the fade
}

TEST_F(FadeTest, FadingOutToAnInvisibleAlphaNeverShowsFullBlack) {
    Run(kCmdScene, "fade", 0, 0, 0, 0, 0.05f);
    int darkest = 255, frames = 0;
    while (e->fading && frames < 40) {
        Frames(1, 30);
        frames++;
        darkest = std::min(darkest, Centre());
    }
    EXPECT_EQ(frames, 20);
    EXPECT_GE(darkest, 12);  // alpha 0.95 at most
    Frames(1, 30);
    EXPECT_EQ(Centre(), 255);
}

TEST_F(FadeTest, AStepNeedsMoreThanTwentyMilliseconds) {
    const struct {
        int tickMs;
        int every;  // ticks between steps
    } cases[] = {{10, 3}, {16, 2}, {30, 1}};
    for (const auto& c : cases) {
        e->fading = 0;
        Run(kCmdScene, "fade", 0, 0, 0, 0.5f, 0.001f);
        std::vector<int> stepped;
        float last = e->fadeColor[3];
        for (int tick = 0; tick < 12; tick++) {
            Frames(1, c.tickMs);
            if (e->fadeColor[3] != last) stepped.push_back(tick);
            last = e->fadeColor[3];
        }
        ASSERT_FALSE(stepped.empty());
        EXPECT_EQ(stepped[0], 0) << c.tickMs << " ms: the first frame steps";
        for (size_t i = 1; i < stepped.size(); i++)
            EXPECT_EQ(stepped[i] - stepped[i - 1], c.every) << c.tickMs << " ms ticks";
    }
}

TEST_F(FadeTest, ARunningFadeKeepsItsColourAndLeavesTexturingOff) {
    e->showStatistics = 0;                        // the text overlay after the fade turns texturing on
    Run(kCmdScene, "fade", 1, 0, 0, 0.5f, 0.0f);  // step 0: never ends
    Run(kCmdScene, "fade", 0, 1, 0, 1, -0.5f);    // ignored
    Frames(5, 30);
    EXPECT_EQ(e->fading, 1);
    EXPECT_FLOAT_EQ(e->fadeColor[0], 1);
    EXPECT_FLOAT_EQ(e->fadeColor[3], 0.5f);
    const auto p = Read().At(width / 2, height / 2);
    EXPECT_NEAR(p[0], 255, 1);
    EXPECT_NEAR(p[1], 128, 1);
    h->MakeCurrent();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Alpha 1 with step 0 ends at its first step, after one frame.
    e->fading = 0;
    Run(kCmdScene, "fade", 0, 0, 0, 1, 0);
    Frames(1, 30);
    EXPECT_EQ(e->fading, 0);
    EXPECT_EQ(Centre(), 0);
    Frames(1, 30);
    EXPECT_EQ(Centre(), 255);
}

}  // namespace
}  // namespace screentest
