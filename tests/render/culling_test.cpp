// Culling and polygon counting: frustum planes, object, mesh and triangle
// tests, the facing test with the eye of the modelview in force, and the
// line drawing mode.
#include <epoxy/gl.h>

#include <cmath>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"
#include "shell/view.h"

namespace rendertest {
namespace {

class CullingTest : public RenderTest {};

TEST_F(CullingTest, ObjectOutsideTheFrustumAddsNothing) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    cObject* o = Object(cube);
    o->SetPosition(0, 0, 5);
    Frame();
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(o->visible, 1);

    o->SetPosition(0, 0, -5);  // behind the camera
    Frame();
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(o->visible, 0);
    EXPECT_EQ(LitPixels(), 0);
    // The groups' lists keep what the last successful cull left.
    EXPECT_EQ(o->meshes[0].groups[0].visibleCount, 2);

    o->SetPosition(40, 0, 5);  // far to the side
    Frame();
    EXPECT_EQ(drawn, 0);

    // With the test off every triangle is sent, back faces too.
    o->SetPosition(0, 0, 5);
    o->SetTest(0);
    o->dirty = 1;
    Frame();
    EXPECT_EQ(drawn, 12);
}

TEST_F(CullingTest, FrustumPlanesAndPointTests) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    engine->ExtractFrustum();
    // Every plane is normalised; the near plane faces -z at distance 1.
    for (int n = 0; n < 6; n++) {
        const float* p = engine->frustum[n];
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f) << n;
    }
    EXPECT_NEAR(engine->frustum[5][2], -1, 1e-5f);
    EXPECT_NEAR(engine->frustum[5][3], -engine->nearPlane, 1e-3f);
    EXPECT_EQ(engine->PointInFrustum({0, 0, -5}), 1);
    EXPECT_EQ(engine->PointInFrustum({0, 0, -engine->nearPlane}), 0);  // on the near plane
    EXPECT_EQ(engine->PointInFrustum({0, 0, 5}), 0);
    // A triangle spanning the view with its corners outside different planes stays.
    EXPECT_EQ(engine->TriangleInFrustum({-100, -100, -10}, {100, -100, -10}, {0, 100, -10}), 1);
    EXPECT_EQ(engine->TriangleInFrustum({-1, -1, 2}, {1, -1, 2}, {0, 1, 2}), 0);
}

TEST_F(CullingTest, WindingChoosesTheFacesKept) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    cObject* o = Object(cube);
    o->SetPosition(0, 0, 5);
    o->SetRotation(30, 40, 0);
    Frame();
    EXPECT_EQ(drawn, 6);  // three faces turned to the eye
    const int outside = LitPixels();
    // "cull" 1 on a counter-clockwise cube: the faces turned away are kept,
    // so the inside shows; the silhouette is the same.
    o->SetCull(1);
    o->dirty = 1;
    Frame();
    EXPECT_EQ(drawn, 6);
    EXPECT_EQ(o->test, 1);
    EXPECT_NEAR(LitPixels(), outside, outside / 20);
}

TEST_F(CullingTest, FacingUsesTheEyeOfTheModelviewInForce) {
    // An eye-space cube straight ahead: only its front face is turned to the
    // eye, wherever the camera is.
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    cObject* o = Object(cube);
    o->SetFixed(2);
    o->SetPosition(0, 0, 5);
    engine->SetCameraPosition(30, 0, -20);
    engine->SetCameraRotation(0, 50, 0);
    Frame();
    EXPECT_EQ(drawn, 2);
    // A camera-relative cube ahead of the eye with the camera moved: the same.
    o->SetFixed(1);
    engine->SetCameraRotation(0, 0, 0);
    Frame();
    EXPECT_EQ(drawn, 2);
    EXPECT_GT(LitPixels(), 0);
    // The draw-time scale is part of the drawn frame: a cube stretched along
    // x seen from the side still keeps exactly the faces that face the eye.
    o->SetFixed(0);
    engine->SetCameraPosition(0, 0, 0);
    o->SetPosition(1.5f, 0, 8);
    o->SetScaleMatrix(1, 2.5f, 1, 1);
    o->dirty = 1;
    Frame();
    // Drawn, the cube spans x from -1 to 4, so the eye (x 0) sees its front
    // face alone; unscaled it would span 0.5 to 2.5 and show its -x face too.
    EXPECT_EQ(drawn, 2);
}

TEST_F(CullingTest, LineModeDrawsEdges) {
    const int sphere = AddObject([](cObject& o) { BuildSphere(o, 1.5f, 24, 12); });
    Object(sphere)->SetPosition(0, 0, 5);
    Frame();
    const int filled = LitPixels();
    const int triangles = drawn;
    // The shell's key "2": every object is drawn as lines.
    theEngine = engine.get();
    EXPECT_TRUE(KeyDown("2"));
    EXPECT_EQ(Object(sphere)->primitive, GL_LINES);
    Frame();
    EXPECT_EQ(drawn, triangles);
    EXPECT_LT(LitPixels(), filled * 3 / 4);
    EXPECT_GT(LitPixels(), 0);
    EXPECT_TRUE(KeyDown("1"));
    theEngine = nullptr;
    Frame();
    EXPECT_EQ(LitPixels(), filled);
}

TEST_F(CullingTest, InactiveObjectIsNeitherDrawnNorCulled) {
    const int cube = AddObject([](cObject& o) { BuildCube(o, 1); });
    cObject* o = Object(cube);
    o->SetPosition(0, 0, 5);
    o->active = 0;
    Frame();
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(o->visible, 0);
    EXPECT_EQ(o->meshes[0].groups[0].visibleCount, 12);
}

}  // namespace
}  // namespace rendertest
