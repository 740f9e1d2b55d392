// Camera and fog commands end to end: build/morvane --headless --until-done --grab on a bundle
// whose script reads the camera back with status queries and shows the results as the clear
// colour of the grabbed frame.
#include "support/headless.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

// The checks in each script become the red, green and blue of `scene color`, so one uniform frame
// answers up to three comparisons: 255 where a comparison held, 0 where it failed or a literal 0
// was given.
TEST(CameraScript, CommandsReachTheCameraAndTheFog) {
    struct Case {
        const char* what;
        const char* script;
        std::array<uint8_t, 4> colour;
    };
    // From z -220, setspin(0, 90) is expected to move the camera to y 220, z 0 with rotation x
    // -90, keeping its distance of 220; spincam(90, 0) likewise moves it to x -220.
    const Case cases[] = {
        {"position and rotation store their negations",
         "scene position(1, 2, 3); scene rotation(4, 5, 6);"
         "scene color(status cCamPX(0) == -1 && status cCamPY(0) == -2 && status cCamPZ(0) == 3,"
         "            status cCamRX(0) == -4 && status cCamRY(0) == 5 && status cCamRZ(0) == 6, 0);",
         {255, 255, 0, 255}},
        {"setspin puts the camera on its sphere",
         "scene position(0, 0, -220); scene setspin(0, 90);"
         "scene color(status cCamPY(0) == 220, status cCamPZ(0) == 0, status cCamRX(0) == -90);",
         {255, 255, 255, 255}},
        {"spincam turns the orbit",
         "scene position(0, 0, -220); scene setspin(0, 0); scene spincam(90, 0);"
         "scene color(status cCamPX(0) == -220, status cCamRY(0) == -90, 0);",
         {255, 255, 0, 255}},
        {"fogcolor is the clear colour", "scene fogcolor(0, 0, 1);", {0, 0, 255, 255}},
        {"fogcolor with fog on", "scene fogrange(10, 50); scene fogcolor(0, 1, 0);", {0, 255, 0, 255}},
        {"size, camera, clip and fov with odd values keep drawing",
         "scene size(0, -3); scene camera(0.5, 5000, 0); scene clip(0, 0); scene fov(0); scene size(99999, "
         "99999);"
         "scene size(16, 16); scene color(1, 0, 1);",
         {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        // Each case gets its own bundle holding only script.txt, and the grab is written under the
        // bundle's root directory.
        TestBundle bundle{{"script.txt", c.script}};
        std::string grab = bundle.root.path + "/grab.png";
        ProcessResult r = RunExecutable(
            {"--headless", "--size", "16x16", "--until-done", "--grab", grab, bundle.bundlePath});
        // A zero exit status and empty standard output are both required, so a script that prints
        // anything fails its row even with the right colour.
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        Frame frame;
        ASSERT_TRUE(ReadImageFile(grab, &frame)) << c.what;
        EXPECT_TRUE(AllPixelsNear(frame, c.colour)) << c.what;
    }
}
