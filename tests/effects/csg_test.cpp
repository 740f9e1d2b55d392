// CSG pairs on a headless engine: the stored values with the start-up
// settings, and with the stencil effects switched on the colours of two
// overlapping boxes in both opmodes, checked where only A, both, or only B lie.
#include <gtest/gtest.h>

#include "commands/script_runner.h"
#include "effects/csg.h"
#include "effects/stencil_fixture.h"
#include "parser/command_ring.h"

namespace stenciltest {
namespace {

class CsgTest : public StencilScene {
protected:
    int a = -1, b = -1;
    // A (red) spans x -1.5..0.5 and z -7..-5; B (green) x -0.5..1.5 and z -6..-4:
    // A's front face lies inside B, B's back face inside A.
    void Build() {
        a = AddBox(1, -0.5f, 0, 6, 1, 0, 0);
        b = AddBox(1, 0.5f, 0, 5, 0, 1, 0);
    }
    // Pixel columns whose eye rays meet only A, both, and only B (row at the middle).
    int Column(float slope) const {
        float p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        return int((slope * p[0] * 0.5f + 0.5f) * kSize);
    }
};

TEST_F(CsgTest, StartupSettingsRefuseActiveAndStoreTheValues) {
    Build();
    AddBox(0.2f, 0, 0, 9, 1, 1, 1);
    AddBox(0.2f, 0, 0, 9, 1, 1, 1);
    AddBox(0.2f, 0, 0, 9, 1, 1, 1);
    AddBox(0.2f, 0, 0, 9, 1, 1, 1);
    cScriptRunner runner(e, "no-script.txt");
    int64_t answer = 0;
    auto run = [&](uint8_t kind, const char* word, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0) {
        cScriptRunner::Dispatch(&runner, kind, word, &answer, v0, v1, v2, v3, 0);
        return answer;
    };
    const Frame before = Draw();
    const int s = int(run(kCmdNew, "cCSG", 1));
    ASSERT_GE(s, 0);
    cCSG* c = e->csgs[s];
    EXPECT_EQ(c->object1, 1);
    EXPECT_EQ(c->object2, 0);
    EXPECT_EQ(c->opmode, 1);
    run(kCmdCSG, "active", float(s), 1);
    EXPECT_EQ(run(kCmdStatus, "cCSG", float(s)), 0);
    EXPECT_EQ(Object(0)->csgOwned, 0);
    EXPECT_EQ(Draw().rgba, before.rgba);

    run(kCmdCSG, "object1", float(s), 3);
    EXPECT_EQ(c->object1, 3);
    run(kCmdCSG, "object2", float(s), 0.5f);
    EXPECT_EQ(c->object2, 0);
    run(kCmdCSG, "opmode", float(s), 0);
    EXPECT_EQ(c->opmode, 0);

    // With the switch on (as a test can), "settings" stores and switches off;
    // the objects stay owned.
    e->stencilEffects = 1;
    run(kCmdCSG, "active", float(s), 0);
    EXPECT_EQ(run(kCmdStatus, "cCSG", float(s)), 1);
    EXPECT_EQ(Object(3)->csgOwned, 1);
    run(kCmdCSG, "settings", float(s), 2, 5, 0);
    EXPECT_EQ(c->object1, 2);
    EXPECT_EQ(c->object2, 5);
    EXPECT_EQ(c->opmode, 0);
    EXPECT_EQ(c->active, 0);
    EXPECT_EQ(Object(3)->csgOwned, 1);
    EXPECT_EQ(Object(0)->csgOwned, 1);
    EXPECT_EQ(run(kCmdDelete, "cCSG", float(s)), 1);
    EXPECT_EQ(Object(3)->csgOwned, 1);  // released are the pair's current slots only
}

TEST_F(CsgTest, OpmodesShowTheCommonPartAndTheDifference) {
    Build();
    e->stencilEffects = 1;
    const int onlyA = Column(-1.0f / 5.5f), both = Column(0), onlyB = Column(1.0f / 4.8f);
    const int row = kSize / 2;
    struct Case {
        int opmode;
        std::array<uint8_t, 4> onlyA, both, onlyB;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 255}},
        {0, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opmode);
        const int s = e->NewCSG(a, b, k.opmode);
        cCSG* c = e->csgs[s];
        ASSERT_EQ(c->SetActive(1), 1);
        const Frame f = Draw();
        EXPECT_TRUE(PixelNear(f, onlyA, row, k.onlyA, 2));
        EXPECT_TRUE(PixelNear(f, both, row, k.both, 2));
        EXPECT_TRUE(PixelNear(f, onlyB, row, k.onlyB, 2));
        // The fields the pair borrows are given back; object 2 stays inactive.
        EXPECT_EQ(Object(a)->test, 1);
        EXPECT_EQ(Object(b)->frontFace, GL_CCW);
        EXPECT_EQ(Object(b)->depthMask, 1);
        EXPECT_EQ(Object(b)->active, 0);
        EXPECT_EQ(Object(a)->active, 1);
        // Stable over frames (the objects are no longer dirty).
        const Frame again = Draw();
        EXPECT_EQ(again.rgba, f.rgba);
        e->DeleteCSG(s);
        EXPECT_EQ(Object(a)->csgOwned, 0);
        Object(b)->active = 1;
    }
}

// Slots outside the table, negative ones and deleted objects: the pair is
// refused or draws nothing, and its destructor touches no object.
TEST_F(CsgTest, DamagedSlotsDrawNothing) {
    Build();
    e->stencilEffects = 1;
    const Frame plain = Draw();
    for (auto [first, second] : {std::pair{a, 1000}, {-3, b}, {a, 198}, {a, -2147483647 - 1}}) {
        const int s = e->NewCSG(a, b, 1);
        cCSG* c = e->csgs[s];
        c->object1 = first;
        c->object2 = second;
        EXPECT_EQ(c->SetActive(1), 0);
        c->active = 1;  // as if activated before the slot changed
        EXPECT_EQ(Draw().rgba, plain.rgba);
        e->DeleteCSG(s);
    }
    const int s = e->NewCSG(a, b, 0);
    ASSERT_EQ(e->csgs[s]->SetActive(1), 1);
    e->DeleteObject(b);
    const Frame f = Draw();
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255})) << "A is owned by the pair, which draws nothing without B";
    e->DeleteObject(a);
    Draw();
    e->DeleteCSG(s);
}

}  // namespace
}  // namespace stenciltest
