// Water surfaces: the spring step's values on small grids, drop shapes and
// timing, normals, the triangle sort, and damaged input (empty, deleted and
// changed objects, drops off the grid, odd triangle counts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "effects/grid_mesh.h"
#include "effects/water.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using effectstest::AddGrid;
using effectstest::Close;

class Water : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;

    // A water on a fresh n-grid with a fixed drop, active, its first drop due
    // at the first step (now 0, step at 10).
    cWater* Make(int n, int16_t shape, int column, int row, float factor = 0.02f) {
        e.now = 0;
        grid = AddGrid(e, n);
        cWater* w = e.waters[e.NewWater(grid)];
        w->SetWave(shape, 30.0f, factor);
        w->SetCoord(column, row);
        w->nextDrop = 9;
        w->active = 1;
        return w;
    }
    Vec3* P() { return e.objects[grid]->meshes[0].positions; }
    void Tick(int64_t t) {
        e.now = t;
        e.UpdateAnimations();
    }
    int grid = -1;
};

TEST_F(Water, OneDropOnThreeByThree) {
    cWater* w = Make(3, 2, 1, 1);
    ASSERT_EQ(w->gridSize, 3);
    Tick(10);
    // Force on the centre: four orthogonal pulls of 30 and four diagonal ones of 30 x 0.70710677.
    const float diagonal = 30.0f * 0.70710677f;
    const float centreForce =
        -(((((((30.0f + 30.0f) + 30.0f) + 30.0f) + diagonal) + diagonal) + diagonal) + diagonal);
    const float v = centreForce * 0.02f;
    EXPECT_TRUE(Close(w->force[4], centreForce));
    EXPECT_TRUE(Close(w->force[4], -204.85278f));
    EXPECT_TRUE(Close(w->velocity[4], v));
    EXPECT_TRUE(Close(w->velocity[4], -4.0970554f));
    EXPECT_TRUE(Close(P()[4].y, 30.0f + v - 30.0f / 3.0f));
    EXPECT_TRUE(Close(P()[4].y, 15.902945f));
    for (int k : {1, 3, 5, 7}) EXPECT_TRUE(Close(P()[k].y, 0.6f)) << k;
    for (int k : {0, 2, 6, 8}) EXPECT_TRUE(Close(P()[k].y, 0.42426407f)) << k;

    w->SetWave(3, 30.0f, 0.02f);  // no more drops
    Tick(20);
    EXPECT_TRUE(Close(P()[4].y, 4.4050655f));
    for (int k : {1, 3, 5, 7}) EXPECT_TRUE(Close(P()[k].y, 1.3060589f)) << k;
    for (int k : {0, 2, 6, 8}) EXPECT_TRUE(Close(P()[k].y, 0.9260084f)) << k;
}

TEST_F(Water, BlockDropOnFourByFour) {
    cWater* w = Make(4, 0, 1, 1);
    Tick(10);
    // Interior: three interior neighbours at the same height, five border ones at 0.
    const float d = 30.0f * 0.70710677f;
    const float f = -((((30.0f + 30.0f) + d) + d) + d);
    const float interior = 30.0f + f * 0.02f - 30.0f / 4.0f;
    for (int k : {5, 6, 9, 10}) {
        EXPECT_TRUE(Close(P()[k].y, interior)) << k;
        EXPECT_TRUE(Close(P()[k].y, 20.027208f)) << k;
    }
    for (int k : {1, 2, 4, 7, 8, 11, 13, 14}) EXPECT_TRUE(Close(P()[k].y, 1.0242641f)) << k;
    for (int k : {0, 3, 12, 15}) EXPECT_TRUE(Close(P()[k].y, 0.42426407f)) << k;
    (void)w;
}

TEST_F(Water, TwoByTwoOnlyHalvesAndARandomBlockCoversAll) {
    cWater* w = Make(2, 0, -1, -1);
    std::srand(7);
    Tick(10);  // random column and row are rand() % 1 = 0: the whole grid
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(P()[k].y, 15.0f) << k;
    w->SetWave(3, 30.0f, 0.02f);
    Tick(20);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(P()[k].y, 7.5f) << k;
    for (int k = 0; k < 4; k++) EXPECT_EQ(w->velocity[k], 0.0f);
}

TEST_F(Water, FlatGridNormalsPointUp) {
    cWater* w = Make(5, 3, 0, 0);
    cMesh& m = e.objects[grid]->meshes[0];
    for (int k = 0; k < 25; k++) m.normals[k] = {1, 0, 0};
    Tick(10);
    for (int k = 0; k < 25; k++) {
        EXPECT_FLOAT_EQ(m.normals[k].x, 0.0f) << k;
        EXPECT_FLOAT_EQ(m.normals[k].y, 1.0f) << k;
        EXPECT_FLOAT_EQ(m.normals[k].z, 0.0f) << k;
    }
    (void)w;
}

TEST_F(Water, TenMillisecondTicksStepEveryTickAndDropEverySecondStep) {
    e.now = 0;
    grid = AddGrid(e, 8);
    cWater* w = e.waters[e.NewWater(grid)];  // defaults: both due at 10
    w->SetCoord(2, 2);
    w->active = 1;
    int drops = 0, steps = 0;
    for (int64_t t = 10; t <= 200; t += 10) {
        const int64_t due = w->nextDrop, step = w->nextStep;
        Tick(t);
        steps += w->nextStep != step;
        drops += w->nextDrop != due;
        EXPECT_EQ(w->nextDrop != due, t % 20 == 0) << t;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(drops, 10);
    // A tick before the step is due changes nothing; the clock equal to it steps.
    const int64_t step = w->nextStep;
    Tick(step - 1);
    EXPECT_EQ(w->nextStep, step);
    Tick(step);
    EXPECT_EQ(w->nextStep, step + 10);
}

TEST_F(Water, SpeedKeepsSixteenBitsAndInactiveObjectFreezes) {
    cWater* w = Make(4, 2, 1, 1);
    e.now = 100;
    w->SetSpeed(40000, 20);
    EXPECT_EQ(w->stepInterval, -25536);
    EXPECT_EQ(w->nextStep, 100 - 25536);
    e.objects[grid]->active = 0;
    const int64_t due = w->nextStep;
    Tick(101);
    EXPECT_EQ(w->nextStep, due);  // the object is off: nothing runs
    e.objects[grid]->active = 1;
    Tick(101);
    EXPECT_EQ(w->nextStep, 101 - 25536);  // the next step is due at once
}

TEST_F(Water, SortTrianglesWritesGridQuads) {
    e.now = 0;
    grid = AddGrid(e, 16);
    cWater* w = e.waters[e.NewWater(grid)];
    cFaceGroup& g = e.objects[grid]->meshes[0].groups[0];
    ASSERT_EQ(g.faceCount, 450);
    w->SortTriangles();
    const uint16_t* q15 = &g.indices[3 * 30];
    EXPECT_EQ((std::vector<int>{q15[0], q15[1], q15[2], q15[3], q15[4], q15[5]}),
              (std::vector<int>{15, 16, 32, 15, 32, 31}));
    const uint16_t* last = &g.indices[3 * 448];
    EXPECT_EQ((std::vector<int>{last[0], last[1], last[2], last[3], last[4], last[5]}),
              (std::vector<int>{224, 225, 241, 224, 241, 240}));
}

// Each of these runs clean under ASan: nothing is written outside the arrays.
TEST_F(Water, DamagedInputAttachesOrWritesNothing) {
    e.now = 0;
    // An empty slot attaches nothing, and steps do nothing.
    cWater* none = e.waters[e.NewWater(7)];
    EXPECT_EQ(none->attached, 0);
    none->active = 1;
    Tick(50);
    none->SortTriangles();

    // An object without that mesh.
    const int empty = e.LoadObject("missing");
    cWater* meshless = e.waters[e.NewWater(empty)];
    EXPECT_EQ(meshless->attached, 0);
    meshless->SetObject(empty, 3);
    EXPECT_EQ(meshless->attached, 0);
    EXPECT_EQ(meshless->object, empty);
    EXPECT_EQ(meshless->mesh, 3);
    meshless->active = 1;
    Tick(60);

    // Drops off the grid are clipped: coord(15, 15) with a block on a 16-grid sets only (15, 15).
    grid = AddGrid(e, 16);
    cWater* w = e.waters[e.NewWater(grid)];
    w->SetCoord(15, 15);
    w->SetWave(0, 30.0f, 0.02f);
    w->Drop();
    EXPECT_EQ(P()[255].y, 30.0f);
    EXPECT_EQ(P()[254].y, 0.0f);
    w->SetCoord(400, 3);
    w->Drop();
    w->SetWave(1, 30.0f, 0.02f);
    w->SetCoord(10, 2);
    w->Drop();
    for (int c = 0; c < 16; c++) EXPECT_EQ(P()[2 * 16 + c].y, (c >= 10 && c <= 14) ? 30.0f : 0.0f) << c;
    w->SetCoord(15, 4);
    w->Drop();
    for (int c = 0; c < 16; c++) EXPECT_EQ(P()[4 * 16 + c].y, 0.0f) << c;
    w->SetWave(2, 30.0f, 0.02f);
    w->SetCoord(16, 0);
    w->Drop();
    EXPECT_EQ(P()[16].y, 0.0f);  // column 16 is not row 1's first vertex

    // A random drop on a one-vertex grid has no place to fall.
    const int tiny = AddGrid(e, 1);
    cWater* one = e.waters[e.NewWater(tiny)];
    one->active = 1;
    one->Drop();
    EXPECT_EQ(e.objects[tiny]->meshes[0].positions[0].y, 0.0f);

    // Odd triangle count: whole triangles below the count only.
    const int odd = AddGrid(e, 16, 1.0f, 451);
    cWater* s = e.waters[e.NewWater(odd)];
    s->SortTriangles();
    const uint16_t* t450 = &e.objects[odd]->meshes[0].groups[0].indices[3 * 450];
    EXPECT_EQ((std::vector<int>{t450[0], t450[1], t450[2]}), (std::vector<int>{225, 226, 242}));

    // A deleted object, or one whose mesh changed size, stops the water.
    w->active = 1;
    w->SetWave(0, 30.0f, 0.02f);
    e.DeleteObject(grid);
    Tick(100);
    const int other = AddGrid(e, 4);
    ASSERT_EQ(other, grid);  // a smaller grid now sits in the water's slot
    Tick(200);
    EXPECT_EQ(e.objects[other]->meshes[0].positions[15].y, 0.0f);
    w->SetObject(other, 0);  // re-attached to the new mesh it runs again
    EXPECT_EQ(w->vertexCount, 16);
    w->SetCoord(1, 1);
    Tick(300);
    EXPECT_NE(e.objects[other]->meshes[0].positions[5].y, 0.0f);
}

TEST_F(Water, SameObjectAgainKeepsVelocities) {
    cWater* w = Make(3, 2, 1, 1);
    Tick(10);
    const float v = w->velocity[4];
    w->SetObject(grid, 0);
    EXPECT_EQ(w->velocity[4], v);
    const int other = AddGrid(e, 3);
    w->SetObject(other, 0);
    EXPECT_EQ(w->velocity[4], 0.0f);
}

}  // namespace
