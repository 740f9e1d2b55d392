// Surfaces and paths end to end: scripts as users write them, run by the real
// program headless until done, and the grabbed frames looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effects/grid_mesh.h"
#include "support/headless.h"

namespace {

// Runs the script on a bundle holding a 24-grid "grid.obj"; answers the grab.
Frame RunScript(const std::string& script, const char* size = "96x96") {
    TestBundle bundle{{"script.txt", script}, {"grid.obj", effectstest::GridObj(24, 0.5f)}};
    const std::string grab = bundle.root.path + "/grab.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", size, "--until-done", "--grab", grab, bundle.bundlePath});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    EXPECT_TRUE(ReadImageFile(grab, &f)) << grab;
    return f;
}

int Difference(const Frame& a, const Frame& b, int x, int y) {
    const auto p = a.At(x, y), q = b.At(x, y);
    int d = 0;
    for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(p[c]) - int(q[c])));
    return d;
}

const char* kLitGrid =
    "l = new cLight;\n"
    "light l diffuse(1, 1, 1);\n"
    "light l ambient(0.2, 0.2, 0.2);\n"
    "light l position(-6, 4, 10);\n"
    "light l active(1);\n"
    "g = load(\"grid\");\n"
    "object g lighted(1);\n"
    "object g diffuse(0.3, 0.5, 0.9);\n"
    "object g position(0, 0, 16);\n"
    "object g rotation(60, 0, 0);\n"
    "object g active(1);\n";

// Waits for n frame ticks of at least ms each: a path aimed at an empty
// object slot moves nothing and plays one frame per tick.
std::string WaitTicks(int n, int ms) {
    return "t = new cFramer(150);\nframer t speed(" + std::to_string(ms) +
           ");\nframer t addkey(0);\n"
           "framer t addkey(" +
           std::to_string(n) +
           ");\nframer t start;\n"
           "while (status cFramer(t)) sleep 10;\n";
}

TEST(SurfaceScripts, WaterRipplesNearTheDrop) {
    const std::string still = std::string(kLitGrid) + WaitTicks(30, 20);
    const std::string water = std::string(kLitGrid) +
                              "w = new cWater(g);\n"
                              "water w coord(3, 3);\n"
                              "water w speed(20, 1);\n"
                              "water w wave(0, 1, 0.02);\n"
                              "water w active(1);\n" +
                              WaitTicks(30, 20);
    const Frame a = RunScript(still), b = RunScript(water);
    ASSERT_EQ(a.width, 96);
    ASSERT_EQ(b.width, 96);
    // Row 3, column 3 lies in the near left part of the tilted grid: the
    // lower left quarter of the view changes, the far right corner does not.
    int near = 0, far = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++) near += Difference(a, b, x, y) > 8;
    for (int y = 60; y < 96; y++)
        for (int x = 60; x < 96; x++) far += Difference(a, b, x, y) > 8;
    EXPECT_GT(near, 20);
    EXPECT_EQ(far, 0);
    if (HasFailure()) {
        SaveFrame(a, FailureImagePath());
        SaveFrame(b, FailureImagePath());
    }
}

TEST(PathScripts, CameraPathEndsWhereThePlacedCameraLooks) {
    const std::string path = std::string(kLitGrid) +
                             "f = new cFramer(-1);\n"
                             "framer f speed(10);\n"
                             "framer f addkey(0);\n"
                             "framer f addkey(20);\n"
                             "framer f position(1, 1.5, 2, -3);\n"
                             "framer f rotation(1, 10, 15, 0);\n"
                             "framer f start;\n"
                             "while (status cFramer(f)) sleep 10;\n"
                             "sleep 50;\n";
    const std::string placed = std::string(kLitGrid) +
                               "scene position(1.5, 2, -3);\n"
                               "scene rotation(10, 15, 0);\n"
                               "sleep 50;\n";
    const std::string start = std::string(kLitGrid) + "sleep 50;\n";
    const Frame a = RunScript(path), b = RunScript(placed), c = RunScript(start);
    int differ = 0, moved = 0;
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 96; x++) {
            differ += Difference(a, b, x, y) > 1;
            moved += Difference(b, c, x, y) > 8;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(moved, 500);  // the end of the path is not where the camera started
    if (HasFailure()) {
        SaveFrame(a, FailureImagePath());
        SaveFrame(b, FailureImagePath());
    }
}

TEST(PathScripts, GeometryModeFourDrawsCameraPathsYellowAndObjectPathsGreen) {
    const std::string script =
        "g = load(\"grid\");\n"
        "c = new cFramer(-1);\n"
        "framer c addkey(0);\n"
        "framer c addkey(10);\n"
        "framer c position(0, -3, -2, 10);\n"
        "framer c position(1, -1, 2, 10);\n"
        "o = new cFramer(g);\n"
        "framer o addkey(0);\n"
        "framer o addkey(10);\n"
        "framer o position(0, 1, -2, 10);\n"
        "framer o position(1, 3, 2, 10);\n"
        "scene geometry(4);\n"
        "sleep 50;\n";
    const Frame f = RunScript(script);
    int yellowLeft = 0, greenRight = 0, other = 0;
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 96; x++) {
            const auto p = f.At(x, y);
            const bool yellow = p[0] > 200 && p[1] > 200 && p[2] < 60;
            const bool green = p[0] < 60 && p[1] > 200 && p[2] < 60;
            const bool dark = p[0] < 16 && p[1] < 16 && p[2] < 16;
            yellowLeft += yellow && x < 48;
            greenRight += green && x >= 48;
            other += !dark && !(yellow && x < 48) && !(green && x >= 48);
        }
    EXPECT_GT(yellowLeft, 15);
    EXPECT_GT(greenRight, 15);
    EXPECT_LT(other, 10);  // line ends may blend with the background
    if (HasFailure()) SaveFrame(f, FailureImagePath());
}

}  // namespace
