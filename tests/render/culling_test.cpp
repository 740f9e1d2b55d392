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

class LinesModeTest : public CullingTest {
protected:
    // A local point of an object through its matrix, in the window; false behind the eye.
    bool ProjectLocal(const cObject& o, const Vec3& p, float* wx, float* wy) const {
        const float* m = o.matrix;
        const Vec3 w = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
        return Project(w, wx, wy);
    }
    // Some pixel within one of the window point is drawn.
    bool DrawnNear(float wx, float wy) const {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int x = int(std::floor(wx)) + dx, y = int(std::floor(wy)) + dy;
                if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
                const Rgb c = Pixel(x, y);
                if (c.r + c.g + c.b > 0.3f) return true;
            }
        return false;
    }
    // The point a share `s` of the way from local point a to b.
    bool DrawnAlong(const cObject& o, const Vec3& a, const Vec3& b, float s) const {
        const Vec3 p = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
        float wx, wy;
        return ProjectLocal(o, p, &wx, &wy) && DrawnNear(wx, wy);
    }
    // Both thirds of every edge of each triangle of the object that faces the eye.
    void ExpectOutlines(const cObject& o, const char* what) {
        const cMesh& mesh = o.meshes[0];
        const cFaceGroup& g = mesh.groups[0];
        int faced = 0;
        for (int t = 0; t < g.faceCount; t++) {
            const uint16_t* tri = g.indices + 3 * t;
            float x[3], y[3];
            for (int c = 0; c < 3; c++)
                ASSERT_TRUE(ProjectLocal(o, mesh.positions[tri[c]], &x[c], &y[c]));
            // Counter-clockwise in the window, and not edge-on.
            const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            if (area < 40) continue;
            faced++;
            for (int c = 0; c < 3; c++) {
                const Vec3& a = mesh.positions[tri[c]];
                const Vec3& b = mesh.positions[tri[(c + 1) % 3]];
                for (float s : {1 / 3.0f, 2 / 3.0f})
                    EXPECT_TRUE(DrawnAlong(o, a, b, s)) << what << ": triangle " << t << " edge " << c << " at " << s;
            }
            // Inside the triangle nothing is drawn.
            const Vec3& a = mesh.positions[tri[0]];
            const Vec3& b = mesh.positions[tri[1]];
            const Vec3& d = mesh.positions[tri[2]];
            const Vec3 centre = {(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
            float wx, wy;
            ASSERT_TRUE(ProjectLocal(o, centre, &wx, &wy));
            const Rgb c = Pixel(int(wx), int(wy));
            EXPECT_LT(c.r + c.g + c.b, 0.3f) << what << ": triangle " << t << " filled";
        }
        EXPECT_GT(faced, 0) << what;
    }
};

// A square facing the eye shows its four sides and its diagonal; a turned
// cube the sides and diagonals of the faces towards the eye, and nothing of
// the faces turned away; with culling off the faces behind show through.
TEST_F(LinesModeTest, EveryEdgeOfEveryTriangleDrawn) {
    const int square = AddObject([](cObject& o) { BuildQuad(o, 1.5f); });
    cObject* q = Object(square);
    q->SetPosition(0, 0, 6);
    q->SetDrawMode(0);  // "drawmode(0)"
    Frame();
    EXPECT_EQ(drawn, 2);
    ExpectOutlines(*q, "square");
    q->active = 0;

    const int box = AddObject([](cObject& o) { BuildCube(o, 1); });
    cObject* c = Object(box);
    c->SetPosition(0, 0, 7);
    c->SetRotation(25, 35, 0);
    engine->SetDrawMode(0);  // "scene draw(0)"
    Frame();
    EXPECT_EQ(drawn, 6);  // three faces towards the eye
    ExpectOutlines(*c, "cube");
    const int lines = LitPixels();

    c->SetCull(0);  // every face, the far ones too
    c->dirty = 1;
    Frame();
    EXPECT_EQ(drawn, 12);
    EXPECT_GT(LitPixels(), lines);

    engine->SetDrawMode(1);
    Frame();
    EXPECT_GT(LitPixels(), 3 * lines);  // filled again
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
