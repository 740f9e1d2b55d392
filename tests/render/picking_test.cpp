// Picking, point visibility and the collision tests: the centre pick from
// the kept frame, depth probes of points, the colour pick with lit objects,
// and tables of the segment, polygon, box and slide rules.
#include <epoxy/gl.h>

#include <cmath>

#include "render/mesh_builder.h"
#include "render/render_fixture.h"
#include "scene/picking.h"
#include "support/headless.h"

namespace rendertest {
namespace {

class PickingTest : public RenderTest {
protected:
    // A cube of half size h at script position (x, y, z).
    int AddCube(float h, float x, float y, float z) {
        const int s = AddObject([&](cObject& o) { BuildCube(o, h); });
        Object(s)->SetPosition(x, y, z);
        return s;
    }
    // A frame drawn while a "selection" request waits: it keeps its pick state.
    void RequestedFrame() {
        engine->RequestPick();
        Frame();
    }
};

// Counts glReadPixels calls made through the GL dispatch while it lives.
class ReadBackCounter {
public:
    ReadBackCounter() {
        GLfloat resolve = 0;  // the first call resolves the entry point in place
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &resolve);
        real = epoxy_glReadPixels;
        count = 0;
        epoxy_glReadPixels = Counting;
    }
    ~ReadBackCounter() { epoxy_glReadPixels = real; }
    static int count;

private:
    static PFNGLREADPIXELSPROC real;
    static void APIENTRY Counting(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                                  void* pixels) {
        count++;
        real(x, y, w, h, format, type, pixels);
    }
};
int ReadBackCounter::count = 0;
PFNGLREADPIXELSPROC ReadBackCounter::real = nullptr;

TEST_F(PickingTest, CentrePickAnswersTheFirstActiveVisibleObjectThere) {
    EXPECT_EQ(engine->PickObject(), -1);  // no frame drawn yet
    const int cube = AddCube(1, 0, 0, 10);
    RequestedFrame();
    EXPECT_EQ(engine->PickObject(), cube);

    Object(cube)->SetPosition(5, 0, 10);
    RequestedFrame();
    EXPECT_EQ(engine->PickObject(), -1);

    Object(cube)->SetPosition(0, 0, 10);
    RequestedFrame();
    Object(cube)->SetActive(0);
    EXPECT_EQ(engine->PickObject(), -1);  // inactive: never picked, even over its old depth
    Object(cube)->SetActive(1);
    Object(cube)->visible = 0;  // culled
    EXPECT_EQ(engine->PickObject(), -1);
}

TEST_F(PickingTest, LowerSlotWinsEvenWhenFarther) {
    // Slot 0's box (grown by 1) holds the near cube's front face at z -9.
    const int far = AddCube(3, 0, 0, 12.5f);
    const int nearer = AddCube(1, 0, 0, 10);
    RequestedFrame();
    EXPECT_EQ(engine->PickObject(), far);
    engine->DeleteObject(far);
    RequestedFrame();
    EXPECT_EQ(engine->PickObject(), nearer);
}

// The read-back waits for the frame's drawing: frames without a request make
// none; a request waits for the next drawn frame, which reads back once, and is
// then answered from it. A stopped engine draws no frame and answers at once.
TEST_F(PickingTest, OnlyTheFrameAfterASelectionRequestReadsBack) {
    const int cube = AddCube(1, 0, 0, 10);
    auto draw = [&] {  // RenderFrame alone: the fixture's Frame reads the colours back
        engine->lastFrameTime = 0;
        engine->RenderFrame();
    };
    ReadBackCounter reads;
    for (int i = 0; i < 3; i++) draw();
    EXPECT_EQ(reads.count, 0);
    EXPECT_EQ(engine->PickObject(), -1) << "nothing kept";

    engine->commandWaits = 0;
    EXPECT_EQ(engine->AnswerSelection(), -1);
    EXPECT_EQ(engine->commandWaits, 1) << "the command waits for a frame";
    EXPECT_EQ(reads.count, 0);
    draw();
    EXPECT_EQ(reads.count, 1);
    draw();
    EXPECT_EQ(reads.count, 1) << "one read-back per request";
    engine->commandWaits = 0;
    EXPECT_EQ(engine->AnswerSelection(), cube);
    EXPECT_EQ(engine->commandWaits, 0);
    for (int i = 0; i < 3; i++) draw();
    EXPECT_EQ(reads.count, 1);

    // Stopped, the last drawn frame answers: its depth is read at the first
    // request, once.
    engine->Stop();
    Object(cube)->SetPosition(5, 0, 10);
    EXPECT_EQ(engine->AnswerSelection(), -1) << "the last drawn frame, under the moved box";
    Object(cube)->SetPosition(0, 0, 10);
    EXPECT_EQ(engine->AnswerSelection(), cube);
    EXPECT_EQ(engine->commandWaits, 0);
    EXPECT_EQ(reads.count, 2);
    engine->Start();
}

TEST_F(PickingTest, PickUsesTheFrameKeptBeforeTheSwap) {
    const int cube = AddCube(1, 0, 0, 10);
    RequestedFrame();
    // After the swap a window's back buffer is undefined, and commands of the
    // next drain ("camera", a camera move) change projection and position.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    engine->SetCamera(100, 200, 20);
    engine->SetCameraPosition(30, 0, 0);
    EXPECT_EQ(engine->PickObject(), cube);
}

// The bundle's script run to its end, headless at 32 x 32, without a console
// line: the frame it left.
Frame RunToTheEnd(const TestBundle& b) {
    const std::string grab = b.root.path + "/grab.png";
    // No pass count: while the engine is stopped passes draw nothing and come thousands a
    // millisecond, so any count may end the run before a slow script task posts its next command.
    ProcessResult r = RunExecutable({"--headless", "--size", "32x32", "--until-done", "--grab", grab, b.bundlePath});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    EXPECT_TRUE(ReadImageFile(grab, &f));
    return f;
}

TEST(PickingScript, SelectionAnswersTheCubeAfterACameraCommandOfTheSameDrain) {
    TestBundle b;
    b.Write("cube.obj",
            "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
            "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\n"
            "f 2 3 7\nf 2 7 6\n");
    // The answer comes back as the clear colour: green when it is the cube's slot.
    // The new near and far planes would put the centre's old depth at z -25,
    // behind the cube; a frame drawn in between still shows the cube there.
    b.Write("script.txt",
            "c = load(\"cube\"); object c position(0, 0, 10); object c active(1);\n"
            "while (status selection(0) != c) sleep 10;\n"
            "scene camera(5, 50, 60); s = status selection(0); scene camera(1, 8000, 60);\n"
            "sleep 50; scene color(s == -1, s == c, 0);\n");
    EXPECT_TRUE(PixelNear(RunToTheEnd(b), 1, 1, {0, 255, 0, 255}));
}

// A stopped engine draws no frame to wait for: the request is answered at
// once (no frame kept yet: -1) and the script goes on.
TEST(PickingScript, SelectionOfAStoppedEngineIsAnsweredAtOnce) {
    TestBundle b;
    b.Write("script.txt",
            "scene stop; s = status selection(0); scene start;\n"
            "scene color(s == -1, s != -1, 0);\n");
    EXPECT_TRUE(PixelNear(RunToTheEnd(b), 1, 1, {255, 0, 0, 255}));
}

// A request of a stopped engine answers what the last drawn frame shows at
// the centre, also when frames without a request were drawn after the frame
// kept for the request before. Quads a (left), b (centre, near) and c (centre,
// far); frames pass by requests.
TEST(PickingScript, SelectionOfAStoppedEngineAnswersTheLastDrawnFrame) {
    const std::string quads =
        "a = load(\"quad\"); object a position(-3, 0, 8); object a active(1);\n"
        "b = load(\"quad\"); object b position(0, 0, 8); object b active(1);\n"
        "c = load(\"quad\"); object c position(0, 0, 20); object c active(1);\n";
    const std::string frames = "for (k = 0; k < 5; k++) s = status keystate(0);\n";
    struct Case {
        const char* what;
        std::string script;  // sets ok (an assignment binds before a comparison)
    } cases[] = {
        {"b hidden after the pick that kept its frame: c is drawn there",
         quads + frames + "p1 = status selection(0);\nobject b active(0);\n" + frames +
             "scene stop; p3 = status selection(0); scene start;\nok = (p1 == b && p3 == c);\n"},
        {"one quad, no pick before",
         "q = load(\"quad\"); object q position(0, 0, 8); object q active(1);\n" + frames +
             "scene stop; p = status selection(0); scene start;\nok = (p == q);\n"},
        {"a second request while stopped",
         quads + frames +
             "scene stop; p1 = status selection(0); p2 = status selection(0); scene start;\n"
             "ok = (p1 == b && p2 == b);\n"},
    };
    for (const Case& c : cases) {
        TestBundle b;
        b.Write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n");
        b.Write("script.txt", c.script + "scene color(!ok, ok, 0);\n");
        EXPECT_TRUE(PixelNear(RunToTheEnd(b), 1, 1, {0, 255, 0, 255})) << c.what;
    }
}

TEST_F(PickingTest, PointVisibleAgainstTheDepthBuffer) {
    const int quad = AddObject([](cObject& o) { BuildQuad(o, 50); });
    Object(quad)->SetPosition(0, 0, 10);  // fills the view at z -10
    Frame();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(engine->cameraMatrix);
    EXPECT_EQ(engine->PointVisible({0, 0, -5}), 1);   // before the quad
    EXPECT_EQ(engine->PointVisible({0, 0, -20}), 0);  // behind it
    EXPECT_EQ(engine->PointVisible({1, 1, -9.9f}), 1);
    EXPECT_EQ(engine->PointVisible({0, 0, 5}), 0);     // behind the eye
    EXPECT_EQ(engine->PointVisible({0, 0, 0}), 0);     // on the eye's plane
    EXPECT_EQ(engine->PointVisible({20, 0, -5}), 0);   // off the viewport, right
    EXPECT_EQ(engine->PointVisible({0, -20, -5}), 0);  // below

    // Exactly at the stored depth: a parallel view maps z -1 to depth 1 and z 0 to 0.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(engine->PointVisible({0, 0, -1}), 1);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    EXPECT_EQ(engine->PointVisible({0, 0, 0}), 1);
    EXPECT_EQ(engine->PointVisible({0, 0, -0.5f}), 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The colour pick finds a two-sided group's faces from behind, where the
// scene shows them; a one-sided group's back stays culled.
TEST_F(PickingTest, ColourPickFindsTheBackOfATwoSidedGroup) {
    const int quad = AddObject([](cObject& o) { BuildQuad(o, 1); });
    cObject* o = Object(quad);
    o->SetPosition(0, 0, 8);
    o->SetRotation(0, 180, 0);  // its back towards the camera
    o->SetIdColor(90, 1, 2);
    float x, y;
    ASSERT_TRUE(Project({0, 0, -8}, &x, &y));
    for (const bool twoSided : {true, false}) {
        SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
        o->meshes[0].groups[0].twoSided = twoSided;
        o->dirty = 1;
        Frame();
        EXPECT_EQ(engine->PickByColor(int(x), int(y)), twoSided ? quad : -1);
    }
}

TEST_F(PickingTest, ColourPickDrawsLitObjectsInTheirExactIdColours) {
    AddLight(0, 0, 0);
    const int left = AddCube(1, -2, 0, 8);
    const int right = AddCube(1, 2, 0, 8);
    for (int s : {left, right}) {
        Object(s)->SetLighted(1);
        Object(s)->SetDiffuse(0.3f, 0.6f, 0.9f);
    }
    Frame();
    float lx, ly, rx, ry;
    ASSERT_TRUE(Project({-2, 0, -7}, &lx, &ly));
    ASSERT_TRUE(Project({2, 0, -7}, &rx, &ry));
    // Every id colour red byte 0: nothing drawn, nothing matches.
    EXPECT_EQ(engine->PickByColor(int(lx), int(ly)), -1);

    Object(left)->SetIdColor(77, 1, 2);
    Object(right)->SetIdColor(201, 3, 4);
    EXPECT_EQ(engine->PickByColor(int(lx), int(ly)), left);
    EXPECT_EQ(engine->selection, left);
    EXPECT_EQ(engine->PickByColor(int(rx), int(ry)), right);
    EXPECT_EQ(engine->PickByColor(48, 90), -1);  // above both
    // Green and blue are not compared: the highest slot with that red wins.
    Object(left)->SetIdColor(201, 9, 9);
    EXPECT_EQ(engine->PickByColor(int(lx), int(ly)), right);

    // The id pass itself, with lighting and fog left on by the scene.
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(engine->cameraMatrix);
    glDisable(GL_FOG);
    Object(left)->SetIdColor(77, 150, 250);
    EXPECT_EQ(Object(left)->DrawIdColor(), 1);
    uint8_t px[4] = {};
    glReadPixels(int(lx), int(ly), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 77);
    EXPECT_EQ(px[1], 150);
    EXPECT_EQ(px[2], 250);
    Object(left)->SetActive(0);
    EXPECT_EQ(Object(left)->DrawIdColor(), 0);
}

TEST_F(PickingTest, OverlayObjectsDrawOverTheSceneAndArePickedFirst) {
    const int front = AddCube(1, 0, 0, 5);
    const int back = AddCube(1, 0, 0, 10);  // hidden behind the front cube
    Object(front)->SetDiffuse(1, 0, 0);
    Object(back)->SetDiffuse(0, 1, 0);
    Object(front)->SetIdColor(77, 0, 0);
    Object(back)->SetIdColor(201, 0, 0);
    const int c = kSize / 2;
    Frame();
    Rgb p = Pixel(c, c);
    EXPECT_GT(p.r, 0.9f);
    EXPECT_LT(p.g, 0.1f);
    EXPECT_EQ(engine->PickByColor(c, c), front);

    // The last slot becomes the overlay: drawn over the front cube, and picked there.
    EXPECT_EQ(engine->SetOverlayCount(1), 1);
    Frame();
    p = Pixel(c, c);
    EXPECT_LT(p.r, 0.1f);
    EXPECT_GT(p.g, 0.9f);
    float ex, ey;  // a point of the front cube outside the smaller, farther one
    ASSERT_TRUE(Project({0.9f, 0, -4}, &ex, &ey));
    p = Pixel(int(ex), c);
    EXPECT_GT(p.r, 0.9f) << "the scene pass still draws the front cube";
    EXPECT_EQ(engine->PickByColor(c, c), back);
    EXPECT_EQ(engine->PickByColor(int(ex), c), front);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // Inactive, the overlay object leaves the front cube in view.
    Object(back)->SetActive(0);
    Frame();
    EXPECT_GT(Pixel(c, c).r, 0.9f);

    EXPECT_EQ(engine->SetOverlayCount(500), 1);
    EXPECT_EQ(engine->overlayCount, 199);
    engine->SetOverlayCount(-3);
    EXPECT_EQ(engine->overlayCount, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---- geometric tables ----

const Vec3 kSquare[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};

TEST(PickingGeometry, PointInPolygon) {
    struct Case {
        Vec3 p;
        int inside;
    } cases[] = {
        {{0, 0, 0}, 1},    {{0.9f, -0.5f, 0}, 1}, {{2, 0, 0}, 0},
        {{0, 1.5f, 0}, 0}, {{-1, -1, 0}, 1},      {{1, 1, 0}, 1},  // corners
        {{1, 0, 0}, 1},                                            // on an edge: two half turns
        {{0, 0, 3}, 0},                                            // off the plane above the centre
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(kSquare, 4, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    const Vec3 tri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    EXPECT_EQ(PointInPolygon(tri, 3, {1, 1, 0}), 1);
    EXPECT_EQ(PointInPolygon(tri, 3, {3, 3, 0}), 0);
}

TEST(PickingGeometry, SegmentsAgainstPlanesAndPolygons) {
    Vec3 n;
    float d;
    // Plane z = 2 through three points; the normal is (p2 - p0) x (p1 - p0).
    const Vec3 a = {0, 0, 2}, b = {1, 0, 2}, c = {0, 1, 2};
    EXPECT_EQ(SegmentCrossesPlane(a, b, c, {0, 0, 0}, {0, 0, 5}, &n, &d), 1);
    EXPECT_NEAR(n.z, -1, 1e-6);
    EXPECT_NEAR(d, 2, 1e-6);
    EXPECT_EQ(SegmentCrossesPlane(a, b, c, {0, 0, 0}, {0, 0, 2}, &n, &d), 0);  // touching
    EXPECT_EQ(SegmentCrossesPlane(a, b, c, {0, 0, 3}, {5, 5, 4}, &n, &d), 0);  // one side

    Vec3 p;
    IntersectLinePlane(&p, {3, 4, 0}, {3, 4, 10}, {0, 0, -1}, 2);
    EXPECT_NEAR(p.x, 3, 1e-6);
    EXPECT_NEAR(p.y, 4, 1e-6);
    EXPECT_NEAR(p.z, 2, 1e-5);
    IntersectLinePlane(&p, {3, 4, 0}, {5, 4, 0}, {0, 0, -1}, 2);  // parallel: the start
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.z, 0);

    EXPECT_EQ(SegmentHitsPolygon(kSquare, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 4), 1);
    EXPECT_EQ(SegmentHitsPolygon(kSquare, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 0}, 4), 0);  // ends on it
    EXPECT_EQ(SegmentHitsPolygon(kSquare, {3, 0, -1}, {3, 0, 1}, 4), 0);              // beside it
    EXPECT_EQ(SegmentHitsPolygon(kSquare, {-3, 0, -1}, {3, 0, 1}, 4), 1);             // slanted through
}

// Corners of the box [-1, 1]^3 moved by c, in bounding-box order.
void BoxAt(const Vec3& c, Vec3 out[8]) {
    const Vec3 k[8] = {{-1, 1, 1},  {1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                       {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
    for (int i = 0; i < 8; i++) out[i] = {k[i].x + c.x, k[i].y + c.y, k[i].z + c.z};
}

TEST(PickingGeometry, ASegmentThroughEachBoxFaceHitsIt) {
    Vec3 box[8];
    BoxAt({0, 0, 0}, box);
    // From outside through one face to the centre.
    const Vec3 starts[6] = {{0, 0, 5}, {0, 5, 0}, {5, 0, 0}, {0, 0, -5}, {0, -5, 0}, {-5, 0, 0}};
    for (const Vec3& s : starts) {
        EXPECT_EQ(SegmentMissesBox(box, s, {0.1f, 0.2f, 0.3f}), 0) << s.x << " " << s.y << " " << s.z;
        EXPECT_EQ(SegmentMissesBox(box, s, {s.x * 0.5f, s.y * 0.5f, s.z * 0.5f}), 1);  // stops short
    }
    EXPECT_EQ(SegmentMissesBox(box, {3, 3, -5}, {3, 3, 5}), 1);  // passes beside
    const BoxExtent e = ExtentOfCorners(box);
    EXPECT_EQ(e.min[0], -1);
    EXPECT_EQ(e.max[2], 1);
    Vec3 huge[8];
    BoxAt({1e6f, 0, 0}, huge);
    EXPECT_EQ(ExtentOfCorners(huge).min[0], 65535.0f);  // clipped to the starting bounds
}

// A world-box-only object (no drawing) in the engine's table.
class CollisionTest : public RenderTest {
protected:
    int AddBox(const Vec3& centre) {
        return AddObject([&](cObject& o) {
            o.meshCount = 1;
            o.meshes = new cMesh[1];
            BoxAt(centre, o.worldBox);
            BoxAt(centre, o.meshes[0].worldBox);
            o.meshes[0].visible = 1;
            o.visible = 1;
        });
    }
};

TEST_F(CollisionTest, PathClearTestsEveryFaceOfEveryVisibleBox) {
    // Boxes around the eye (at the origin) on each axis; the segment to a
    // box's centre enters through the face nearest the eye.
    const Vec3 centres[6] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, -10, 0}, {0, 0, 10}, {0, 0, -10}};
    for (const Vec3& c : centres) {
        const int s = AddBox(c);
        EXPECT_EQ(engine->PathClear(-1, -1, c), 0) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(engine->PathClearOfMeshes(c), 0);
        EXPECT_EQ(engine->PathClear(-1, -1, {c.x / 2, c.y / 2, c.z / 2}), 1);
        // Skipping the object's own box and its mesh index clears the path.
        EXPECT_EQ(engine->PathClear(s, 0, c), 1);
        Object(s)->visible = 0;
        EXPECT_EQ(engine->PathClear(-1, -1, c), 1);
        engine->DeleteObject(s);
    }
}

TEST_F(CollisionTest, SlideFollowsTheAxisRules) {
    AddBox({0, 0, 0});
    struct Case {
        Vec3 position, next;
        int answer;
        Vec3 result;
    } cases[] = {
        {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, {0.5f, 0.5f, 0.5f}},  // all inside: moves
        {{0, 0, 0}, {5, 0, 0}, 1, {5, 0, 0}},                    // x taken, then x leaves: stop
        {{0, 0, 0}, {0, 5, 0}, 1, {0, 5, 0}},                    // y taken (z inside), y leaves
        {{0, 0, 0}, {5, 5, 0}, 1, {0, 0, 0}},                    // y outside: no x; x leaves
        {{0, 0, 0}, {0, 0, 5}, 1, {0, 0, 5}},                    // only z is taken
        {{0, 0, 0}, {0, 5, 5}, 1, {0, 0, 0}},                    // z outside: no x, no y; y leaves
        {{1.9f, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}},                 // within the grown box
        {{2.5f, 0, 0}, {0, 0, 0}, 0, {2.5f, 0, 0}},              // not held: unchanged
    };
    for (const Case& c : cases) {
        Vec3 p = c.position;
        EXPECT_EQ(engine->SlideCollision(-1, &p, c.next), c.answer) << c.next.x << c.next.y << c.next.z;
        EXPECT_FLOAT_EQ(p.x, c.result.x);
        EXPECT_FLOAT_EQ(p.y, c.result.y);
        EXPECT_FLOAT_EQ(p.z, c.result.z);
    }
    Vec3 p = {0, 0, 0};
    EXPECT_EQ(engine->SlideCollision(0, &p, {5, 5, 5}), 0);  // the skipped object
}

}  // namespace
}  // namespace rendertest
