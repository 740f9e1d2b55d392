// Every pass sets the GL state it draws with: each effect's scene is drawn in
// a fresh engine, and again in engines whose frames end with the statistics
// text (it leaves blending on, with the additive pass's function) and with
// what other passes leave behind them; the pictures must be the same away
// from the text. The scenes are built through the dispatcher, as a script's
// commands reach it, and drawn under the test's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/script_runner.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "tests/effects/texfx_support.h"

namespace {

// Draw resets this to 100000 for every engine it builds and adds 20 before each frame, and
// TestClock hands it to the engine as its clock, so the three draws of one case run through the
// same times.
int64_t gClock = 0;
int64_t TestClock() { return gClock; }

// A quad of half 3 facing the camera, and a cube of half 2; counter-clockwise fronts.
const char kQuad[] =
    "v -3 -3 0\nv 3 -3 0\nv 3 3 0\nv -3 3 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
// Eight corners of a cube of half 2 and twelve triangles, two per side; the faces name positions
// only, so the eight vt lines go unused by them.
const char kBox[] =
    "v -2 -2 -2\nv 2 -2 -2\nv 2 2 -2\nv -2 2 -2\nv -2 -2 2\nv 2 -2 2\nv 2 2 2\nv -2 2 2\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 5 6 7\nf 5 7 8\nf 1 4 3\nf 1 3 2\nf 2 3 7\nf 2 7 6\nf 1 5 8\nf 1 8 4\n"
    "f 4 8 7\nf 4 7 3\nf 1 2 6\nf 1 6 5\n";

// Every frame is drawn and read at this size; the comparison skips a 120 x 32 block of it where
// the statistics text lands.
constexpr int kWidth = 160, kHeight = 120;

// One engine with the bundle below, and the script's requests and commands
// sent through the dispatcher.
struct Scene {
    HeadlessEngine h;
    cEngine* e;
    cScriptRunner runner;
    // h is declared before e and runner, so it is built first and its engine exists when e is
    // taken from it and when runner is made with it.
    explicit Scene(const TestBundle& b) : h(b, kWidth, kHeight), e(h.engine), runner(e, "no-script.txt") {}
    // The values are padded with zeros to the five that Dispatch takes, so callers pass only the
    // ones a command reads. A nonzero result from Dispatch fails the test and names the kind and
    // word. The answer is whatever the request reports.
    int64_t Send(uint8_t kind, const char* word, std::vector<float> v = {}) {
        v.resize(5, 0);
        int64_t answer = 0;
        EXPECT_EQ(cScriptRunner::Dispatch(&runner, kind, word, &answer, v[0], v[1], v[2], v[3], v[4]), 0)
            << int(kind) << " " << word;
        return answer;
    }
    // The answer is turned into a float so it can go straight into another command's values.
    float Load(const char* name) { return float(Send(kCmdLoad, name)); }
    // `on` goes as the first value, -1 unless given; the mirror case passes 0 and the key path
    // case 1.
    float New(const char* word, float on = -1) { return float(Send(kCmdNew, word, {on})); }
};

// frames is how many frames are drawn before the picture is read: 6 unless a case gives its own,
// as the particles do with 30.
struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    int frames = 6;
};

// Sky faces in six colours, the front one cyan.
const char* const kFaces[6] = {"top", "bottom", "left", "right", "back", "front"};
// Index i matches kFaces[i]. The cube map faces are written with these colours' channels
// reordered, so they differ from the sky's.
const texfx::Rgb kFaceColours[6] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},
                                    {200, 200, 40}, {200, 40, 200}, {0, 255, 255}};

// Grey clear colour and a field of view of 100 for the skybox scene.
void Sky(Scene& s) {
    s.Send(kCmdScene, "color", {0.5f, 0.5f, 0.5f});
    s.Send(kCmdScene, "fov", {100});
    s.New("cSkybox");
    s.Send(kCmdSkybox, "sky");
    s.Send(kCmdSkybox, "active", {1});
}

// A lit, textured quad ahead and a red box in front of it.
void Objects(Scene& s) {
    s.Send(kCmdScene, "color", {0.1f, 0.1f, 0.15f});
    const float light = s.New("cLight");
    s.Send(kCmdLight, "position", {light, 0, 5, -5});
    s.Send(kCmdLight, "active", {light, 1});
    const float checker = s.Load("checker");
    const float quad = s.Load("quad");
    s.Send(kCmdObject, "texture", {quad, checker});
    s.Send(kCmdObject, "diffuse", {quad, 0.9f, 0.9f, 0.9f});
    s.Send(kCmdObject, "lighted", {quad, 1});
    s.Send(kCmdObject, "position", {quad, 0, 0, 12});
    s.Send(kCmdObject, "active", {quad, 1});
    const float box = s.Load("box");
    s.Send(kCmdObject, "diffuse", {box, 1, 0.2f, 0.1f});
    s.Send(kCmdObject, "position", {box, 1.5f, -1, 8});
    s.Send(kCmdObject, "rotation", {box, 30, 40, 0});
    s.Send(kCmdObject, "active", {box, 1});
}

// Each case builds one scene through Send; cases that draw objects start from Objects and add one
// effect or setting on top of it.
const Case kCases[] = {
    {"skybox", Sky},
    {"skybox_under_glow",
     [](Scene& s) {
         Sky(s);
         s.New("cGlow");
         s.Send(kCmdGlow, "active", {0, 1});
     }},
    {"lit_objects", Objects},
    {"fogged_objects",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdScene, "fogrange", {5, 20});
         s.Send(kCmdScene, "fogcolor", {0.3f, 0.3f, 0.5f});
         s.Send(kCmdObject, "fog", {0, 1});
         s.Send(kCmdObject, "fog", {1, 1});
     }},
    {"transparent_box",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdObject, "alpha", {1, 1});
         s.Send(kCmdObject, "blend", {1, 0.5f});
     }},
    {"lightmap_and_environment_map",
     [](Scene& s) {
         Objects(s);
         const float stripes = s.Load("stripes");
         s.Send(kCmdObject, "deftex", {0, stripes, 2});
         s.Send(kCmdObject, "deftex", {1, stripes, 1});
     }},
    {"cube_map_reflection",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdScene, "cubemap");
         s.Send(kCmdObject, "deftex", {1, s.Load("stripes"), 1});
     }},
    {"particles",
     [](Scene& s) {
         const float p = s.New("cParticle");
         s.Send(kCmdParticle, "texture", {p, s.Load("spark")});
         s.Send(kCmdParticle, "position", {p, 0, -2, 10});
         s.Send(kCmdParticle, "total", {p, 60});
         s.Send(kCmdParticle, "size", {p, 0.4f});
         s.Send(kCmdParticle, "direct", {p, 0, 0.1f, 0});
         s.Send(kCmdParticle, "radius", {p, 0.05f});
         s.Send(kCmdParticle, "active", {p, 1});
     },
     30},
    {"flare_with_lens",
     [](Scene& s) {
         const float f = s.New("cFlare");
         s.Send(kCmdFlare, "texture", {f, s.Load("spark")});
         s.Send(kCmdFlare, "position", {f, 10, 8, 50});
         s.Send(kCmdFlare, "size", {f, 6});
         s.Send(kCmdFlare, "lens", {f, 0.8f, 0.1f, 16, 1});
         s.Send(kCmdFlare, "set", {f, 4});
         s.Send(kCmdFlare, "test", {f, 1});
         s.Send(kCmdFlare, "active", {f, 1});
     }},
    {"bloom",
     [](Scene& s) {
         Objects(s);
         s.New("cBloom");
         s.Send(kCmdBloom, "color", {0, 0.3f, 0.3f, 0.3f, 1});
         s.Send(kCmdBloom, "active", {0, 1});
     }},
    {"bloom_screen_mode",
     [](Scene& s) {
         Objects(s);
         s.New("cBloom");
         s.Send(kCmdBloom, "fullscreen", {0, 1});
         s.Send(kCmdBloom, "active", {0, 1});
     }},
    {"glow_map",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdObject, "deftex", {1, s.Load("stripes"), 2});
         s.New("cGlow");
         s.Send(kCmdGlow, "active", {0, 1});
     }},
    {"blur",
     [](Scene& s) {
         Objects(s);
         s.New("cBlur");
         s.Send(kCmdBlur, "active", {0, 1});
     }},
    {"fade",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdScene, "fade", {0, 0, 0, 0.5f, 0});
     }},
    {"mirror",
     [](Scene& s) {
         Objects(s);
         const float t = s.New("cTexgfx", 0);
         s.Send(kCmdTexgfx, "angle", {t, 0, 0, 0});
         s.Send(kCmdTexgfx, "active", {t, 1});
     }},
    {"geometry_boxes",
     [](Scene& s) {
         Objects(s);
         s.Send(kCmdScene, "geometry", {1});
     }},
    {"key_path_overlay",
     [](Scene& s) {
         Objects(s);
         const float k = s.New("cFramer", 1);
         s.Send(kCmdFramer, "addkey", {k, 0});
         s.Send(kCmdFramer, "addkey", {k, 10});
         s.Send(kCmdFramer, "position", {k, 0, -2, -1, 10});
         s.Send(kCmdFramer, "position", {k, 1, 2, 1, 10});
         s.Send(kCmdScene, "geometry", {4});
     }},
};

class PassState : public testing::TestWithParam<Case> {};

// What passes may leave behind them besides blending: unit 0 combining as the
// DOT3 pass leaves it, fog and lighting on as objects leave them, clockwise
// fronts culled as the additive pass leaves them, texturing off as the fade
// leaves it, and some colour.
void LeaveState() {
    // Every call here changes state that a pass must set for itself. Each flag is left opposite
    // to, or different from, what a fresh context starts with.
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
    glEnable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.2f, 0.9f, 0.4f, 0.3f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

enum Before { kFresh, kText, kTextAndMore };

// The frame after `frames` frames of the scene, each frame ended as `before` says.
Frame Draw(const TestBundle& b, const Case& c, Before before) {
    // gClock is reset here so the fresh draw and the later draws of the same case see identical
    // times. Setting now to it makes effect timers start from that moment.
    gClock = 100000;
    Scene s(b);
    s.e->clockFn = TestClock;
    s.e->now = gClock;  // the timers the scene's effects start with
    // Only kText and kTextAndMore end their frames with the statistics text.
    s.e->showStatistics = before != kFresh;
    // Seeding with 1 before building gives the same rand() sequence in every draw, so scenes that
    // draw from rand(), such as the particles, match.
    std::srand(1);
    c.build(s);
    for (int i = 0; i < c.frames; i++) {
        // 20 ms per frame: 6 frames cover 120 ms, and the particles' 30 frames cover 600 ms.
        gClock += 20;
        s.h.Frames(1);
        // Left after each frame, so the next frame's passes start from this state. The read after
        // the last frame sees pixels that were already drawn.
        if (before == kTextAndMore) LeaveState();
    }
    return s.h.Read();
}

TEST_P(PassState, NoPassDependsOnTheStateThatTheLastOneLeft) {
    const Case& c = GetParam();
    TestBundle b;
    b.Write("quad.obj", kQuad);
    b.Write("box.obj", kBox);
    // The statistics text needs the generated font files, so they are copied from the build tree.
    // An empty read means they were not built, and the test stops there.
    const std::string demo = std::string(MORVANE_BUILD_DIR) + "/Demo.app/Contents/Resources/";
    for (const char* font : {"font.jpg", "font.fnt"}) {
        const std::string bytes = ReadWholeFile(demo + font);
        ASSERT_FALSE(bytes.empty()) << "no generated font in " << demo;
        b.Write(font, bytes);
    }
    // FreeImage is initialised only around the PNG writes below and shut down before any engine
    // loads them.
    FreeImage_Initialise(FALSE);
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(
            texfx::WriteSolidPng(b.resourceDir + "sky_" + kFaces[i] + ".png", 16, 16, kFaceColours[i]));
        // The cube map faces take channels (b, r, g) of the sky colours. Cyan {0, 255, 255} thus
        // becomes {255, 0, 255}.
        ASSERT_TRUE(texfx::WriteSolidPng(b.resourceDir + "CUBEMAP_" + kFaces[i] + ".png", 16, 16,
                                         {kFaceColours[i][2], kFaceColours[i][0], kFaceColours[i][1]}));
    }
    // 8 x 8 squares alternating between light grey and blue.
    ASSERT_TRUE(texfx::WritePng(b.resourceDir + "checker.png", 32, 32, [](int x, int y) {
        return ((x / 8 + y / 8) % 2) ? texfx::Rgb{230, 230, 230} : texfx::Rgb{60, 90, 200};
    }));
    // Vertical stripes 4 pixels wide, alternating yellow and black.
    ASSERT_TRUE(texfx::WritePng(b.resourceDir + "stripes.png", 32, 32, [](int x, int) {
        return (x / 4) % 2 ? texfx::Rgb{255, 200, 0} : texfx::Rgb{0, 0, 0};
    }));
    ASSERT_TRUE(texfx::WritePng(b.resourceDir + "spark.png", 16, 16, [](int x, int y) {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        // A round spot of radius 8 that fades outward. d is 0 at the centre and gives 255; d = 63
        // gives 255 - 252 = 3; from d = 64 on, the pixel is black.
        const uint8_t v = uint8_t(d < 64 ? 255 - d * 4 : 0);
        return texfx::Rgb{v, uint8_t(v * 3 / 4), uint8_t(v / 2)};
    }));
    FreeImage_DeInitialise();

    // The reference picture, drawn with neither the text nor leftover state.
    const Frame fresh = Draw(b, c, kFresh);
    ASSERT_EQ(fresh.width, kWidth);
    for (Before before : {kText, kTextAndMore}) {
        SCOPED_TRACE(before == kText ? "after the statistics text" : "after the text and what passes leave");
        const Frame after = Draw(b, c, before);
        ASSERT_EQ(after.width, kWidth);
        int differ = 0, worst = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                // The first 120 columns of the last 32 rows, where the text lands, are left out of
                // the comparison.
                if (x < 120 && y >= kHeight - 32) continue;  // the statistics text
                const auto p = fresh.At(x, y), q = after.At(x, y);
                int d = 0;
                // d is the largest difference over the three channels. A pixel counts only above
                // 2: a difference of 3 counts, 2 does not. worst keeps the largest d for the
                // message.
                for (int k = 0; k < 3; k++) d = std::max(d, std::abs(p[k] - q[k]));
                differ += d > 2;
                worst = std::max(worst, d);
            }
        EXPECT_EQ(differ, 0) << "pixels that differ (by up to " << worst << ")";
        // Both pictures are saved so a failing case can be inspected.
        if (differ)
            ADD_FAILURE() << "fresh: " << SaveFrame(fresh, FailureImagePath())
                          << ", after: " << SaveFrame(after, FailureImagePath());
    }
}

// Each instance is named after its case, such as
// Scenes/PassState.NoPassDependsOnTheStateThatTheLastOneLeft/bloom.
INSTANTIATE_TEST_SUITE_P(Scenes, PassState, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
