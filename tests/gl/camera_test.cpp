// Camera placement, orbit, wheel and drag arithmetic, with the float results they must give.
#include "gl_fixture.h"

#include "scene/object.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Bundles a camera position and rotation so a table case can give the whole expected pose in one
// field.
struct Pose {
    Vec3 position, rotation;
};

// Copies the engine's two camera vectors, so a later ExpectPose can check that a call left the
// camera where it was.
Pose PoseOf(const cEngine& e) { return {e.cameraPosition, e.cameraRotation}; }

// Exact where the result is exact, within `nearZero` of 0 where it is "about 0".
void ExpectPose(const cEngine& e, const Pose& want, const std::string& what, float nearZero = 0) {
    // Both poses are flattened to six floats in the same order, position x, y, z then rotation x,
    // y, z, which is the component index printed on a failure.
    const float got[6] = {e.cameraPosition.x, e.cameraPosition.y, e.cameraPosition.z,
                          e.cameraRotation.x, e.cameraRotation.y, e.cameraRotation.z};
    const float expected[6] = {want.position.x, want.position.y, want.position.z,
                               want.rotation.x, want.rotation.y, want.rotation.z};
    for (int i = 0; i < 6; ++i) {
        // A component expected below nearZero in size gets a tolerance of 5% of its expected
        // value, never under 1e-7: for -0.0000096 that is 4.8e-7. Every other component, and every
        // component when nearZero is 0, must match within EXPECT_FLOAT_EQ's four units in the last
        // place.
        if (nearZero > 0 && std::fabs(expected[i]) < nearZero)
            EXPECT_NEAR(got[i], expected[i], std::max(std::fabs(expected[i]) * 0.05f, 1e-7f))
                << what << " component " << i;
        else
            EXPECT_FLOAT_EQ(got[i], expected[i]) << what << " component " << i;
    }
}

}  // namespace

// The expected values show which components are stored negated: position x and y but not z, and
// rotation x only, so (1, 2, 3) becomes (-1, -2, 3) and (4, 5, 6) becomes (-4, 5, 6).
TEST_F(GlEngineTest, PositionAndRotationStoreTheirNegations) {
    engine->SetCameraPosition(1, 2, 3);
    engine->SetCameraRotation(4, 5, 6);
    ExpectPose(*engine, {{-1, -2, 3}, {-4, 5, 6}}, "position (1, 2, 3), rotation (4, 5, 6)");
}

TEST_F(GlEngineTest, OrbitTable) {
    struct Case {
        const char* what;
        Vec3 start;
        void (*steps)(cEngine& e);
        float azimuth, elevation, radius;
        Pose pose;
    };
    // The expectations follow one pattern: rotation x is minus the elevation and rotation y is 90
    // minus the azimuth (azimuth 180 gives -90, azimuth 33 gives 57), and the position lies at
    // spinRadius from the origin, as 100·sin 30° = 50 and 100·cos 30° = 86.60254 show. The tiny x
    // values such as -0.0000096 equal the radius times the float cosine of 90 degrees, about
    // -4.37e-8, which is why ExpectPose gets a nearZero here.
    const Case cases[] = {
        {"setspin 0 0 at distance 220",
         {0, 0, -220},
         [](cEngine& e) { e.SetSpin(0, 0); },
         90,
         0,
         220,
         {{-0.0000096f, 0, -220}, {0, 0, 0}}},
        {"setspin 0 30 at distance 100",
         {0, 0, -100},
         [](cEngine& e) { e.SetSpin(0, 30); },
         90,
         30,
         100,
         {{-0.0000038f, 50, -86.60254f}, {-30, 0, 0}}},
        {"spincam 90 0 after setspin 0 0",
         {0, 0, -220},
         [](cEngine& e) {
             e.SetSpin(0, 0);
             e.SpinCamera(90, 0);
         },
         180,
         0,
         220,
         {{-220, 0, 0.0000192f}, {0, -90, 0}}},
        {"the orbit keeps the distance of any start",
         {30, 40, 0},
         [](cEngine& e) { e.SetSpin(0, 0); },
         90,
         0,
         50,
         {{-0.0000022f, 0, -50}, {0, 0, 0}}},
        {"wheel 1 at zoom 10",
         {0, 0, -220},
         [](cEngine& e) { e.ScrollWheel(1); },
         90,
         0,
         210,
         {{-0.0000092f, 0, -210}, {0, 0, 0}}},
        {"wheel at the origin stays there",
         {0, 0, 0},
         [](cEngine& e) {
             // The angles are set directly, so the case shows that ScrollWheel(0) at radius 0
             // keeps them and still writes the rotation from them.
             e.spinAzimuth = 33;
             e.spinElevation = 12;
             e.ScrollWheel(0);
         },
         33,
         12,
         0,
         {{0, 0, 0}, {-12, 57, 0}}},
    };
    for (const Case& c : cases) {
        // Every case starts from azimuth 90 and elevation 0 on the same engine, so no case depends
        // on the one before it.
        engine->spinAzimuth = 90;
        engine->spinElevation = 0;
        engine->cameraPosition = c.start;
        // A rotation no case expects, so a passing case proves its steps rewrote the rotation
        // rather than keeping the start.
        engine->cameraRotation = {5, 5, 5};
        c.steps(*engine);
        EXPECT_EQ(engine->spinAzimuth, c.azimuth) << c.what;
        EXPECT_EQ(engine->spinElevation, c.elevation) << c.what;
        // The radius is the start's distance from the origin, as the (30, 40, 0) case shows with
        // sqrt(30² + 40²) = 50, and a wheel step of 1 takes 10 off it.
        EXPECT_FLOAT_EQ(engine->spinRadius, c.radius) << c.what;
        ExpectPose(*engine, c.pose, c.what, 0.0001f);
    }
}

// With focus -1 a drag turns the camera by (dy, dx) times turnSpeed, as 3 × 0.3 = 0.90000004 in
// float; focus -2 orbits instead, dx lowering the azimuth and dy raising the elevation; any other
// focus, whether an empty slot, a slot past the table or another negative value, changes nothing.
// mouseControl 0 makes the call do nothing, and MouseDragged returns 1 in every case.
TEST_F(GlEngineTest, DragTable) {
    struct Case {
        const char* what;
        int mouseControl, focus;
        float turnSpeed;
        int dx, dy;
        Pose pose;      // camera afterwards, from position (0, 0, -100) and rotation (0, 0, 0)
        float azimuth;  // orbit afterwards, from 90 and 0
        float elevation;
        bool prevMoves;  // the previous mouse point follows the current one
    };
    const Case cases[] = {
        {"mouse control off", 0, -1, 1, 5, 5, {{0, 0, -100}, {0, 0, 0}}, 90, 0, false},
        {"no motion", 1, -1, 1, 0, 0, {{0, 0, -100}, {0, 0, 0}}, 90, 0, true},
        {"camera turn right", 1, -1, 0.3f, 3, 0, {{0, 0, -100}, {0, 0.90000004f, 0}}, 90, 0, true},
        {"camera turn up", 1, -1, 2, 0, 4, {{0, 0, -100}, {8, 0, 0}}, 90, 0, true},
        {"camera both", 1, -1, 1, -2, 3, {{0, 0, -100}, {3, -2, 0}}, 90, 0, true},
        {"orbit right lowers the azimuth", 1, -2, 1, 90, 0, {{100, 0, 0}, {0, 90, 0}}, 0, 0, true},
        {"orbit up raises the elevation",
         1,
         -2,
         1,
         0,
         30,
         {{-0.0000038f, 50, -86.60254f}, {-30, 0, 0}},
         90,
         30,
         true},
        {"an empty object slot", 1, 5, 1, 3, 3, {{0, 0, -100}, {0, 0, 0}}, 90, 0, true},
        {"focus beyond the table", 1, 199, 1, 3, 3, {{0, 0, -100}, {0, 0, 0}}, 90, 0, true},
        {"focus far beyond", 1, 100000, 1, 3, 3, {{0, 0, -100}, {0, 0, 0}}, 90, 0, true},
        {"focus -3", 1, -3, 1, 3, 3, {{0, 0, -100}, {0, 0, 0}}, 90, 0, true},
    };
    for (const Case& c : cases) {
        engine->cameraPosition = {0, 0, -100};
        engine->cameraRotation = {0, 0, 0};
        engine->spinAzimuth = 90;
        engine->spinElevation = 0;
        engine->mouseControl = c.mouseControl;
        engine->focus = c.focus;
        engine->turnSpeed = c.turnSpeed;
        engine->mousePrevX = 10;
        engine->mousePrevY = 20;
        engine->mouseX = int16_t(10 + c.dx);
        engine->mouseY = int16_t(20 + c.dy);
        EXPECT_EQ(engine->MouseDragged(), 1) << c.what;
        ExpectPose(*engine, c.pose, c.what, 0.0001f);
        EXPECT_EQ(engine->spinAzimuth, c.azimuth) << c.what;
        EXPECT_EQ(engine->spinElevation, c.elevation) << c.what;
        // The previous point catches up with the current one whenever mouse control is on, even
        // when the focus matched nothing; with mouse control off it stays at (10, 20).
        EXPECT_EQ(engine->mousePrevX, c.prevMoves ? 10 + c.dx : 10) << c.what;
        EXPECT_EQ(engine->mousePrevY, c.prevMoves ? 20 + c.dy : 20) << c.what;
    }
    // The orbit's two steps: horizontal first, then vertical.
    engine->cameraPosition = {0, 0, -100};
    // mouseControl is still 1 from the last table case, and the rotation is not reset because the
    // orbit rewrites it.
    engine->spinAzimuth = 90;
    engine->spinElevation = 0;
    engine->focus = -2;
    engine->turnSpeed = 1;
    engine->mousePrevX = engine->mousePrevY = 0;
    engine->mouseX = 90;
    engine->mouseY = 30;
    engine->MouseDragged();
    EXPECT_EQ(engine->spinAzimuth, 0);
    EXPECT_EQ(engine->spinElevation, 30);
    // With azimuth 0 the horizontal distance falls on x: 100·cos 30° = 86.60254 on x and 100·sin
    // 30° = 50 on y, with rotation y 90 - 0 = 90.
    ExpectPose(*engine, {{86.60254f, 50, 0}, {-30, 90, 0}}, "orbit right and up", 0.0001f);
}

TEST_F(GlEngineTest, DragTurnsTheFocusedObjectAndKeepsItsZ) {
    // The table starts empty, so the first object takes slot 0, which then serves as the focus.
    int slot = engine->objects.Create([&] { return new cObject(engine); });
    ASSERT_EQ(slot, 0);
    cObject* o = engine->objects.Get(slot);
    o->SetPlacement(1, 2, 3, 10, 20, 30);
    const Vec3 position = o->position, rotation = o->rotation;
    ASSERT_EQ(position.z, -3.0f) << "z is stored negated";
    engine->mouseControl = 1;
    engine->focus = slot;
    // With dx 4 and dy 6 this speed gives a turn of 2 about y and 3 about x; the x turn is
    // subtracted for an object, where the camera's is added in the DragTable case "camera turn
    // up".
    engine->turnSpeed = 0.5f;
    engine->mousePrevX = 0;
    engine->mousePrevY = 0;
    engine->mouseX = 4;
    engine->mouseY = 6;
    const Pose camera = PoseOf(*engine);
    engine->MouseDragged();
    EXPECT_EQ(o->position.x, position.x);
    EXPECT_EQ(o->position.y, position.y);
    EXPECT_EQ(o->position.z, position.z);
    EXPECT_EQ(o->rotation.x, rotation.x - 3.0f);  // dragging up lowers the x angle
    EXPECT_EQ(o->rotation.y, rotation.y + 2.0f);
    EXPECT_EQ(o->rotation.z, rotation.z);
    ExpectPose(*engine, camera, "the camera stays");
    EXPECT_EQ(engine->mousePrevX, 4);
    EXPECT_EQ(engine->mousePrevY, 6);
}

TEST_F(GlEngineTest, CameraChangesMarkEveryObjectDirty) {
    // Three objects are made and the middle one deleted, so marking the objects dirty has to get
    // past an empty slot.
    for (int i = 0; i < 3; ++i) engine->objects.Create([&] { return new cObject(engine); });
    engine->objects.Delete(1);
    engine->InitGL();
    struct Case {
        const char* what;
        void (*apply)(cEngine& e);
    };
    const Case cases[] = {
        {"position", [](cEngine& e) { e.SetCameraPosition(1, 2, 3); }},
        {"rotation", [](cEngine& e) { e.SetCameraRotation(1, 2, 3); }},
        {"setspin", [](cEngine& e) { e.SetSpin(10, 10); }},
        {"spincam", [](cEngine& e) { e.SpinCamera(10, 10); }},
        {"wheel", [](cEngine& e) { e.ScrollWheel(1); }},
        {"camera", [](cEngine& e) { e.SetCamera(1, 100, 50); }},
        {"fov", [](cEngine& e) { e.SetFov(40); }},
        {"clip", [](cEngine& e) { e.SetClip(2, 200); }},
        {"fogrange", [](cEngine& e) { e.SetFogRange(1, 2); }},
        {"size", [](cEngine& e) { e.Resize(640, 480, 0); }},
        {"drag",
         [](cEngine& e) {
             e.mouseControl = 1;
             e.focus = -1;
             // A one-pixel move with focus -1, which the DragTable cases show turns the camera.
             e.mouseX = short(e.mousePrevX + 1);
             e.MouseDragged();
         }},
    };
    for (const Case& c : cases) {
        // Only the live slots 0 and 2 are cleared before each change, and both must read 1
        // afterwards.
        for (int i : {0, 2}) engine->objects.Get(i)->dirty = 0;
        c.apply(*engine);
        EXPECT_EQ(engine->objects.Get(0)->dirty, 1) << c.what;
        EXPECT_EQ(engine->objects.Get(2)->dirty, 1) << c.what;
    }
}

TEST_F(GlEngineTest, StartStopAndAlphaRef) {
    // Start and Stop only flip running; SetAlphaRef keeps the exact float given.
    engine->Start();
    EXPECT_EQ(engine->running, 1);
    engine->Stop();
    EXPECT_EQ(engine->running, 0);
    engine->SetAlphaRef(0.25f);
    EXPECT_EQ(engine->alphaRef, 0.25f);
}
