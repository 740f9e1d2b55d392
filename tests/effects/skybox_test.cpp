// The skybox, headless: six faces made by the test, the view's centre, turns,
// tint, size, faces scattered by deleted textures, and the script's base-name
// rule through the real program.
#include <gtest/gtest.h>

#include "effects/skybox.h"
#include "engine/engine.h"
#include "tests/effects/texfx_support.h"

namespace {

using texfx::Opaque;
using texfx::Rgb;

constexpr int kView = 64;
const std::array<uint8_t, 4> kClear = {0, 0, 0, 0};  // the clear colour; its alpha is 0
const Rgb kTop = {200, 200, 0}, kBottom = {0, 200, 200}, kLeft = {200, 0, 200}, kRight = {0, 0, 200},
          kBack = {0, 200, 0};
// The front image's quarters: upper left, upper right, lower left, lower right.
const Rgb kFrontUL = {200, 0, 0}, kFrontUR = {200, 120, 40}, kFrontLL = {40, 80, 120},
          kFrontLR = {120, 120, 120};

// Writes the six 64 x 64 faces of base name `base` into the bundle.
void WriteFaces(const TestBundle& b, const std::string& base) {
    const std::pair<const char*, Rgb> solid[] = {
        {"_top", kTop}, {"_bottom", kBottom}, {"_left", kLeft}, {"_right", kRight}, {"_back", kBack}};
    for (const auto& f : solid)
        ASSERT_TRUE(texfx::WriteSolidPng(b.resourceDir + base + f.first + ".png", 64, 64, f.second));
    ASSERT_TRUE(texfx::WritePng(b.resourceDir + base + "_front.png", 64, 64, [](int x, int y) {
        const bool upper = y >= 32, left = x < 32;
        return upper ? (left ? kFrontUL : kFrontUR) : (left ? kFrontLL : kFrontLR);
    }));
}

struct SkyScene {
    TestBundle bundle;
    HeadlessEngine h{bundle, kView, kView};
    cSkybox* sky = nullptr;

    SkyScene() {
        h.engine->SetClearColor(0, 0, 0, 1);
        h.engine->ApplyFog();
        WriteFaces(bundle, "sky");
        h.engine->NewSkybox();
        sky = h.engine->skybox.Get(0);
    }
    Frame Show() {
        h.Frames(1);
        return h.Read();
    }
};

// The colour seen in each quarter of the view, probed away from the seams.
struct Quarters {
    std::array<uint8_t, 4> ul, ur, ll, lr;
};
Quarters Probe(const Frame& f) { return {f.At(20, 44), f.At(44, 44), f.At(20, 20), f.At(44, 20)}; }

TEST(SkyboxTest, ConstructionTakesHalfTheFarPlane) {
    TestBundle b;
    HeadlessEngine h(b, 16, 16);
    h.engine->farPlane = 8001.9f;
    cSkybox sky(h.engine);
    EXPECT_EQ(sky.halfSize, 4000);
    EXPECT_EQ(sky.active, 0);
    EXPECT_EQ(sky.firstFace, 0);
    h.engine->farPlane = 100;  // later changes of the far plane leave it
    EXPECT_EQ(sky.halfSize, 4000);
}

TEST(SkyboxTest, FrontFaceUprightAheadAndTurnsToTheRight) {
    SkyScene s;
    ASSERT_NE(s.sky, nullptr);
    EXPECT_NE(s.sky->LoadFaces("sky"), 0);
    s.sky->active = 1;
    Quarters q = Probe(s.Show());
    EXPECT_EQ(q.ul, Opaque(kFrontUL));
    EXPECT_EQ(q.ur, Opaque(kFrontUR));
    EXPECT_EQ(q.ll, Opaque(kFrontLL));
    EXPECT_EQ(q.lr, Opaque(kFrontLR));

    s.sky->SetRotation(0, 90, 0);
    Frame f = s.Show();
    EXPECT_TRUE(PixelNear(f, 32, 32, Opaque(kRight)));
    EXPECT_TRUE(AllPixelsNear(f, Opaque(kRight)));

    // Every other face in its own direction, by turning the box.
    const struct {
        float x, y;
        Rgb want;
    } turns[] = {{0, -90, kLeft}, {0, 180, kBack}, {90, 0, kBottom}, {-90, 0, kTop}};
    for (const auto& t : turns) {
        s.sky->SetRotation(t.x, t.y, 0);
        EXPECT_TRUE(PixelNear(s.Show(), 32, 32, Opaque(t.want))) << t.x << " " << t.y;
    }
}

TEST(SkyboxTest, TurnsWithTheCameraButNeverMovesWithIt) {
    SkyScene s;
    s.sky->LoadFaces("sky");
    s.sky->active = 1;
    Frame still = s.Show();
    s.h.engine->SetCameraPosition(250, -40, 900);
    Frame moved = s.Show();
    EXPECT_EQ(still.rgba, moved.rgba);

    s.h.engine->SetCameraRotation(0, 90, 0);  // the eye turns right: the right face comes ahead
    EXPECT_TRUE(PixelNear(s.Show(), 32, 32, Opaque(kRight)));
}

TEST(SkyboxTest, ColourTintsTheFaces) {
    SkyScene s;
    s.sky->LoadFaces("sky");
    s.sky->active = 1;
    s.sky->SetColor(0.5f, 0.5f, 0.5f, 1);
    Quarters q = Probe(s.Show());
    EXPECT_TRUE(PixelNear(s.h.Read(), 20, 44, {100, 0, 0, 255}, 1));
    EXPECT_TRUE(PixelNear(s.h.Read(), 44, 20, {60, 60, 60, 255}, 1));
    EXPECT_EQ(q.ur[3], 255);
}

TEST(SkyboxTest, SizeHalvesTheEdgeAndANegativeOneCullsEveryFace) {
    SkyScene s;
    s.sky->LoadFaces("sky");
    s.sky->active = 1;
    s.sky->SetSize(7);
    EXPECT_EQ(s.sky->halfSize, 3);
    EXPECT_TRUE(PixelNear(s.Show(), 20, 44, Opaque(kFrontUL)));
    s.sky->SetSize(-9);
    EXPECT_EQ(s.sky->halfSize, -4);
    EXPECT_TRUE(AllPixelsNear(s.Show(), kClear));
}

TEST(SkyboxTest, FacesMissingOrNotYetLoadedAreNotDrawn) {
    SkyScene s;
    s.sky->active = 1;  // before any faces: nothing, not the font's slot
    EXPECT_TRUE(AllPixelsNear(s.Show(), kClear));

    // A base name with its front image missing: the other faces still show.
    for (const char* f : {"_top", "_bottom", "_left", "_right", "_back"})
        ASSERT_TRUE(texfx::WriteSolidPng(s.bundle.resourceDir + "half" + f + ".png", 8, 8, kBack));
    EXPECT_NE(s.sky->LoadFaces("half"), 0);
    EXPECT_EQ(s.sky->faces[5], 0);
    EXPECT_TRUE(PixelNear(s.Show(), 32, 32, kClear));
    s.sky->SetRotation(0, 180, 0);
    EXPECT_TRUE(PixelNear(s.Show(), 32, 32, Opaque(kBack)));

    // No top face: the answer is 0 and nothing of that name is drawn.
    s.sky->SetRotation(0, 0, 0);
    EXPECT_EQ(s.sky->LoadFaces("nosuch"), 0);
    EXPECT_EQ(s.sky->firstFace, 0);
    EXPECT_TRUE(AllPixelsNear(s.Show(), kClear));
}

TEST(SkyboxTest, FacesShowTheirOwnImagesAfterTexturesBelowThemWereDeleted) {
    SkyScene s;
    const uint8_t grey[4 * 4 * 3] = {};
    int a = s.h.engine->CreateTexture(grey, 4, 4, GL_CLAMP, 3);
    int b = s.h.engine->CreateTexture(grey, 4, 4, GL_CLAMP, 3);
    int c = s.h.engine->CreateTexture(grey, 4, 4, GL_CLAMP, 3);
    ASSERT_TRUE(a > 0 && b == a + 1 && c == b + 1);
    s.h.engine->DeleteTexture(b);  // a hole: the top face lands there, the rest after c
    EXPECT_EQ(s.sky->LoadFaces("sky"), b);
    EXPECT_GT(s.sky->faces[1], c);
    s.sky->active = 1;
    EXPECT_TRUE(PixelNear(s.Show(), 20, 44, Opaque(kFrontUL)));
    s.sky->SetRotation(0, 90, 0);
    EXPECT_TRUE(PixelNear(s.Show(), 32, 32, Opaque(kRight)));
    s.sky->SetRotation(-90, 0, 0);
    EXPECT_TRUE(PixelNear(s.Show(), 32, 32, Opaque(kTop)));
}

// ---- scripts through the real program ---------------------------------------

// Runs the script in a bundle holding the faces of "sky"; answers the program's result and its grab.
ProcessResult RunSkyScript(const std::string& script, Frame* grabbed) {
    TestBundle b;
    FreeImage_Initialise(FALSE);
    WriteFaces(b, "sky");
    FreeImage_DeInitialise();
    b.Write("script.txt", script);
    const std::string grab = b.root.path + "/sky.png";
    ProcessResult r =
        RunExecutable({"--headless", "--size", "64x64", "--until-done", "--grab", grab, b.bundlePath});
    EXPECT_TRUE(ReadImageFile(grab, grabbed));
    return r;
}

TEST(SkyboxScriptTest, ScriptedSkyAndItsKeywords) {
    Frame f;
    ProcessResult r = RunSkyScript(
        "scene color(0, 0, 0);\n"
        "s = new cSkybox;\n"
        "skybox sky 0;\n"
        "skybox color(0.5, 0.5, 0.5);\n"
        "skybox rotation(0, 90, 0);\n"
        "skybox active(1);\n",
        &f);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 100, 255}, 1));
}

TEST(SkyboxScriptTest, MissingTopFaceStopsTheScript) {
    Frame f;
    ProcessResult r = RunSkyScript(
        "scene color(0, 0, 0);\n"
        "s = new cSkybox;\n"
        "skybox sky 0;\n"
        "skybox nosky 0;\n"
        "skybox active(1);\n",
        &f);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "script error\nunrecognized command: <nosky>\n");
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255}));  // "active" never ran
}

}  // namespace
