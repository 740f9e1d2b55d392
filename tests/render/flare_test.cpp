// Flares with the clock driven by the test: fade steps, the probe fade in
// and out behind an opaque quad, the flipbook, depth modes, the sprite's
// projected quad, the lens circles at their predicted places, and elements,
// slots and counts that do not exist.
#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "effects/flare.h"
#include "render/clocked_fixture.h"
#include "render/mesh_builder.h"
#include "support/headless.h"

namespace rendertest {
namespace {

class FlareTest : public ClockedTest {
protected:
    // A free flare at script position (x, y, z) with the white texture.
    cFlare* AddFlare(float x, float y, float z, float size, int mode) {
        cFlare* f = engine->flares.Get(engine->NewFlare(-1));
        f->SetPosition(x, y, z);
        f->SetSize(size);
        f->AddTexture(white);
        f->SetTest(mode);
        f->active = 1;
        return f;
    }
    // A black opaque quad of half size h at script depth z.
    int AddBlackQuad(float h, float z) {
        const int s = AddObject([&](cObject& o) { BuildQuad(o, h); });
        Object(s)->SetPosition(0, 0, z);
        Object(s)->SetDiffuse(0, 0, 0);
        return s;
    }
    int Centre() { return int(std::lround(Pixel(48, 48).r * 255)); }
};

TEST_F(FlareTest, SpeedGivesTheFadeStep) {
    cFlare* f = engine->flares.Get(engine->NewFlare(-1));
    const struct {
        int16_t period, step;
    } cases[] = {{20, 12}, {10, 25}, {1, 255}, {255, 1}, {300, 1}, {0, 255}, {-4, 255}};
    for (const auto& c : cases) {
        f->SetSpeed(c.period);
        EXPECT_EQ(f->fadeStep, c.step) << c.period;
        EXPECT_EQ(f->fadePeriod, c.period);
    }
}

TEST_F(FlareTest, ModeOneBrightensExactlyTheProjectedQuad) {
    cFlare* f = AddFlare(0, 0, 10, 2, 1);
    f->SetColor(1, 1, 1, 0.5f);  // the alpha gives way to the visibility factor 1
    Tick(11);
    EXPECT_EQ(f->color[3], 1.0f);
    float x0, y0, x1, y1;
    ASSERT_TRUE(Project({-2, -2, -10}, &x0, &y0));
    ASSERT_TRUE(Project({2, 2, -10}, &x1, &y1));
    int wrong = 0;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            const float cx = x + 0.5f, cy = y + 0.5f;
            const bool inside = cx > x0 + 0.5f && cx < x1 - 0.5f && cy > y0 + 0.5f && cy < y1 - 0.5f;
            const bool outside = cx < x0 - 0.5f || cx > x1 + 0.5f || cy < y0 - 0.5f || cy > y1 + 0.5f;
            const float v = Pixel(x, y).r;
            if ((inside && v < 0.99f) || (outside && v > 0.01f)) wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(drawn, 2);
}

TEST_F(FlareTest, ProbeFadesOutBehindAnOpaqueQuadAndBackIn) {
    cFlare* f = AddFlare(0, 0, 10, 1, 2);
    ASSERT_EQ(f->depthMode, 2);
    // From 0 the fade takes 11 steps of 25, one per period.
    for (int n = 1; n <= 11; n++) {
        Tick(11);
        EXPECT_EQ(f->elementVisibility[0], std::min(255, 25 * n)) << n;
        EXPECT_NEAR(Centre(), std::min(255, 25 * n), 1) << n;
    }
    Tick(5);  // within the period: no step
    EXPECT_EQ(f->elementVisibility[0], 255);

    const int quad = AddBlackQuad(3, 5);  // between the eye and the flare
    for (int n = 1; n <= 11; n++) {
        Tick(11);
        EXPECT_EQ(f->elementVisibility[0], std::max(0, 255 - 25 * n)) << n;
        EXPECT_NEAR(Centre(), std::max(0, 255 - 25 * n), 1) << n;
    }
    EXPECT_EQ(drawn, 2);  // the quad alone: the flare no longer draws
    Object(quad)->SetActive(0);
    Tick(11);
    Tick(11);
    EXPECT_EQ(f->elementVisibility[0], 50);
    EXPECT_NEAR(Centre(), 50, 1);
}

TEST_F(FlareTest, OffscreenPassUsesTheDepthTestAndNoLens) {
    cFlare* f = AddFlare(0, 0, 10, 1, 2);
    f->SetLens(1, 1, 6, 1);
    const int quad = AddBlackQuad(3, 5);
    engine->offscreenPass = 1;
    Tick(11);
    EXPECT_EQ(Centre(), 0);                 // depth tested behind the quad
    EXPECT_EQ(f->elementVisibility[0], 0);  // no probe
    EXPECT_EQ(LitPixels(), 0);              // no glare, no circles
    Object(quad)->SetActive(0);
    Tick(11);
    EXPECT_EQ(Centre(), 255);  // drawn at full alpha though its visibility is 0
    EXPECT_EQ(f->depthMode, 2);
    engine->offscreenPass = 0;
    f->SetLens(0, 0, 6, 1);
    Tick(11);
    EXPECT_EQ(f->elementVisibility[0], 25);  // probed again: the fade starts from 0
    EXPECT_NEAR(Centre(), 25, 1);
}

TEST_F(FlareTest, ModeZeroDrawsOutsideTheFrustum) {
    // The point lies right of the frustum; the big sprite reaches into the view.
    cFlare* f = AddFlare(7, 0, 10, 3, 1);
    Tick(11);
    EXPECT_EQ(LitPixels(), 0);
    f->SetTest(0);
    Tick(11);
    EXPECT_GT(LitPixels(), 0);
    EXPECT_GT(Pixel(kSize - 1, 48).r, 0.99f);
    EXPECT_EQ(Pixel(0, 48).r, 0);
}

TEST_F(FlareTest, ProbeSwitchOffRefusesModeTwo) {
    engine->flareDepthProbe = 0;
    cFlare* f = engine->flares.Get(engine->NewFlare(-1));
    EXPECT_EQ(f->depthMode, 1);
    f->SetTest(2);
    EXPECT_EQ(f->depthMode, 1);
    f->SetTest(0);
    f->SetTest(7);  // other values leave it
    EXPECT_EQ(f->depthMode, 0);
}

TEST_F(FlareTest, FlipbookRunsThroughItsTexturesAndWraps) {
    const int red = AddTexture(1, 1, {255, 0, 0, 255});
    const int green = AddTexture(1, 1, {0, 255, 0, 255});
    const int blue = AddTexture(1, 1, {0, 0, 255, 255});
    cFlare* f = engine->flares.Get(engine->NewFlare(-1));
    f->SetPosition(0, 0, 10);
    f->SetSize(2);
    f->SetTest(1);
    f->active = 1;
    for (int t : {red, green, blue}) f->AddTexture(t);
    f->SetChange(100);
    // Created at 1000: due after 1010, then every 100 ms of the frame's clock.
    const struct {
        int ms, frame;
        Rgb colour;
    } steps[] = {{5, 0, {1, 0, 0}}, {6, 1, {0, 1, 0}},   {99, 1, {0, 1, 0}},
                 {2, 2, {0, 0, 1}}, {101, 0, {1, 0, 0}}, {101, 1, {0, 1, 0}}};
    for (const auto& s : steps) {
        Tick(s.ms);
        EXPECT_EQ(f->frame, s.frame) << clock;
        const Rgb c = Pixel(48, 48);
        EXPECT_NEAR(c.r, s.colour.r, 0.01) << clock;
        EXPECT_NEAR(c.g, s.colour.g, 0.01) << clock;
        EXPECT_NEAR(c.b, s.colour.b, 0.01) << clock;
    }
    f->AddTexture(white);  // "texture" goes back to entry 0
    EXPECT_EQ(f->frame, 0);
}

TEST_F(FlareTest, AttachedElementsDrawAtTheirVerticesAndSkipWhatDoesNotExist) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    Object(cube)->SetPosition(0, 0, 10);
    cFlare* f = engine->flares.Get(engine->NewFlare(cube));
    f->SetSize(0.3f);
    f->SetTest(1);
    f->AddTexture(white);
    f->active = 1;
    // Damaged elements first: a mesh and a vertex that do not exist.
    EXPECT_EQ(f->AddElement(cube, 5, 0, {0, 0, 0}), 1);
    EXPECT_EQ(f->AddElement(cube, 0, 9999, {0, 0, 0}), 2);
    EXPECT_EQ(f->AddElement(cube, -1, -1, {0, 0, 0}), 3);
    EXPECT_EQ(f->AddElement(cube, 0, 0, {0, 0, 0}), 4);
    EXPECT_EQ(f->SetOffset(3, 0, 0, 2), 1);  // vertex 0 (-1, -1, 1) moved 2 towards the eye
    EXPECT_EQ(f->SetOffset(199, 0, 0, 0), 0);
    EXPECT_EQ(f->SetOffset(-1, 0, 0, 0), 0);
    Tick(11);
    float wx, wy;
    ASSERT_TRUE(Project({-1, -1, -7}, &wx, &wy));
    EXPECT_GT(Pixel(int(wx), int(wy)).r, 0.99f);
    EXPECT_EQ(drawn, 2 + 2);      // the cube's front face and one sprite
    EXPECT_EQ(f->position.z, 3);  // the last drawn element, object space

    Object(cube)->SetActive(0);
    Tick(11);
    EXPECT_EQ(LitPixels(), 0);
    Object(cube)->SetActive(1);
    engine->DeleteObject(cube);  // the flare keeps the slot number of an object that is gone
    Tick(11);
    EXPECT_EQ(LitPixels(), 0);
    f->object = 150;
    Tick(11);
    f->object = 100000;
    Tick(11);
    EXPECT_EQ(LitPixels(), 0);
}

TEST_F(FlareTest, DamagedSlotsCountsAndSegments) {
    cFlare* f = AddFlare(0, 0, 10, 1, 1);
    f->AddTexture(-5);  // slots outside the table bind slot 0
    f->AddTexture(4000);
    f->SetChange(1);
    f->SetLens(1, 0.5f, 0, 1);  // no segments: no circles, the glare still draws
    for (int i = 0; i < 6; i++) Tick(3);
    f->SetLens(1, 0.5f, -3, 0);
    Tick(3);
    // The flipbook stays within its entries.
    EXPECT_GE(f->frame, 0);
    EXPECT_LT(f->frame, f->textureCount);
    // An empty flipbook with a change period never runs past entry 0.
    cFlare* g = engine->flares.Get(engine->NewFlare(-1));
    g->SetPosition(0, 0, 10);
    g->SetChange(1);
    g->active = 1;
    for (int i = 0; i < 5; i++) Tick(3);
    EXPECT_EQ(g->frame, 0);
    // 199 flipbook entries and 199 elements at most.
    for (int i = 0; i < 250; i++) g->AddTexture(white);
    EXPECT_EQ(g->textureCount, 199);
    int last = 0;
    for (int i = 0; i < 250; i++) last = g->AddElement(-1, 0, 0, {0, 0, 0});
    EXPECT_EQ(last, 0);
    EXPECT_EQ(g->elementCount, 199);
}

// Red, green and blue of pixel (x, y) within tol (alpha is not compared).
::testing::AssertionResult RgbNear(const Frame& f, int x, int y, int v, int tol = 0) {
    const auto p = f.At(x, y);
    for (int c = 0; c < 3; c++)
        if (std::abs(int(p[c]) - v) > tol) {
            SaveFrame(f, FailureImagePath());
            return ::testing::AssertionFailure() << "pixel " << x << "," << y << " = " << int(p[0]) << " "
                                                 << int(p[1]) << " " << int(p[2]) << ", want " << v;
        }
    return ::testing::AssertionSuccess();
}

// The lens on a larger view, so that every circle covers pixels to probe.
TEST(FlareLens, TypeFourWithFourSegmentsDrawsSevenDiamondsWherePredicted) {
    const int size = 512;
    TestBundle b;
    HeadlessEngine h(b, size, size);
    cEngine* e = h.engine;
    e->showStatistics = 0;
    cFlare* f = e->flares.Get(e->NewFlare(-1));
    f->SetTest(0);
    f->SetSize(0);  // no sprite, the lens alone
    f->SetLensType(4);
    f->active = 1;

    // At the centre k = 1.2 x intensity: the glare alone covers the screen with alpha k.
    f->SetPosition(0, 0, 10);
    f->SetLens(0.5f, 1, 4, 1);
    f->SetLensType(9);  // outside 0..5: glare only
    h.Frames(1);
    Frame frame = h.Read();
    EXPECT_TRUE(RgbNear(frame, 3, 3, 153, 1));
    EXPECT_TRUE(RgbNear(frame, 256, 256, 153, 1));

    // Towards the top right corner; discs, no glare.
    f->SetLensType(4);
    double proj[16];
    h.MakeCurrent();
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    const double nx = 0.75, ny = 0.75, d = std::sqrt(nx * nx + ny * ny);
    const float z = 10;
    f->SetPosition(float(nx * z / proj[0]), float(ny * z / proj[5]), z);
    const float intensity = 0.25f / float(1.2 - d);  // k = 0.25
    f->SetLens(intensity, 0, 4, 1);
    h.Frames(1);
    frame = h.Read();
    const float k = 0.25f;
    const struct {
        float factor, radius;
    } circles[7] = {{0.7f, 0.2f},  {0.4f, 0.4f},  {0.2f, 0.5f}, {-0.2f, 0.3f},
                    {-0.6f, 0.4f}, {-0.8f, 0.6f}, {-1.2f, 0.3f}};
    auto toPixel = [&](double n) { return int(std::floor((n + 1) / 2 * size)); };
    const int centre = int(std::lround(255 * k / 2));
    for (const auto& c : circles) {
        const double cx = nx * c.factor, cy = ny * c.factor, r = c.radius * k;
        // Brightest at the centre; half way out colour and alpha are both halved; nothing beyond the rim.
        EXPECT_TRUE(RgbNear(frame, toPixel(cx), toPixel(cy), centre, 2)) << c.factor;
        EXPECT_TRUE(RgbNear(frame, toPixel(cx + 0.5 * r), toPixel(cy), centre / 4, 1)) << c.factor;
        EXPECT_TRUE(RgbNear(frame, toPixel(cx), toPixel(cy + 1.15 * r), 0)) << c.factor;
        // Four-sided: the diagonal at 0.85 of the radius (inside a round circle) stays dark.
        EXPECT_TRUE(RgbNear(frame, toPixel(cx + 0.6 * r), toPixel(cy - 0.6 * r), 0)) << c.factor;
    }

    // From 1.2 or more away k <= 0: nothing, glare or circles, shows.
    f->SetLens(5, 1, 4, 1);
    f->SetPosition(float(1.2 * z / proj[0]), 0, z);
    h.Frames(1);
    frame = h.Read();
    int lit = 0;
    for (size_t i = 0; i < frame.rgba.size(); i += 4)
        lit += (frame.rgba[i] | frame.rgba[i + 1] | frame.rgba[i + 2]) != 0;
    EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace rendertest
