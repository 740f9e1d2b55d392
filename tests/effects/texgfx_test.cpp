// Texture effects: the flipbook, the scroll and the target table with the
// clock driven by the test; the render-to-texture and cube-map passes
// headless, read back from their textures; damaged indices and values.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/texgfx.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "tests/effects/texfx_support.h"

namespace {

using texfx::Opaque;
using texfx::Rgb;

int64_t gNow = 0;
int64_t TestClock() { return gNow; }

// A headless engine whose clock is gNow, with helpers to place built objects.
struct TexScene {
    TestBundle bundle;
    HeadlessEngine h;
    cEngine* e;

    explicit TexScene(int w = 96, int hgt = 96) : h(bundle, w, hgt), e(h.engine) {
        gNow = 0;
        e->clockFn = TestClock;
        e->SetClearColor(0, 0, 0, 1);
        e->ApplyFog();
    }
    // An unlit object of one colour at world position p, built by build(o).
    template <class Build>
    cObject* Add(Build build, Vec3 p, Rgb colour) {
        int s = e->LoadObject("none");  // no file: an empty object in the next slot
        cObject* o = e->objects.Get(s);
        build(*o);
        for (int m = 0; m < o->meshCount; m++)
            for (int g = 0; g < o->meshes[m].groupCount; g++) {
                float* d = o->meshes[m].groups[g].diffuse;
                d[0] = colour[0] / 255.0f;
                d[1] = colour[1] / 255.0f;
                d[2] = colour[2] / 255.0f;
                d[3] = 1;
            }
        o->position = p;
        o->UpdateMatrix();
        o->ComputeBounds();
        o->active = 1;
        o->dirty = 1;
        return o;
    }
    int Slot(const cObject* o) const {
        for (int i = 0; i < e->objectCount; i++)
            if (e->objects.Get(i) == o) return i;
        return -1;
    }
    // A new effect on object slot `object`, the clock at gNow.
    cTexgfx* Effect(int object) {
        e->now = gNow;
        return e->texgfxs.Get(e->NewTexgfx(object));
    }
    // A solid RGB texture of w x h in a new slot.
    int Texture(int w, int hgt, Rgb c) {
        std::vector<uint8_t> px(size_t(w) * hgt * 3);
        for (size_t i = 0; i < px.size(); i += 3) px[i] = c[0], px[i + 1] = c[1], px[i + 2] = c[2];
        return e->CreateTexture(px.data(), w, hgt, GL_CLAMP, 3);
    }
    // n frames, the clock advancing by step ms before each.
    void Frames(int n, int step = 20) {
        for (int i = 0; i < n; i++) {
            gNow += step;
            h.Frames(1);
        }
    }
    // Update alone at time t.
    void UpdateAt(cTexgfx* t, int64_t when) {
        e->now = when;
        t->Update();
    }
};

// ---- flipbook, scroll and targets -------------------------------------------

TEST(TexgfxTest, EachTargetWritesItsField) {
    TexScene s;
    cObject* o = s.Add([](cObject& x) { rendertest::BuildQuad(x, 1); }, {0, 0, -10}, {255, 255, 255});
    const struct {
        int target;
        int16_t cFaceGroup::*field;
        int16_t cFaceGroup::*also;
    } cases[] = {
        {0, &cFaceGroup::baseTexture, nullptr},    {1, &cFaceGroup::envMap, nullptr},
        {2, &cFaceGroup::lightmap, nullptr},       {3, &cFaceGroup::bumpTexture, &cFaceGroup::bumpInverse},
        {4, &cFaceGroup::normalMap, nullptr},      {999, &cFaceGroup::baseTexture, nullptr},
        {1005, &cFaceGroup::baseTexture, nullptr}, {5, &cFaceGroup::baseTexture, nullptr},
        {-3, &cFaceGroup::baseTexture, nullptr},
    };
    for (const auto& c : cases) {
        cFaceGroup& g = o->meshes[0].groups[0];
        g.baseTexture = g.envMap = g.lightmap = g.bumpTexture = g.bumpInverse = g.normalMap = 0;
        cTexgfx* t = s.Effect(s.Slot(o));
        ASSERT_NE(t, nullptr);
        t->SetTarget(c.target);
        EXPECT_EQ(t->target, c.target);
        t->AddTexture(7);
        t->active = 1;
        s.UpdateAt(t, s.e->now + 11);
        EXPECT_EQ(g.*c.field, 7) << c.target;
        if (c.also) {
            EXPECT_EQ(g.*c.also, 7) << c.target;
        }
        int written = (g.baseTexture == 7) + (g.envMap == 7) + (g.lightmap == 7) + (g.bumpTexture == 7) +
                      (g.bumpInverse == 7) + (g.normalMap == 7);
        EXPECT_EQ(written, c.also ? 2 : 1) << c.target;
        s.e->DeleteTexgfx(0);
    }
}

TEST(TexgfxTest, ChangeWithoutTexturesWritesSlotZeroAndStaysInRange) {
    TexScene s;
    cObject* o = s.Add([](cObject& x) { rendertest::BuildQuad(x, 1); }, {0, 0, -10}, {255, 255, 255});
    cFaceGroup& g = o->meshes[0].groups[0];
    g.baseTexture = 9;
    cTexgfx* t = s.Effect(s.Slot(o));
    t->SetChange(10);
    t->active = 1;
    for (int step = 1; step <= 6; step++) {
        s.UpdateAt(t, 11 * step);
        EXPECT_EQ(g.baseTexture, 0);
        EXPECT_EQ(t->frame, 0);
        g.baseTexture = 9;
    }
}

TEST(TexgfxTest, TwoSlotsAlternateAndInactiveFreezes) {
    TexScene s;
    cObject* o = s.Add([](cObject& x) { rendertest::BuildQuad(x, 1); }, {0, 0, -10}, {255, 255, 255});
    cFaceGroup& g = o->meshes[0].groups[0];
    cTexgfx* t = s.Effect(s.Slot(o));
    t->AddTexture(3);
    t->AddTexture(4);
    t->SetChange(100);
    t->active = 1;
    // The first change is due 10 ms after creation, then every 100 ms (strictly later).
    const struct {
        int64_t at;
        int16_t want;
    } steps[] = {{10, 0}, {11, 3}, {60, 3}, {111, 3}, {112, 4}, {200, 4}, {213, 3}, {314, 4}};
    for (const auto& st : steps) {
        s.UpdateAt(t, st.at);
        EXPECT_EQ(g.baseTexture, st.want) << st.at;
        EXPECT_TRUE(t->frame >= 0 && t->frame < t->frameCount);
    }
    t->active = 0;
    for (int64_t at = 400; at < 1000; at += 101) s.UpdateAt(t, at);
    EXPECT_EQ(g.baseTexture, 4);
    // An inactive object freezes it as well.
    t->active = 1;
    o->active = 0;
    s.UpdateAt(t, 2000);
    EXPECT_EQ(g.baseTexture, 4);
}

TEST(TexgfxTest, ShiftMovesEveryCoordinateOfTheMeshWithoutWrapping) {
    TexScene s;
    cObject* o = s.Add([](cObject& x) { rendertest::BuildCube(x, 1); }, {0, 0, -10}, {255, 255, 255});
    cMesh& m = o->meshes[0];
    std::vector<TexCoord> before(m.texCoords, m.texCoords + m.texCoordCount);
    cTexgfx* t = s.Effect(s.Slot(o));
    t->SetShift(0.01f, 0, 20);
    t->active = 1;
    int steps = 0;
    for (int64_t at = 1; at <= 2000; at++) {  // every millisecond for two seconds
        const int64_t due = t->nextScroll;
        s.UpdateAt(t, at);
        if (at > due) steps++;
    }
    EXPECT_EQ(steps, 2000 / 21);  // one step 21 ms after the previous one
    for (int i = 0; i < m.texCoordCount; i++) {
        EXPECT_NEAR(m.texCoords[i].u, before[i].u + 0.01f * steps, 1e-4) << i;
        EXPECT_EQ(m.texCoords[i].v, before[i].v);
    }
    float top = 0;
    for (int i = 0; i < m.texCoordCount; i++) top = std::max(top, m.texCoords[i].u);
    EXPECT_NEAR(top, 1.95f, 1e-4);  // never wrapped
}

// Answers a faked extension string for GL_EXTENSIONS.
const GLubyte* FakeGetString(GLenum name) {
    static const char kNoCubeMaps[] =
        "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_dot3";
    if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(kNoCubeMaps);
    return reinterpret_cast<const GLubyte*>("");
}

TEST(TexgfxTest, WithoutCubeMapsEveryTargetIsOne) {
    TexScene s;
    cTexgfx* t = s.Effect(0);
    t->SetTarget(999);
    EXPECT_EQ(t->target, 999);
    PFNGLGETSTRINGPROC real = epoxy_glGetString;
    epoxy_glGetString = FakeGetString;
    int seen[4];
    int i = 0;
    for (int target : {999, 0, 4, 1005}) {
        t->SetTarget(target);
        seen[i++] = t->target;
    }
    epoxy_glGetString = real;
    for (int v : seen) EXPECT_EQ(v, 1);
}

// ---- render-to-texture ---------------------------------------------------------

// A mirror quad ahead of the camera, and a red cube behind the camera that only
// the effect's camera, turned round, can see.
struct MirrorScene : TexScene {
    cObject* mirror;
    cObject* cube;
    int texture;
    cTexgfx* t;

    MirrorScene() {
        texture = Texture(64, 64, {0, 255, 0});
        mirror = Add([](cObject& x) { rendertest::BuildQuad(x, 3); }, {0, 0, -10}, {255, 255, 255});
        mirror->meshes[0].groups[0].baseTexture = int16_t(texture);
        cube = Add([](cObject& x) { rendertest::BuildCube(x, 4); }, {0, 0, 20}, {255, 0, 0});
        t = Effect(Slot(mirror));
        t->SetAngle(0, 180, 0);
        t->active = 1;
    }
    Frame TextureNow() {
        h.MakeCurrent();
        return texfx::ReadTexture(e->textures[texture].glName);
    }
};

// Length of the run of pixels of colour c through the middle row.
int RunWidth(const Frame& f, std::array<uint8_t, 4> c) {
    int n = 0;
    for (int x = 0; x < f.width; x++) n += f.At(x, f.height / 2) == c;
    return n;
}

TEST(TexgfxRenderTest, MirrorShowsWhatItsCameraSees) {
    MirrorScene s;
    s.Frames(3);
    Frame tex = s.TextureNow();
    ASSERT_EQ(tex.width, 64);
    EXPECT_TRUE(PixelNear(tex, 32, 32, {255, 0, 0, 255}));  // the cube, straight behind the camera
    EXPECT_TRUE(PixelNear(tex, 2, 2, {0, 0, 0, 255}));      // the clear colour around it
    // Cube half 4 at 16 in front of the pass camera, with the engine's field of view.
    const float half = 4.0f / 16.0f / std::tan(s.e->fov * float(M_PI) / 360) * 32;
    EXPECT_NEAR(RunWidth(tex, {255, 0, 0, 255}), 2 * half, 2);
    // The user sees the mirror quad with the red cube in its middle.
    Frame shown = s.h.Read();
    EXPECT_TRUE(PixelNear(shown, 48, 48, {255, 0, 0, 255}));
}

TEST(TexgfxRenderTest, ReflectThrottlesAndSetsItsFieldOfViewThenRestoresTheScene) {
    MirrorScene s;
    s.Frames(1);  // the objects' first culling
    GLfloat projection[16], after[16];
    GLint viewport[4], viewportAfter[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float fov = s.e->fov;

    s.t->SetReflect(100, 45);
    s.Frames(1);  // a pass at 45 degrees
    Frame tex = s.TextureNow();
    const float half = 4.0f / 16.0f / std::tan(float(M_PI) / 8) * 32;
    EXPECT_NEAR(RunWidth(tex, {255, 0, 0, 255}), 2 * half, 2);

    s.h.MakeCurrent();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(after[i], projection[i]) << i;
    for (int i = 0; i < 4; i++) EXPECT_EQ(viewportAfter[i], viewport[i]);
    EXPECT_EQ(s.e->fov, fov);
    EXPECT_EQ(s.e->viewWidth, 96);
    EXPECT_EQ(s.e->viewHeight, 96);

    // The cube turns blue: no pass before 100 ms have passed, then one.
    for (int g = 0; g < s.cube->meshes[0].groupCount; g++) {
        float* d = s.cube->meshes[0].groups[g].diffuse;
        d[0] = 0, d[2] = 1;
    }
    s.Frames(4, 20);  // 80 ms
    EXPECT_TRUE(PixelNear(s.TextureNow(), 32, 32, {255, 0, 0, 255}));
    s.Frames(1, 25);  // 105 ms
    EXPECT_TRUE(PixelNear(s.TextureNow(), 32, 32, {0, 0, 255, 255}));
}

TEST(TexgfxRenderTest, TargetAboveAThousandCopiesIntoThatSlotWhileTheFlipbookWritesTheBase) {
    MirrorScene s;
    const int other = s.Texture(32, 32, {0, 0, 255});
    const int flip = s.Texture(8, 8, {255, 255, 0});
    s.t->SetTarget(1000 + other);
    s.t->AddTexture(flip);
    s.Frames(3);
    EXPECT_EQ(s.mirror->meshes[0].groups[0].baseTexture, flip);
    Frame tex = texfx::ReadTexture(s.e->textures[other].glName);
    EXPECT_TRUE(PixelNear(tex, 16, 16, {255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(s.TextureNow(), 32, 32, {0, 255, 0, 255}));  // the base slot keeps its texels
}

TEST(TexgfxRenderTest, LargerTargetIsRecreatedAtTheViewsPowerOfTwo) {
    TexScene s(200, 150);
    const int big = s.Texture(256, 256, {0, 255, 0});
    cObject* mirror = s.Add([](cObject& x) { rendertest::BuildQuad(x, 3); }, {0, 0, -10}, {255, 255, 255});
    mirror->meshes[0].groups[0].baseTexture = int16_t(big);
    s.Add([](cObject& x) { rendertest::BuildCube(x, 4); }, {0, 0, 20}, {255, 0, 0});
    cTexgfx* t = s.Effect(s.Slot(mirror));
    t->SetAngle(0, 180, 0);
    t->active = 1;
    s.Frames(3);
    EXPECT_EQ(s.e->textures[big].width, 128);
    EXPECT_EQ(s.e->textures[big].height, 128);
    Frame tex = texfx::ReadTexture(s.e->textures[big].glName);
    EXPECT_EQ(tex.width, 128);
    EXPECT_TRUE(PixelNear(tex, 64, 64, {255, 0, 0, 255}));
    EXPECT_EQ(s.e->viewWidth, 200);
    EXPECT_EQ(s.e->viewHeight, 150);
}

TEST(TexgfxRenderTest, CubePassShowsEachAxisAndNeverTheObject) {
    TexScene s(64, 64);
    s.e->SetCameraPosition(0, 0, -6);  // looking at the object from in front
    cObject* o = s.Add([](cObject& x) { rendertest::BuildCube(x, 1); }, {0, 0, 0}, {255, 255, 255});
    o->frontFace = 2;  // no face culling: from inside it would fill every view
    int cube = 1;
    while (s.e->textures[cube].used) cube++;
    ASSERT_EQ(s.e->CreateRenderTexture(cube, 1), 1);
    o->cubeMap = cube;
    const struct {
        Vec3 p;
        Rgb c;
    } around[6] = {{{10, 0, 0}, {255, 0, 0}},    {{-10, 0, 0}, {0, 255, 0}},  {{0, 10, 0}, {0, 0, 255}},
                   {{0, -10, 0}, {255, 255, 0}}, {{0, 0, 10}, {0, 255, 255}}, {{0, 0, -10}, {255, 0, 255}}};
    for (const auto& a : around) s.Add([](cObject& x) { rendertest::BuildCube(x, 2); }, a.p, a.c);
    cTexgfx* t = s.Effect(s.Slot(o));
    t->SetTarget(999);
    t->SetPosition(0, 0, 0);
    t->active = 1;
    const int filter = s.e->textureFilter;
    s.Frames(3);
    EXPECT_EQ(s.e->textureFilter, filter);
    for (int face = 0; face < 6; face++) {
        Frame f = texfx::ReadCubeFace(s.e->textures[cube].glName, face);
        ASSERT_EQ(f.width, 64);
        EXPECT_TRUE(PixelNear(f, 32, 32, Opaque(around[face].c))) << "face " << face;
        int white = 0;
        for (size_t i = 0; i < f.rgba.size(); i += 4)
            white += f.rgba[i] == 255 && f.rgba[i + 1] == 255 && f.rgba[i + 2] == 255;
        EXPECT_EQ(white, 0) << "face " << face;
    }
    EXPECT_EQ(o->active, 1);
    EXPECT_EQ(s.e->viewWidth, 64);
}

// ---- damaged inputs --------------------------------------------------------------

TEST(TexgfxDamageTest, MissingObjectsMeshesGroupsAndSlotsDoNothing) {
    MirrorScene s;
    cFaceGroup& g = s.mirror->meshes[0].groups[0];
    const int mirrorSlot = s.Slot(s.mirror);
    // An effect of object -1 (255), and effects on meshes and groups that do not exist.
    cTexgfx* bad[] = {s.Effect(-1), s.Effect(mirrorSlot), s.Effect(mirrorSlot), s.Effect(mirrorSlot),
                      s.Effect(150)};
    bad[1]->SetObject(mirrorSlot, 7, 0);
    bad[2]->SetObject(mirrorSlot, 0, -2);
    bad[3]->SetObject(mirrorSlot, -1, 1 << 30);
    for (cTexgfx* b : bad) {
        ASSERT_NE(b, nullptr);
        b->AddTexture(5);
        b->SetShift(1, 1, 1);
        b->SetPosition(0, 0, 0);
        b->active = 1;
    }
    bad[4]->SetTarget(999);
    // Flipbook entries and targets outside the table.
    s.t->AddTexture(70000);
    s.t->AddTexture(-5);
    s.t->SetTarget(1000000);
    s.Frames(4);
    EXPECT_EQ(g.baseTexture, s.texture);
    EXPECT_EQ(s.mirror->meshes[0].texCoords[0].u, 0);
    EXPECT_TRUE(PixelNear(s.TextureNow(), 32, 32, {0, 255, 0, 255}));  // nothing copied anywhere

    // The object goes while its effects remain.
    s.e->DeleteObject(mirrorSlot);
    s.Frames(3);
    EXPECT_EQ(s.e->viewWidth, 96);
}

TEST(TexgfxDamageTest, PassIntoSlotZeroOrAnEmptySlotCopiesNothing) {
    MirrorScene s;
    // The mirror's group without a texture: the pass renders but writes no slot.
    s.mirror->meshes[0].groups[0].baseTexture = 0;
    const cTextureSlot font = s.e->textures[0];
    s.Frames(3);
    EXPECT_EQ(s.e->textures[0].glName, font.glName);
    EXPECT_EQ(s.e->textures[0].used, font.used);
    // Target slot 200 holds nothing.
    s.t->SetTarget(1200);
    s.Frames(3);
    EXPECT_EQ(s.e->textures[200].used, 0);
    // A cube pass with neither the object's nor the engine's cube map is skipped.
    s.t->SetTarget(999);
    s.e->envCubeMap = 0;
    s.Frames(3);
    EXPECT_EQ(s.e->textures[0].glName, font.glName);
}

}  // namespace

// ---- a script through the real program ----------------------------------------------

namespace scripted {

// A quad of half 3 facing +z, and a cube of half 4; counter-clockwise fronts.
const char kQuad[] =
    "v -3 -3 0\nv 3 -3 0\nv 3 3 0\nv -3 3 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
const char kBox[] =
    "v -4 -4 -4\nv 4 -4 -4\nv 4 4 -4\nv -4 4 -4\nv -4 -4 4\nv 4 -4 4\nv 4 4 4\nv -4 4 4\n"
    "f 5 6 7\nf 5 7 8\nf 1 4 3\nf 1 3 2\nf 2 3 7\nf 2 7 6\nf 1 5 8\nf 1 8 4\n"
    "f 4 8 7\nf 4 7 3\nf 1 2 6\nf 1 6 5\n";

TEST(TexgfxScriptTest, MirrorShowsTheBoxBehindTheCamera) {
    TestBundle b;
    b.Write("quad.obj", kQuad);
    b.Write("box.obj", kBox);
    FreeImage_Initialise(FALSE);
    ASSERT_TRUE(texfx::WriteSolidPng(b.resourceDir + "green.png", 64, 64, {0, 255, 0}));
    FreeImage_DeInitialise();
    const std::string grab = b.root.path + "/mirror.png";
    b.Write("script.txt",
            "scene color(0, 0, 0);\n"
            "mirror = load(\"quad\");\n"
            "green = load(\"green\");\n"
            "object mirror texture(green);\n"
            "object mirror diffuse(1, 1, 1);\n"
            "object mirror position(0, 0, 10);\n"
            "object mirror active(1);\n"
            "box = load(\"box\");\n"
            "object box diffuse(1, 0, 0);\n"
            "object box position(0, 0, -20);\n"
            "object box active(1);\n"
            "t = new cTexgfx(mirror);\n"
            "texgfx t angle(0, 180, 0);\n"
            "texgfx t active(1);\n"
            "sleep 300;\n");
    ProcessResult r =
        RunExecutable({"--headless", "--size", "96x96", "--until-done", "--grab", grab, b.bundlePath});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Frame f;
    ASSERT_TRUE(ReadImageFile(grab, &f));
    EXPECT_TRUE(PixelNear(f, 48, 48, {255, 0, 0, 255}, 2));  // the box, seen in the mirror
    EXPECT_TRUE(PixelNear(f, 2, 2, {0, 0, 0, 255}, 2));
}

}  // namespace scripted
