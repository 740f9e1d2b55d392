// The fixed demo scene built in code: its settings, light and object, and
// what it shows: the model fogged towards white in the middle of a white view.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <string>

#include "engine/engine.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/view.h"
#include "support/headless.h"

namespace {

// A cube of side 20 around the origin, every face turned outwards.
const char kCube[] =
    "v -10 -10 -10\nv 10 -10 -10\nv 10 10 -10\nv -10 10 -10\nv -10 -10 10\nv 10 -10 10\nv 10 10 10\nv -10 10 "
    "10\n"
    "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 8 7\nf 4 7 3\nf 1 5 8\nf 1 8 4\n"
    "f 2 3 7\nf 2 7 6\n";

void WriteBlackImage(const std::string& path) {
    FIBITMAP* bmp = FreeImage_Allocate(64, 64, 24);  // zeroed
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0));
    FreeImage_Unload(bmp);
}

TEST(BuildScene, SetsTheSceneAndShowsTheFoggedModel) {
    {
        // Without the model the scene is set but there is nothing to show.
        TestBundle empty;
        HeadlessEngine bare(empty, 16, 16);
        EXPECT_EQ(BuildScene(bare.engine), 1);
        EXPECT_EQ(bare.engine->objects.Get(0)->meshCount, 0);
        EXPECT_EQ(BuildScene(nullptr), 0);
    }
    TestBundle b({{"orologio.obj", kCube}});
    WriteBlackImage(b.resourceDir + "global_env.png");
    HeadlessEngine h(b, 64, 64);
    cEngine* e = h.engine;
    ASSERT_EQ(BuildScene(e), 1);

    EXPECT_FLOAT_EQ(e->zoomSpeed, 1.0f);
    EXPECT_FLOAT_EQ(e->turnSpeed, 0.3f);
    EXPECT_EQ(e->mouseControl, 1);
    EXPECT_EQ(e->focus, 0);
    EXPECT_FLOAT_EQ(e->cameraPosition.z, -220);
    EXPECT_FLOAT_EQ(e->fov, 20);
    EXPECT_FLOAT_EQ(e->clearColor[3], 0) << "the fog colour call stores alpha 0 last";
    EXPECT_FLOAT_EQ(e->fogStart, 200);
    EXPECT_FLOAT_EQ(e->fogEnd, 250);
    EXPECT_EQ(e->fogOn, 1);
    const cLight* light = e->lights.Get(0);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->enabled, 1);
    EXPECT_FLOAT_EQ(light->ambient[2], 1);
    EXPECT_FLOAT_EQ(light->ambient[0], 0);
    EXPECT_FLOAT_EQ(light->position.x, -6000);
    const cObject* o = e->objects.Get(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->active, 1);
    EXPECT_EQ(o->unlit, 0);
    EXPECT_FLOAT_EQ(o->rotation.y, -10);
    EXPECT_FLOAT_EQ(o->rotation.z, -90);  // z stored negated
    ASSERT_EQ(o->meshCount, 1);
    const int env = o->meshes[0].groups[0].envMap;
    ASSERT_GT(env, 0);
    EXPECT_STREQ(e->textures[env].name, "global_env");

    h.Frames(3);
    Frame f = h.Read();
    // White all round; the black-mapped cube in the middle, its front face at
    // 210 of the 200..250 fog range: 80 % cube, 20 % white.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(f.At(60, 4)[c], 254) << "corner, channel " << c;
        EXPECT_NEAR(f.At(32, 32)[c], 51, 20) << "centre, channel " << c;
    }
    if (HasFailure()) SaveFrame(f, FailureImagePath());
}

}  // namespace
