// Frame pacing with a clock the test controls: limiter, adaptive delay, fps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "support/headless.h"

namespace {

int64_t gNow = 0;
std::vector<int32_t> gSleeps;

int64_t TestClock() { return gNow; }
void TestSleep(int32_t ms) { gSleeps.push_back(ms); }

class Pacing : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;
    void SetUp() override {
        gNow = 100000;
        gSleeps.clear();
        e.clockFn = TestClock;
        e.sleepFn = TestSleep;
        e.Start();
    }
    // One tick at the given time; answers whether it drew (counted a frame).
    bool Tick(int64_t at) {
        gNow = at;
        int before = e.frameCount + e.fps * 0;
        int64_t fpsTime = e.lastFpsTime;
        e.RenderFrame();
        return e.frameCount != before || e.lastFpsTime != fpsTime;
    }
};

TEST_F(Pacing, FullSpeedKeepsNoDelay) {
    for (int i = 0; i < 20; i++) EXPECT_TRUE(Tick(100000 + i));
    EXPECT_EQ(e.frameDelay, 0);
    EXPECT_TRUE(gSleeps.empty());
}

TEST_F(Pacing, ZeroOrNegativeWantedRateMeansNoLimit) {
    for (int want : {0, -5}) {
        e.SetWantFps(want);
        e.lastFrameTime = 100000;
        gSleeps.clear();
        for (int i = 1; i <= 20; i++) EXPECT_TRUE(Tick(100000 + i)) << want;
        EXPECT_EQ(e.frameDelay, 0) << want;
        EXPECT_TRUE(gSleeps.empty()) << want;
    }
}

TEST_F(Pacing, DelayGrowsWhileFramesComeTooFast) {
    e.SetWantFps(25);
    e.lastFrameTime = 100000;
    int64_t t = 100000;
    // Frames 5 ms apart measure 200 fps: the delay grows by 1 per drawn frame.
    for (int i = 1; i <= 4; i++) {
        t += 5;
        ASSERT_TRUE(Tick(t)) << i;
        EXPECT_EQ(e.frameDelay, i);
    }
    // Now a frame 2 ms after the last one is held back by the limiter, with one 10 ms sleep.
    ASSERT_FALSE(Tick(t + 2));
    EXPECT_EQ(gSleeps, std::vector<int32_t>{10});
    EXPECT_EQ(e.frameDelay, 4);
    // Once frameDelay ms have passed it draws again.
    EXPECT_TRUE(Tick(t + 5));
}

TEST_F(Pacing, DelayShrinksToZeroAndNeverBelow) {
    e.SetWantFps(25);
    e.frameDelay = 3;
    e.lastFrameTime = 100000;
    int64_t t = 100000;
    for (int expect : {2, 1, 0, 0, 0}) {
        t += 100;  // 10 fps, slower than wanted
        ASSERT_TRUE(Tick(t));
        EXPECT_EQ(e.frameDelay, expect);
    }
    // Exactly the wanted rate (40 ms = 25 fps) leaves it alone.
    e.frameDelay = 2;
    t += 40;
    Tick(t);
    EXPECT_EQ(e.frameDelay, 2);
}

TEST_F(Pacing, TwoFramesInOneMillisecondCountAsTooFast) {
    e.SetWantFps(25);
    e.lastFrameTime = 100000;
    ASSERT_TRUE(Tick(100000));
    EXPECT_EQ(e.frameDelay, 1);
    EXPECT_EQ(e.lastFrameTime, 100000);
}

TEST_F(Pacing, VsyncNeverSleeps) {
    e.SetWantFps(25);
    e.frameDelay = 50;
    e.lastFrameTime = 100000;
    e.vsync = 1;
    EXPECT_TRUE(Tick(100001));
    EXPECT_TRUE(gSleeps.empty());
}

TEST_F(Pacing, FpsCountsFramesOfTheLastSecond) {
    e.lastFpsTime = 100000;
    int64_t t = 100000;
    for (int i = 0; i < 30; i++) Tick(t += 10);  // 300 ms
    EXPECT_EQ(e.fps, 0);
    for (int i = 0; i < 70; i++) Tick(t += 10);  // exactly 1000 ms: not yet more than 1000
    EXPECT_EQ(e.fps, 0);
    Tick(t += 10);
    EXPECT_EQ(e.fps, 101);
    EXPECT_EQ(e.frameCount, 0);
    EXPECT_EQ(e.lastFpsTime, t);
    e.SetWantFps(1000);
    EXPECT_EQ(e.fps, 0);
}

TEST(Clock, MillisecondsAndSleeps) {
    int64_t a = NowMilliseconds();
    int64_t b = NowMilliseconds();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0);
    auto elapsedUs = [](int32_t count) {
        timespec s, e;
        clock_gettime(CLOCK_MONOTONIC, &s);
        SleepMilliseconds(count);
        clock_gettime(CLOCK_MONOTONIC, &e);
        return (e.tv_sec - s.tv_sec) * 1000000.0 + (e.tv_nsec - s.tv_nsec) / 1000.0;
    };
    // A short sleep is judged on the least of five: a loaded machine may wake
    // any one late, a long sleep (a count misread) is long every time.
    auto leastUs = [&](int32_t count) {
        double least = elapsedUs(count);
        for (int i = 1; i < 5; i++) least = std::min(least, elapsedUs(count));
        return least;
    };
    EXPECT_GE(elapsedUs(20), 20000);
    EXPECT_GE(elapsedUs(-500), 500);  // negative counts are microseconds
    EXPECT_LT(leastUs(-500), 100000);
    EXPECT_LT(leastUs(0), 100000);
    EXPECT_LT(leastUs(-1), 100000);
    int64_t before = NowMilliseconds();
    SleepMilliseconds(15);
    EXPECT_GE(NowMilliseconds() - before, 15);
}

}  // namespace
