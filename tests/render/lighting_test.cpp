// Lights and lit drawing: pixels of a lit sphere against the fixed-function
// lighting equation, ambient only, a coloured light, a light following an
// object, and the light's own state rules.
#include <epoxy/gl.h>

#include <cmath>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"

namespace rendertest {
namespace {

constexpr float kGlobalAmbient = 0.2f;  // GL_LIGHT_MODEL_AMBIENT default

struct Material {
    float ambient[3];
    float diffuse[3];
};

// The colour that fixed-function lighting gives a point with unit normal n at
// world p, for one positional light (no specular, no attenuation).
Rgb Expected(const Material& m, const cLight& l, const Vec3& p, const Vec3& n) {
    Vec3 L = Normalized(l.position - p);
    const float d = std::max(0.0f, Dot(L, n));
    float c[3];
    for (int k = 0; k < 3; k++)
        c[k] =
            std::min(1.0f, m.ambient[k] * (kGlobalAmbient + l.ambient[k]) + d * l.diffuse[k] * m.diffuse[k]);
    return {c[0], c[1], c[2]};
}

class LightingTest : public RenderTest {
protected:
    const float radius = 1.5f;
    const Vec3 centre = {0, 0, -5};  // world, as stored
    int sphere = -1;

    void AddSphere(const Material& m) {
        sphere = AddObject([&](cObject& o) { BuildSphere(o, radius, 64, 32); });
        cObject* o = Object(sphere);
        o->SetPosition(0, 0, 5);
        o->SetLighted(1);
        o->SetDiffuse(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        o->SetAmbient(m.ambient[0], m.ambient[1], m.ambient[2]);
    }

    // Compares the pixel under each sampled surface normal with the equation.
    void ExpectSamples(const Material& m, const cLight& l, float tolerance) {
        const Vec3 normals[] = {
            {0, 0, 1},           {0.5f, 0.3f, 0.81f}, {-0.6f, 0.2f, 0.77f}, {0.2f, -0.7f, 0.68f},
            {0.7f, 0.6f, 0.38f}, {-0.5f, -0.5f, 0.7f}};
        for (Vec3 n : normals) {
            n = Normalized(n);
            float wx, wy;
            ASSERT_TRUE(Project({centre.x + radius * n.x, centre.y + radius * n.y, centre.z + radius * n.z},
                                &wx, &wy));
            // The surface point seen through that pixel's centre (the camera is at the origin).
            const int px = int(wx), py = int(wy);
            float proj[16];
            glGetFloatv(GL_PROJECTION_MATRIX, proj);
            const Vec3 ray = Normalized(
                {((px + 0.5f) / kSize * 2 - 1) / proj[0], ((py + 0.5f) / kSize * 2 - 1) / proj[5], -1});
            const float b = Dot(ray, centre);
            const float t = b - std::sqrt(b * b - Dot(centre, centre) + radius * radius);
            const Vec3 p = {ray.x * t, ray.y * t, ray.z * t};
            n = Normalized(p - centre);
            const Rgb got = Pixel(px, py);
            const Rgb want = Expected(m, l, p, n);
            EXPECT_NEAR(got.r, want.r, tolerance) << "normal " << n.x << "," << n.y << "," << n.z;
            EXPECT_NEAR(got.g, want.g, tolerance) << "normal " << n.x << "," << n.y << "," << n.z;
            EXPECT_NEAR(got.b, want.b, tolerance) << "normal " << n.x << "," << n.y << "," << n.z;
        }
    }
};

TEST_F(LightingTest, DiffuseSphereFollowsTheEquationAndIsBrightestTowardsTheLight) {
    const Material m = {{0, 0, 0}, {0.9f, 0.7f, 0.5f}};
    AddSphere(m);
    cLight* l = AddLight(6, 4, -3);  // stored (6, 4, 3): right, up, in front of the sphere
    Frame();
    ExpectSamples(m, *l, 0.04f);

    // Brightest where the normal faces the light, dark on the far side.
    const Vec3 towards = Normalized(l->position - centre);
    const Vec3 away = {-towards.x, -towards.y, std::fabs(towards.z)};
    float tx, ty, ax, ay;
    ASSERT_TRUE(
        Project({centre.x + radius * towards.x, centre.y + radius * towards.y, centre.z + radius * towards.z},
                &tx, &ty));
    ASSERT_TRUE(Project({centre.x + radius * 0.9f * away.x, centre.y + radius * 0.9f * away.y,
                         centre.z + radius * 0.9f * away.z},
                        &ax, &ay));
    EXPECT_GT(Pixel(int(tx), int(ty)).r, 0.8f);
    EXPECT_LT(Pixel(int(ax), int(ay)).r, 0.2f);
}

TEST_F(LightingTest, AmbientOnlyIsFlat) {
    const Material m = {{0.6f, 0.4f, 0.8f}, {1, 1, 1}};
    AddSphere(m);
    cLight* l = AddLight(6, 4, -3);
    l->SetDiffuse(0, 0, 0);
    l->SetAmbient(0.5f, 0.5f, 0.5f);
    Frame();
    ExpectSamples(m, *l, 0.02f);
}

TEST_F(LightingTest, ColouredLightLightsOnlyItsChannels) {
    const Material m = {{0, 0, 0}, {1, 1, 1}};
    AddSphere(m);
    cLight* l = AddLight(0, 0, 0);  // at the eye
    l->SetDiffuse(1, 0.5f, 0);
    Frame();
    ExpectSamples(m, *l, 0.04f);
    float x, y;
    ASSERT_TRUE(Project({0, 0, centre.z + radius}, &x, &y));
    const Rgb front = Pixel(int(x), int(y));
    EXPECT_GT(front.r, 0.9f);
    EXPECT_NEAR(front.g, 0.5f, 0.04f);
    EXPECT_LT(front.b, 0.01f);
}

TEST_F(LightingTest, UnlitObjectIgnoresTheLight) {
    const Material m = {{0, 0, 0}, {0.25f, 0.5f, 0.75f}};
    AddSphere(m);
    Object(sphere)->SetLighted(0);
    AddLight(6, 4, -3);
    Frame();
    float x, y;
    ASSERT_TRUE(Project({0, 0, centre.z + radius}, &x, &y));
    const Rgb c = Pixel(int(x), int(y));
    EXPECT_NEAR(c.r, 0.25f, 0.01f);
    EXPECT_NEAR(c.g, 0.5f, 0.01f);
    EXPECT_NEAR(c.b, 0.75f, 0.01f);
}

TEST_F(LightingTest, LightFollowingAnObjectMovesWithIt) {
    const Material m = {{0, 0, 0}, {1, 1, 1}};
    AddSphere(m);
    const int marker = AddObject([](cObject& o) { BuildCube(o, 0.05f); });
    Object(marker)->SetPosition(-0.8f, 0, 1.5f);
    const int slot = engine->NewLight(marker);
    cLight* l = engine->lights.Get(slot);
    l->SetActive(1);
    float lx, ly, rx, ry;
    ASSERT_TRUE(Project({-radius * 0.8f, 0, centre.z + radius * 0.6f}, &lx, &ly));
    ASSERT_TRUE(Project({radius * 0.8f, 0, centre.z + radius * 0.6f}, &rx, &ry));

    // The marker stays in view (a light follows only what passed culling). The first frame culls it; the
    // light follows it once it passed.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(l->position.x, -0.8f);
    EXPECT_FLOAT_EQ(l->position.z, -1.5f);
    EXPECT_GT(Pixel(int(lx), int(ly)).r, Pixel(int(rx), int(ry)).r + 0.3f);

    Object(marker)->SetPosition(0.8f, 0, 1.5f);
    Frame();
    EXPECT_FLOAT_EQ(l->position.x, 0.8f);
    EXPECT_GT(Pixel(int(rx), int(ry)).r, Pixel(int(lx), int(ly)).r + 0.3f);

    // An inactive object is not followed: the light keeps its last position.
    Object(marker)->active = 0;
    Object(marker)->SetPosition(-0.8f, 0, 1.5f);
    Frame();
    EXPECT_FLOAT_EQ(l->position.x, 0.8f);
}

TEST_F(LightingTest, LightPositionAndObjectRules) {
    const int s = engine->NewLight(-1);
    cLight* l = engine->lights.Get(s);
    EXPECT_EQ(l->glLight, GL_LIGHT0 + s);
    l->SetPosition(0, 10, 20);
    EXPECT_FLOAT_EQ(l->position.z, -20);
    EXPECT_FLOAT_EQ(l->glPosition[2], -20);
    EXPECT_FLOAT_EQ(l->glPosition[3], 1);

    // The same position again marks nothing dirty; a new one marks every object.
    const int o = AddObject([](cObject& ob) { BuildCube(ob, 1); });
    Object(o)->dirty = 0;
    l->SetPosition(0, 10, 20);
    EXPECT_EQ(Object(o)->dirty, 0);
    l->SetPosition(0, 10, 21);
    EXPECT_EQ(Object(o)->dirty, 1);

    // Slots outside the table are refused; an attached light keeps its z.
    EXPECT_EQ(l->SetObject(500), 0);
    EXPECT_EQ(l->SetObject(-2), 0);
    EXPECT_EQ(l->object, -1);
    EXPECT_EQ(l->SetObject(3), 1);
    l->SetPosition(1, 1, 1);
    EXPECT_FLOAT_EQ(l->position.z, 1);
    // A light created for a slot outside the table stays free-standing.
    cLight* stray = engine->lights.Get(engine->NewLight(1000));
    stray->SetPosition(0, 0, 4);
    EXPECT_FLOAT_EQ(stray->position.z, -4);
    stray->Update();  // nothing to follow: re-sends its own position
    EXPECT_FLOAT_EQ(stray->position.z, -4);
}

TEST_F(LightingTest, LightsDriveTheirOwnGlLights) {
    cLight* a = engine->lights.Get(engine->NewLight(-1));
    cLight* b = engine->lights.Get(engine->NewLight(-1));
    cLight* c = engine->lights.Get(engine->NewLight(-1));
    EXPECT_EQ(a->glLight, GL_LIGHT0);
    EXPECT_EQ(b->glLight, GL_LIGHT1);
    EXPECT_EQ(c->glLight, GL_LIGHT2);
    b->SetActive(1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    b->SetActive(0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    engine->DeleteLight(1);
    cLight* d = engine->lights.Get(engine->NewLight(-1));
    EXPECT_EQ(d->glLight, GL_LIGHT1);  // a number of its own after a deletion
    b = engine->lights.Get(engine->NewLight(-1));
    EXPECT_EQ(b->glLight, GL_LIGHT3);
}

}  // namespace
}  // namespace rendertest
