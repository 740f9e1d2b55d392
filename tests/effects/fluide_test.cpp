// Wave surfaces: the wave equation's values on a 3x3 grid, wave time and
// sources over ticks, attachment once, and damaged input (empty and deleted
// slots, negative or too large rows and columns, odd triangle counts).
#include <gtest/gtest.h>

#include <cmath>

#include "effects/fluide.h"
#include "effects/grid_mesh.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using effectstest::AddGrid;
using effectstest::Close;

class Fluide : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;
    int grid = -1;

    cFluide* Make(int n) {
        e.now = 1000;
        grid = AddGrid(e, n);
        cFluide* f = e.fluides[e.NewFluide(grid)];
        f->SetActive(1);
        return f;
    }
    Vec3* P() { return e.objects[grid]->meshes[0].positions; }
    void Tick(int64_t t) {
        e.now = t;
        e.UpdateAnimations();
    }
};

TEST_F(Fluide, PerturbedCentreOfThreeByThree) {
    cFluide* f = Make(3);
    ASSERT_EQ(f->gridSize, 3);
    f->AddPerturb(1, 1, 10.0f);
    EXPECT_EQ(P()[4].y, 10.0f);
    Tick(1000);  // fixes the source end and the first step time; no step yet
    EXPECT_EQ(f->nextStep, 1010);
    const float centre[3] = {-3.2f, -5.376f, -5.83168f};
    const float velocity[3] = {-800.0f, -544.0f, -113.92f};
    float y = 10.0f, v = 0.0f, height = 0.0f;
    for (int s = 0; s < 3; s++) {
        Tick(1010 + 10 * s);
        // The same step in float32: lap = (0 + 0 + 0 + 0) - 4 y; v += lap dt / w; h += v dt.
        const float lap = (((0.0f + 0.0f) + 0.0f) + 0.0f) - 4.0f * y;
        v = v + lap * 0.004f / 0.0002f;
        height = height + v * 0.004f;
        y = height;
        EXPECT_TRUE(Close(f->cells[4].velocity, v)) << s;
        EXPECT_TRUE(Close(f->cells[4].velocity, velocity[s])) << s;
        EXPECT_TRUE(Close(P()[4].y, centre[s])) << s;
        for (int k : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(P()[k].y, 0.0f) << s << " " << k;
    }
}

TEST_F(Fluide, WaveTimeAdvancesPerTickWhateverTheSpeed) {
    for (int period : {0, 10, 1000}) {
        cFluide* f = Make(4);
        f->SetSpeed(period);
        for (int t = 0; t < 100; t++) Tick(2000 + 10 * t);
        EXPECT_TRUE(Close(f->time, 0.4f)) << period;
        e.DeleteFluide(0);
        e.DeleteObject(grid);
    }
}

TEST_F(Fluide, SourcesRunForTheDurationAndRestart) {
    cFluide* f = Make(4);
    f->SetDuration(50);
    f->AddImpulse(0, 1, 2.0f, 30.0f);  // a border cell: its height is the source alone
    int64_t t = 1000;
    for (; t <= 1050; t += 10) {
        Tick(t);
        if (t == 1000) continue;  // the first tick only fixes the times
        EXPECT_EQ(f->sourcesOn, 1) << t;
        const float expected = float(std::sin(double(30.0f * f->time))) * 2.0f;
        EXPECT_EQ(P()[1].y, expected) << t;
    }
    Tick(t);  // past the end: the source stops and its cell keeps its height
    EXPECT_EQ(f->sourcesOn, 0);
    const float held = P()[1].y;
    Tick(t + 10);
    EXPECT_EQ(P()[1].y, held);
    f->SetDuration(50);
    EXPECT_EQ(f->sourcesOn, 1);
    Tick(t + 20);
    EXPECT_EQ(f->sourceEnd, t + 20 + 50);
    Tick(t + 30);
    EXPECT_EQ(P()[1].y, float(std::sin(double(30.0f * f->time))) * 2.0f);
}

TEST_F(Fluide, AttachedOnceAndImpulsesByRowAndColumn) {
    cFluide* f = Make(16);
    const int other = AddGrid(e, 5);
    f->DefineObject(other, 0);  // a second "defobj" changes nothing
    EXPECT_EQ(f->object, grid);
    EXPECT_EQ(f->vertexCount, 256);
    for (int k = 0; k < 256; k++) EXPECT_EQ(e.objects[grid]->meshes[0].normals[k].y, 1.0f);

    f->AddImpulse(1, 2, 1.0f, 5.0f);
    EXPECT_EQ(f->cells[18].source, 1);
    EXPECT_EQ(f->cells[18].amplitude, 1.0f);
    EXPECT_EQ(f->cells[18].frequency, 5.0f);
    f->AddImpulse(20, 2, 1.0f, 5.0f);   // index 322: beyond the mesh
    f->AddImpulse(-1, 20, 1.0f, 5.0f);  // negative row (index 4)
    f->AddImpulse(2, -1, 1.0f, 5.0f);   // negative column (index 31)
    f->AddImpulse(2147483647, 2147483647, 1.0f, 5.0f);
    f->AddPerturb(-3, 0, 7.0f);
    f->AddPerturb(0, -1, 7.0f);
    f->AddPerturb(16, 0, 7.0f);
    int sources = 0;
    for (int k = 0; k < 256; k++) {
        sources += f->cells[k].source;
        EXPECT_EQ(P()[k].y, 0.0f) << k;
    }
    EXPECT_EQ(sources, 1);
}

TEST_F(Fluide, PerturbedBorderMovesItsNeighboursOnceAndResets) {
    cFluide* f = Make(4);
    f->AddPerturb(0, 1, 5.0f);
    Tick(1000);
    Tick(1010);
    EXPECT_EQ(P()[1].y, 0.0f);                            // the border takes its cell's height
    EXPECT_TRUE(Close(P()[5].y, 5.0f * 20.0f * 0.004f));  // its interior neighbour below felt it
    EXPECT_EQ(P()[6].y, 0.0f);
}

TEST_F(Fluide, SortFacesWritesGridQuadsAndOnlyWholeTriangles) {
    cFluide* f = Make(16);
    f->SortFaces();
    const uint16_t* q15 = &e.objects[grid]->meshes[0].groups[0].indices[3 * 30];
    EXPECT_EQ((std::vector<int>{q15[0], q15[1], q15[2], q15[3], q15[4], q15[5]}),
              (std::vector<int>{15, 16, 32, 15, 32, 31}));
    const int odd = AddGrid(e, 16, 1.0f, 451);  // exactly sized: a write past it fails under ASan
    cFluide* g = e.fluides[e.NewFluide(odd)];
    g->SortFaces();
    const uint16_t* t450 = &e.objects[odd]->meshes[0].groups[0].indices[3 * 450];
    EXPECT_EQ((std::vector<int>{t450[0], t450[1], t450[2]}), (std::vector<int>{225, 226, 242}));
}

// Each of these runs clean under ASan.
TEST_F(Fluide, EmptyDeletedAndChangedSlotsAreSkipped) {
    e.now = 1000;
    cFluide* none = e.fluides[e.NewFluide(9)];  // empty slot: nothing attached
    EXPECT_EQ(none->defined, 0);
    none->SetActive(1);
    none->Update();
    none->AddImpulse(0, 0, 1, 1);
    none->AddPerturb(0, 0, 1);
    none->SortFaces();
    Tick(1010);
    const int meshless = e.LoadObject("missing");
    none->DefineObject(meshless, 0);
    EXPECT_EQ(none->defined, 0);
    grid = AddGrid(e, 6);
    none->DefineObject(grid, 0);  // a later "defobj" on a real mesh attaches
    EXPECT_EQ(none->defined, 1);
    EXPECT_EQ(none->vertexCount, 36);

    none->AddPerturb(2, 2, 4.0f);
    e.DeleteObject(grid);
    none->Update();
    Tick(1020);
    Tick(1030);
    const int smaller = AddGrid(e, 3);  // the slot now holds a mesh of 9 vertices
    ASSERT_EQ(smaller, grid);
    none->AddPerturb(2, 2, 4.0f);  // index 14: inside the cells, outside the mesh
    none->AddImpulse(1, 1, 1, 1);
    Tick(1040);
    none->Update();
    none->SortFaces();
    for (int k = 0; k < 9; k++) EXPECT_EQ(e.objects[smaller]->meshes[0].positions[k].y, 0.0f) << k;
}

}  // namespace
