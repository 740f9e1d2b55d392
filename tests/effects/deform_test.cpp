// Deformers: the four steps' arithmetic per period, their order and timing,
// the 16-bit period through the command words, and idle deformers on empty,
// deleted or inactive objects.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/script_runner.h"
#include "effects/deform.h"
#include "effects/grid_mesh.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

using effectstest::AddGrid;
using effectstest::Close;

class Deform : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 16, 16, false};
    cEngine& e = *h.engine;
    int grid = -1;

    cDeform* Make() {
        e.now = 0;
        grid = AddGrid(e, 3);
        cDeform* d = e.deforms[e.NewDeform(grid)];
        d->SetActive(1);
        return d;
    }
    cObject& O() { return *e.objects[grid]; }
    void Tick(int64_t t) {
        e.now = t;
        e.UpdateAnimations();
    }
};

TEST_F(Deform, ScaleFactorsGrowByTheIncrement) {
    cDeform* d = Make();
    d->SetScale(1, 1, 1, 0.01f);
    float factor = 1.0f, x = 2.0f;  // vertex 2: column 2
    for (int step = 1; step <= 4; step++) {
        Tick(10 * step);
        factor += 0.01f;
        x *= factor;
        EXPECT_TRUE(Close(O().meshes[0].positions[2].x, x)) << step;
    }
    EXPECT_TRUE(Close(d->scale[0], 1.04f));
    // A zero factor stays zero and flattens its axis.
    d->SetScale(0, 1, 1, 0.5f);
    Tick(50);
    EXPECT_EQ(d->scale[0], 0.0f);
    EXPECT_EQ(O().meshes[0].positions[2].x, 0.0f);
}

TEST_F(Deform, SpinAddsItsDegreesAtMostOncePerTick) {
    cDeform* d = Make();
    d->SetSpin(0, 5, 2);
    O().SetRotation(0, 0, 10);
    Tick(10);
    Tick(10);  // the same tick again: no second step
    EXPECT_FLOAT_EQ(O().rotation.y, 5.0f);
    EXPECT_FLOAT_EQ(O().rotation.z, -12.0f);  // script z 10 + 2, stored negated
    Tick(15);                                 // before the period has passed
    EXPECT_FLOAT_EQ(O().rotation.y, 5.0f);
    Tick(20);
    EXPECT_FLOAT_EQ(O().rotation.y, 10.0f);
    EXPECT_FLOAT_EQ(O().rotation.z, -14.0f);
}

TEST_F(Deform, BlendFadesWithoutClampingAndMakesGroupsTransparent) {
    cDeform* d = Make();
    d->SetBlend(0, 0, 0, -0.1f);
    float alpha = 1.0f;
    for (int step = 1; step <= 12; step++) {
        Tick(10 * step);
        alpha += -0.1f;
        EXPECT_TRUE(Close(O().meshes[0].groups[0].diffuse[3], alpha)) << step;
        EXPECT_EQ(O().meshes[0].groups[0].diffuse[0], 1.0f);
    }
    EXPECT_LT(O().meshes[0].groups[0].diffuse[3], 0.0f);  // keeps falling below 0
    EXPECT_EQ(O().hasTransparent, 1);
    EXPECT_EQ(O().meshes[0].groups[0].transparent, 1);
}

TEST_F(Deform, PositionRaisesTheScriptZ) {
    cDeform* d = Make();
    d->SetPosition(0.5f, 0, 1);
    O().SetPosition(0, 0, 4);
    for (int step = 1; step <= 3; step++) Tick(10 * step);
    EXPECT_FLOAT_EQ(O().position.x, 1.5f);
    EXPECT_FLOAT_EQ(O().position.z, -7.0f);  // script z 4 + 3
    EXPECT_EQ(O().dirty, 1);
}

TEST_F(Deform, PeriodKeepsSixteenBitsThroughTheCommandWords) {
    cDeform* d = Make();
    cScriptRunner runner(&e, "no-script.txt");
    int64_t answer = 0;
    EXPECT_EQ(cScriptRunner::Dispatch(&runner, kCmdDeform, "speed", &answer, 0, 70000, 0, 0, 0), 0);
    EXPECT_EQ(d->period, 4464);
    EXPECT_EQ(cScriptRunner::Dispatch(&runner, kCmdDeform, "object", &answer, 0, float(grid), 40000, 0, 0),
              0);
    EXPECT_EQ(d->period, -25536);
    EXPECT_EQ(cScriptRunner::Dispatch(&runner, kCmdDeform, "spin", &answer, 0, 0, 5, 0, 0), 0);
    Tick(10);
    Tick(11);
    Tick(12);  // a negative period steps at every update
    EXPECT_FLOAT_EQ(O().rotation.y, 15.0f);
}

TEST_F(Deform, IdleWithoutAnActiveObject) {
    e.now = 0;
    cDeform* none = e.deforms[e.NewDeform(40)];  // empty slot
    none->SetActive(1);
    none->SetScale(2, 2, 2, 0);
    none->SetBlend(0, 0, 0, -0.5f);
    none->SetSpin(1, 1, 1);
    Tick(10);
    EXPECT_EQ(none->nextStep, 10);  // nothing ran
    cDeform* far = e.deforms[e.NewDeform(-5)];
    far->SetActive(1);
    far->SetObject(int16_t(30000), 10);
    Tick(20);

    // A model with no meshes: the colour step is skipped, the others run.
    const int empty = e.LoadObject("missing");
    e.objects[empty]->active = 1;
    none->SetObject(int16_t(empty), 10);
    Tick(30);
    EXPECT_FLOAT_EQ(e.objects[empty]->rotation.y, 1.0f);

    grid = AddGrid(e, 3);
    none->SetObject(int16_t(grid), 10);
    O().active = 0;
    Tick(40);
    EXPECT_EQ(O().meshes[0].positions[2].x, 2.0f);  // inactive object: untouched
    O().active = 1;
    Tick(50);
    EXPECT_EQ(O().meshes[0].positions[2].x, 4.0f);
    e.DeleteObject(grid);
    Tick(60);  // deleted object: idle again
    EXPECT_EQ(none->nextStep, 60);

    // Morph shapes start zeroed and stay inside their storage.
    grid = AddGrid(e, 3);
    none->SetObject(int16_t(grid), 10);
    none->AllocateFrames(9, 2);
    for (int i = 0; i < 18 * 3; i++) EXPECT_EQ(none->frames[i], 0.0f);
    none->SetMorphRange(0, 5, 50);
    EXPECT_EQ(none->lastFrame, 1);
    EXPECT_EQ(none->morphOn, 1);
    e.objects[grid]->FreeGeometry();
    effectstest::BuildGrid(*e.objects[grid], 4);  // more vertices than a shape holds
    none->StepMorph();
    none->ScaleFrames(2, 2, 2);
}

// A morph of a mesh whose last vertices are copies of its positions (split
// corners of a model file) moves the copies with their positions, whatever
// the shapes hold for them.
TEST_F(Deform, MorphMovesTheCopiesOfAPosition) {
    cDeform* d = Make();
    cMesh& m = O().meshes[0];  // 9 positions; vertices 7 and 8 become copies of 0 and 1
    m.positionOf = new int32_t[10];
    for (int v = 0; v < 9; v++) m.positionOf[v] = v;
    m.positionCount = 7;
    m.positionOf[7] = 0;
    m.positionOf[8] = 1;
    d->AllocateFrames(9, 2);
    for (int v = 0; v < 7; v++)
        for (int a = 0; a < 3; a++) d->frames[(9 + v) * 3 + a] = float(v + 1);
    d->SetMorphRange(0, 1, 50);  // at 0: shape 0
    d->StepMorph();              // halfway to shape 1
    for (int v = 0; v < 2; v++) {
        EXPECT_EQ(m.positions[v].x, 0.5f * float(v + 1)) << v;
        EXPECT_EQ(m.positions[7 + v].x, m.positions[v].x) << "copy of " << v;
        EXPECT_EQ(m.positions[7 + v].z, m.positions[v].z) << "copy of " << v;
    }
}

}  // namespace
