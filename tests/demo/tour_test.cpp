// The demo bundle's tour through the real program. Each scene run alone
// (show = N) must still draw its README picture (tools/tour/N-name.png, made
// by tools/tour/pictures.sh), compared in 16 x 16 blocks of mean colour with
// the statistics text's frame rate left out (its polygon count is compared,
// over the scene). Scenes whose pose is fixed (reflections, flight, neon,
// trails, court) draw the same picture every run: they are held to a mean
// difference of 1 level and no block off by more than 24. The water and
// the sparks move with the clock and the sparks are born at random (a run
// differs by about 1 level, 2 % of the blocks): theirs is 4 levels and 8 %.
// One round of the whole tour, its waits cut short, must run without a
// console line and leave the screen black.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "demo/demo_bundle.h"

namespace {

struct TourScene {
    int number;
    const char* name;
    double meanDifference;  // at most, in levels of 255
    double offShare;        // at most
};

const TourScene kScenes[] = {
    {1, "reflections", 1, 0}, {2, "water", 4, 0.08}, {3, "sparks", 4, 0.08}, {4, "flight", 1, 0},
    {5, "neon", 1, 0},        {6, "trails", 1, 0},   {7, "court", 1, 0},
};

class TourPicture : public ::testing::TestWithParam<TourScene> {};

TEST_P(TourPicture, MatchesTheReadmePicture) {
    const TourScene& s = GetParam();
    DemoCopy demo;
    if (!demo.ok) GTEST_SKIP() << "the demo bundle is not built";
    ASSERT_TRUE(demo.EditScript({{"\nshow = 0;", "\nshow = " + std::to_string(s.number) + ";"}}));
    Frame grab, want;
    const ProcessResult r = demo.Run("320x240", &grab);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string picture =
        std::string(MORVANE_SOURCE_DIR) + "/tools/tour/" + std::to_string(s.number) + "-" + s.name + ".png";
    ASSERT_TRUE(ReadImageFile(picture, &want)) << picture;
    const BlockDifference d = CompareBlocks(grab, want);
    ASSERT_TRUE(d.sameSize) << grab.width << "x" << grab.height;
    std::printf("%s: mean difference %.2f, blocks off %.3f\n", s.name, d.meanDifference, d.offShare);
    EXPECT_LE(d.meanDifference, s.meanDifference);
    EXPECT_LE(d.offShare, s.offShare);
    if (HasFailure()) ADD_FAILURE() << "grab written to " << SaveFrame(grab, FailureImagePath());
}

INSTANTIATE_TEST_SUITE_P(Tour, TourPicture, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<TourScene>& i) {
                             return std::string(i.param.name);
                         });

TEST(Tour, OneRoundRunsCleanAndEndsBlack) {
    DemoCopy demo;
    if (!demo.ok) GTEST_SKIP() << "the demo bundle is not built";
    std::string text = ReadWholeFile(demo.resources + "script.txt");
    // One round, no waiting: sleeps of 0, the flight at a step per frame.
    for (size_t at = 0; (at = text.find("sleep ", at)) != std::string::npos; at += 8)
        text.insert(at + 6, "0 * ");
    demo.WriteScript(text);
    ASSERT_TRUE(demo.EditScript({{"while (show == 0 || round == 0)", "while (round == 0)"},
                                 {"framer path speed(40);", "framer path speed(1);"}}));
    Frame grab;
    const ProcessResult r = demo.Run("160x120", &grab);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(grab.width, 160);
    // Below the statistics text every scene has been switched off.
    EXPECT_TRUE(AllPixelsNear(grab, {0, 0, 0, 255}, 2, {0, 120 - 32, 128, 120}));
}

}  // namespace
