// The surfaces and the deformer on grids whose corners split their
// positions (texture seams, a normal per corner): each moves the surface
// whole, so such a grid draws pixel for pixel as the same grid written with
// one vertex per position. The scene is set up through the dispatcher as a
// script's commands are, and the engine clock is the test's.
#include <gtest/gtest.h>

#include <functional>

#include "effects/grid_mesh.h"
#include "effects/screen_fixture.h"
#include "scene/object.h"

namespace {

using effectstest::ExportedGridObj;
using effectstest::GridCorners;
using screentest::SameColours;

constexpr int kSide = 16;

class SplitGrid : public screentest::ScreenTest {
protected:
    // What the lit grid `corners` shows after `frames` frames of 20 ms with
    // what effect(object slot) made of it; a fresh engine each time.
    Frame Shot(GridCorners corners, const std::function<void(int)>& effect, int frames, float hill = 0) {
        if (h) h->MakeCurrent();
        runner.reset();
        h.reset();
        bundle.Write("grid.obj", ExportedGridObj(kSide, 8, corners, hill));
        Start(160, 120);
        Frames(1);  // the engine's time is the test clock's from here on
        Run(kCmdScene, "color", 0.2f, 0.2f, 0.2f);
        Run(kCmdScene, "position", 0, 0, -220);
        const float l = float(Ask(kCmdNew, "cLight", -1));  // free-standing, as `new cLight` posts it
        Run(kCmdLight, "position", l, -100, 150, -100);
        Run(kCmdLight, "diffuse", l, 0.6f, 0.6f, 0.6f);
        Run(kCmdLight, "ambient", l, 0.2f, 0.2f, 0.2f);
        Run(kCmdLight, "active", l, 1);
        const int g = int(Ask(kCmdLoad, "grid"));
        Run(kCmdObject, "diffuse", float(g), 0.3f, 0.5f, 0.9f);
        Run(kCmdObject, "lighted", float(g), 1);
        Run(kCmdObject, "rotation", float(g), 50, 0, 0);
        Run(kCmdObject, "active", float(g), 1);
        const cObject* o = e->objects.Get(g);
        EXPECT_TRUE(o && o->meshCount == 1);
        if (o && o->meshCount == 1) {
            // The forms are what they are meant to be: split, or one vertex per position.
            const cMesh& m = o->meshes[0];
            EXPECT_EQ(m.positionOf != nullptr, corners != GridCorners::shared);
            EXPECT_EQ(m.vertexCount > kSide * kSide, corners != GridCorners::shared) << m.vertexCount;
        }
        if (effect) effect(g);
        Frames(frames, 20);
        return Read();
    }

    // The effect changes the picture, and the split forms show what the shared one does.
    void ExpectWhole(const std::function<void(int)>& effect, int frames, std::initializer_list<GridCorners> forms,
                     float hill = 0) {
        const Frame still = Shot(GridCorners::shared, nullptr, frames, hill);
        const Frame shared = Shot(GridCorners::shared, effect, frames, hill);
        EXPECT_FALSE(SameColours(still, shared)) << "the effect moved nothing";
        for (GridCorners form : forms)
            EXPECT_TRUE(SameColours(shared, Shot(form, effect, frames, hill)))
                << (form == GridCorners::seam ? "texture seam" : "a normal per corner");
    }
};

TEST_F(SplitGrid, WaterMovesEveryCopyOfItsPoints) {
    ExpectWhole(
        [&](int g) {
            const float w = float(Ask(kCmdNew, "cWater", float(g)));
            Run(kCmdWater, "coord", w, 7, 6);  // a block on the seam's column
            Run(kCmdWater, "speed", w, 20, 100);
            Run(kCmdWater, "wave", w, 0, 8, 0.02f);
            Run(kCmdWater, "active", w, 1);
        },
        20, {GridCorners::seam, GridCorners::perFace});
}

TEST_F(SplitGrid, WaveSurfaceMovesEveryCopyOfItsPoints) {
    ExpectWhole(
        [&](int g) {
            const float f = float(Ask(kCmdNew, "cFluide", float(g)));
            Run(kCmdFluide, "addimpulse", f, 6, 8, 10, 40);  // row 6 on the seam's column
            Run(kCmdFluide, "addperturb", f, 10, 8, 12);
            Run(kCmdFluide, "speed", f, 20);
            Run(kCmdFluide, "active", f, 1);
        },
        20, {GridCorners::seam, GridCorners::perFace});
}

TEST_F(SplitGrid, DeformerScalesEveryCopyOfAHill) {
    ExpectWhole(
        [&](int g) {
            const float d = float(Ask(kCmdNew, "cDeform", float(g)));
            Run(kCmdDeform, "scale", d, 1, 1.25f, 1, 0);
            Run(kCmdDeform, "active", d, 1);
        },
        6, {GridCorners::seam}, 24);
}

}  // namespace
