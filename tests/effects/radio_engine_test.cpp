// The engine around a bake: the baker's finish puts the engine back as it
// found it, and the baker mends what scripts do to it (sizes of any row and
// beyond the drawable, depths past the cap, settings, objects and textures
// changed between "calc" and the finish, views that look straight up or at a
// skybox), each judged by the lightmap the finish writes.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "effects/bake_bundle.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using namespace effectstest;

struct EngineState {
    uint8_t switches[6];
    int viewport[4];
    float projection[16];
};

EngineState StateOf(cEngine* e) {
    EngineState s = {
        {e->embossBump, e->dot3Bump, e->lightmaps, e->multisample, e->envMaps, e->stencilEffects}, {}, {}};
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    return s;
}

const std::string kTexturedFloor =
    "t = load(\"tex\");\n"
    "f = load(\"floor\");\n"
    "object f texture(t);\n"
    "object f lighted(1);\n"
    "object f active(1);\n";

std::string Bake64(const std::string& between, const std::string& before = "") {
    return "scene color(0.2, 0.2, 0.2);\n" + before + kTexturedFloor +
           "new cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\nradio calc;\n" + between +
           "delete cRadio;\n";
}

void WriteTex(const Bake& b) {
    WritePng(b.bundle, "tex", 4, 4, [](int, int) { return std::array<int, 4>{255, 255, 255, 255}; });
}

int UsedTextures(cEngine* e) {
    int n = 0;
    for (const cTextureSlot& t : e->textures) n += t.used;
    return n;
}

cObject* Floor(cEngine* e) {
    for (int i = 0; i < e->objectCount; i++)
        if (cObject* o = e->objects[i]; o && std::strcmp(o->name, "floor") == 0) return o;
    return nullptr;
}

// The group keeps its own texture as its base, the new lightmap in a new slot.
void ExpectOwnTextures(cEngine* e, const char* what) {
    ASSERT_NE(Floor(e), nullptr);
    const cFaceGroup& g = Floor(e)->meshes[0].groups[0];
    ASSERT_GT(g.baseTexture, 0) << what;
    EXPECT_STREQ(e->textures[g.baseTexture].name, "tex") << what;
    ASSERT_GT(g.lightmap, 0) << what;
    EXPECT_NE(g.lightmap, g.baseTexture) << what;
    EXPECT_EQ(std::string(e->textures[g.lightmap].name).substr(0, 3), "BUF") << what;
    EXPECT_TRUE(e->textures[g.lightmap].used) << what;
    EXPECT_EQ(g.baking, 0) << what;
}

TEST(RadioFinish, PutsTheEngineBack) {
    const std::string before =
        "scene fogrange(1, 50);\nscene position(1, 2, 3);\nscene rotation(10, 20, 30);\n";
    Bake reference;
    WriteTex(reference);
    reference.Run("scene color(0.2, 0.2, 0.2);\n" + before + kTexturedFloor);
    reference.h->MakeCurrent();
    const EngineState want = StateOf(reference.h->engine);
    EXPECT_EQ(reference.h->engine->fogOn, 1);
    reference.h.reset();

    Bake b;
    WriteTex(b);
    b.Run(Bake64("scene position(7, 7, 7);\n", before));
    cEngine* e = b.h->engine;
    b.h->MakeCurrent();
    const EngineState got = StateOf(e);
    for (int i = 0; i < 6; i++) EXPECT_EQ(got.switches[i], want.switches[i]) << "switch " << i;
    for (int i = 0; i < 4; i++) EXPECT_EQ(got.viewport[i], want.viewport[i]);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(got.projection[i], want.projection[i]);
    EXPECT_FLOAT_EQ(e->cameraPosition.x, -1);  // the change made before the finish is undone
    EXPECT_FLOAT_EQ(e->cameraPosition.y, -2);
    EXPECT_FLOAT_EQ(e->cameraPosition.z, 3);
    EXPECT_FLOAT_EQ(e->cameraRotation.x, -10);
    EXPECT_FLOAT_EQ(e->cameraRotation.y, 20);
    EXPECT_EQ(e->fogOn, 0);  // cleared by the bake, not among the saved switches
    EXPECT_EQ(Floor(e)->test, 0);
    ExpectOwnTextures(e, "finish");
    ASSERT_TRUE(b.Load());
    EXPECT_STREQ(e->textures[b.Group().baseTexture].name, "tex");  // the model names its own texture
}

// Sizes whose rows are no multiple of 4 bytes, and a lightmap larger than the drawable.
TEST(RadioMends, SizesOfAnyRowAndBeyondTheDrawable) {
    struct Case {
        const char* settings;
        int side;
    };
    const Case cases[] = {
        {"radio scrsize(30);\nradio lmsize(50);\n", 50},
        {"radio lmsize(256);\n", 256},  // the drawable is 160 x 120
        {"radio lmsize(1000000000);\nradio lmsize(-5);\nradio lmsize(0);\nradio scrsize(1000000000);\n"
         "radio scrsize(-1);\nradio polydiv(-7);\nradio lmoangle(-1, 10);\nradio lmoangle(500, 10);\n"
         "radio polyodiv(1000, 3);\nradio polyodiv(-1, 3);\n",
         64},
    };
    for (const Case& c : cases) {
        Bake b;
        b.Run(BakeScript(c.settings));
        ASSERT_TRUE(b.Load()) << c.settings;
        EXPECT_EQ(b.map.side, c.side) << c.settings;
        ExpectUniform(b, 204, 51, c.settings);
    }
}

TEST(RadioMends, DepthIsCapped) {
    Bake b(GridObj(-1, -1, 0, 2, 2, 1, true));
    b.Run(
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nnew cRadiosity;\n"
        "radio scrsize(4);\nradio lmsize(16);\nradio polydiv(1000000000);\nradio calc;\n");
    cRadio* r = b.h->engine->radio;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->polyDiv, kMaxPolyDiv);
    EXPECT_EQ(b.h->engine->objects[0]->polyDiv, kMaxPolyDiv);
    EXPECT_EQ(r->sampleCount, 2 * ((1 << (2 * kMaxPolyDiv)) - 1));
}

// "lmsize" and "texreset" between the bake and its finish leave the baked group alone.
TEST(RadioMends, SizeAndTexResetBeforeTheFinish) {
    Bake b;
    WriteTex(b);
    b.Run(Bake64("radio lmsize(32);\nradio texreset;\nobject f lmreset;\n"));
    ExpectOwnTextures(b.h->engine, "texreset");
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(b.map.side, 64);
    ExpectUniform(b, 204, 51, "lmsize before the finish");
}

// A second bake first puts the groups of the first back: the finish then finds
// the group's own texture, and no slot is left behind.
TEST(RadioMends, SecondCalcBeforeTheFinish) {
    Bake once, twice;
    WriteTex(once);
    WriteTex(twice);
    once.Run(Bake64(""));
    const int used = UsedTextures(once.h->engine);
    once.h.reset();  // one engine at a time
    twice.Run(Bake64("radio calc;\n"));
    ExpectOwnTextures(twice.h->engine, "second calc");
    EXPECT_EQ(UsedTextures(twice.h->engine), used);
    ASSERT_TRUE(twice.Load());
    EXPECT_STREQ(twice.h->engine->textures[twice.Group().baseTexture].name, "tex");
    ExpectUniform(twice, 204, 51, "second calc");
}

// Objects deleted, switched off or unlit before the finish.
TEST(RadioMends, ObjectsChangedBeforeTheFinish) {
    Bake b;
    WriteTex(b);
    b.bundle.Write("plate.obj", GridObj(-9, -9, -30, 18, 18, 1, false));  // out of the floor's sight
    b.Run(Bake64("delete cObject(p);\nobject f active(0);\nobject f lighted(0);\n", kLoadPlate));
    cEngine* e = b.h->engine;
    EXPECT_EQ(e->objects[0], nullptr);
    ExpectOwnTextures(e, "switched off");
    EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "plate_00_lite.tga"), "");
    EXPECT_EQ(ReadWholeFile(b.bundle.resourceDir + "plate.gfx"), "");
    ASSERT_TRUE(b.Load());
    ExpectUniform(b, 204, 51, "deleted plate");
}

// The corner at the floor's own x and z looks straight along (0, 1, 0): it still
// sees the plate right above it, and only it does.
TEST(RadioMends, CornerBelowTheObjectsOriginSeesUp) {
    Bake b(GridObj(-12, -12, 0, 6, 6, 4, true));
    b.bundle.Write("plate.obj", GridObj(-2.5f, -2.5f, 1.2f, 5, 5, 1, false));
    b.Run(BakeScript("", kLoadPlate));
    ASSERT_TRUE(b.Load());
    const auto centre = b.Range([](const Vec3& c) { return std::fabs(c.x) < 6 && std::fabs(c.z) < 6; });
    const auto outer = b.Range([](const Vec3& c) { return std::fabs(c.x) > 6; });
    EXPECT_LT(centre[0], 100);
    EXPECT_EQ(outer[0], 204);
}

// Sample views turn the skybox with the view: looking up, the floor sees the top
// face and its sides, never the bottom one.
TEST(RadioMends, SkyboxTurnsWithTheSampleView) {
    Bake b;
    const char* faces[] = {"top", "bottom", "left", "right", "back", "front"};
    for (const char* face : faces) {
        const std::string f = face;
        WritePng(b.bundle, "sky_" + f, 8, 8, [&](int, int) {
            return std::array<int, 4>{f == "top" ? 200 : 0, f == "bottom" ? 200 : 0, 0, 255};
        });
    }
    b.Run(BakeScript("radio litpower(1);\n", "s = new cSkybox;\nskybox sky 0;\nskybox active(1);\n",
                     "0, 0, 0"));
    ASSERT_TRUE(b.Load());
    for (int t = 0; t < b.Group().faceCount; t++)
        for (const Corner& c : b.Inside(t)) {
            const auto v = b.map.At(c.x, c.y);
            ASSERT_GT(v[0], 40) << c.x << " " << c.y;
            ASSERT_EQ(v[1], 0) << c.x << " " << c.y;
        }
}

// An object loaded after the baker samples with 120 degrees at depth 1.
TEST(RadioMends, ObjectLoadedAfterTheBaker) {
    Bake b;
    b.Run(
        "scene color(0.2, 0.2, 0.2);\nnew cRadiosity;\nradio lmsize(64);\nradio scrsize(32);\n"
        "f = load(\"floor\");\nobject f lighted(1);\nobject f active(1);\nradio calc;\ndelete cRadio;\n");
    EXPECT_EQ(b.h->engine->objects[0]->lmAngle, 120);
    EXPECT_EQ(b.h->engine->objects[0]->polyDiv, 1);
    ASSERT_TRUE(b.Load());
    ExpectUniform(b, 204, 51, "loaded after");
}

}  // namespace
