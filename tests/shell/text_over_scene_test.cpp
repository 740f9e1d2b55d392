// Text over a light scene through the real program, headless and in a window
// under Xvfb: the statistics text, the debug overlays' labels and the
// key-frame paths' labels, also after a fade (which leaves another blend
// function and texturing off). Each scene is run with the demo's font and
// again without a font (no text at all); in the box round the text the font
// may only brighten the scene: no pixel dark (every channel below 60) or
// darker than without it, and some brightened by the glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/headless.h"
#include "x_server.h"

namespace {

const char kCrate[] =
    "v -5 -5 5\nv 5 -5 5\nv 5 5 5\nv -5 5 5\nv -5 -5 -5\nv 5 -5 -5\nv 5 5 -5\nv -5 5 -5\n"
    "f 1 2 3\nf 1 3 4\nf 6 5 8\nf 6 8 7\nf 2 6 7\nf 2 7 3\nf 5 1 4\nf 5 4 8\nf 4 3 7\nf 4 7 8\n"
    "f 5 6 2\nf 5 2 1\n";
const char kTriangle[] = "v -1 -0.75 0\nv 1 -0.75 0\nv 0 1 0\nf 1 2 3\n";

constexpr int kWidth = 320, kHeight = 240;

struct TextCase {
    const char* name;
    const char* script;
    std::array<int, 4> box;  // x0, y0, x1, y1 from the top left, ends exclusive
};

const TextCase kCases[] = {
    {"statistics", "scene color(0.6, 0.6, 0.9);\nsleep 300;\n", {0, 0, 160, 40}},
    {"statistics_after_a_fade",
     "scene color(0.6, 0.6, 0.9);\nscene fade(0, 0, 0, 0.2, 0);\nsleep 300;\n",
     {0, 0, 160, 40}},
    // The mesh number "0" above the box of a crate that is never shown.
    {"mesh_number",
     "scene color(0.6, 0.6, 0.9);\nscene position(0, 0, -40);\nc = load(\"crate\");\n"
     "object c position(0, -5, 0);\nscene geometry(1);\nsleep 300;\n",
     {96, 56, 150, 118}},
    // "0-2" above the apex of a triangle.
    {"vertex_numbers_after_a_fade",
     "scene color(0.6, 0.6, 0.9);\nscene fade(0, 0, 0, 0.2, 0);\nscene position(0, 0, -5);\n"
     "t = load(\"triangle\");\nobject t diffuse(1, 0.8, 0.5);\nobject t active(1);\n"
     "scene geometry(2);\nsleep 300;\n",
     {150, 16, 206, 50}},
    // "0,0,0" at the first corner, over the triangle and the clear colour.
    {"face_numbers",
     "scene color(0.6, 0.6, 0.9);\nscene position(0, 0, -5);\nt = load(\"triangle\");\n"
     "object t diffuse(1, 0.8, 0.5);\nobject t active(1);\nscene geometry(3);\nsleep 300;\n",
     {88, 128, 164, 172}},
    // "cam pos 0" and "cam pos 1" at the keys of a path that is not played.
    {"path_labels",
     "scene color(0.6, 0.6, 0.9);\npath = new cFramer(-1);\nframer path addkey(0);\n"
     "framer path addkey(10);\nframer path position(0, -12, -6, 50);\n"
     "framer path position(1, 4, 4, 50);\nscene geometry(4);\nsleep 300;\n",
     {110, 80, 270, 142}},
};

// The case's scene, with the demo's font or without one, grabbed at the end.
::testing::AssertionResult Grab(const TextCase& c, bool window, bool font, Frame* grab) {
    TestBundle b{{"script.txt", c.script}, {"crate.obj", kCrate}, {"triangle.obj", kTriangle}};
    if (font) {
        const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
        for (const char* name : {"font.jpg", "font.fnt"}) {
            const std::string bytes = ReadWholeFile(demo + name);
            if (bytes.empty()) return ::testing::AssertionFailure() << "no generated font in " << demo;
            b.Write(name, bytes);
        }
    }
    const std::string file = b.root.path + "/grab.png";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    std::vector<std::string> args = {"--size", size, "--until-done", "--grab", file, b.bundlePath};
    if (!window) args.insert(args.begin(), "--headless");
    const ProcessResult r = RunExecutable(args);
    if (r.status != 0 || !r.out.empty())
        return ::testing::AssertionFailure() << "status " << r.status << ": " << r.out << r.err;
    if (!ReadImageFile(file, grab) || grab->width != kWidth || grab->height != kHeight)
        return ::testing::AssertionFailure() << "no grab of " << kWidth << "x" << kHeight;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LetsTheSceneThrough(const Frame& text, const Frame& bare, std::array<int, 4> box) {
    int dark = 0, darker = 0, brighter = 0;
    for (int yTop = box[1]; yTop < box[3]; yTop++)
        for (int x = box[0]; x < box[2]; x++) {
            const auto p = text.At(x, kHeight - 1 - yTop), q = bare.At(x, kHeight - 1 - yTop);
            int least = 255, most = 0;
            for (int k = 0; k < 3; k++) {
                least = std::min(least, p[k] - q[k]);
                most = std::max(most, p[k] - q[k]);
            }
            dark += std::max({p[0], p[1], p[2]}) < 60;
            darker += least < -24;
            brighter += most > 40;
        }
    if (dark == 0 && darker == 0 && brighter >= 20) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << dark << " dark pixels, " << darker << " darker than the bare scene, " << brighter
           << " brightened by the glyphs (want 0, 0, 20 or more); "
           << "with the text: " << SaveFrame(text, FailureImagePath())
           << ", without: " << SaveFrame(bare, FailureImagePath());
}

void CheckText(const TextCase& c, bool window) {
    Frame text, bare;
    ASSERT_TRUE(Grab(c, window, true, &text));
    ASSERT_TRUE(Grab(c, window, false, &bare));
    EXPECT_TRUE(LetsTheSceneThrough(text, bare, c.box));
}

std::string CaseName(const ::testing::TestParamInfo<TextCase>& i) { return i.param.name; }

class TextOverScene : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextOverScene, GlyphBackgroundLetsTheSceneThroughHeadless) { CheckText(GetParam(), false); }

INSTANTIATE_TEST_SUITE_P(Cases, TextOverScene, ::testing::ValuesIn(kCases), CaseName);

class TextOverSceneInWindow : public WindowHost, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextOverSceneInWindow, GlyphBackgroundLetsTheSceneThrough) { CheckText(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Cases, TextOverSceneInWindow, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
