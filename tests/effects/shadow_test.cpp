// Shadow volumes on a headless engine: refused with the start-up settings,
// and with the stencil effects switched on the pixels of a lit wall behind a
// box, computed per pixel from the box, the light and the eye rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "commands/script_runner.h"
#include "effects/shadow.h"
#include "effects/stencil_fixture.h"
#include "parser/command_ring.h"

namespace stenciltest {
namespace {

constexpr float kWallZ = -10;

class ShadowTest : public StencilScene {
protected:
    int wall = -1, box = -1;
    float boxHalf = 0.5f;

    // A lit grey wall filling the view at z = -10 and a box in front of it.
    void Build(float bx, float by, float bz) {
        wall = Add([](cObject& o) {
            rendertest::BuildQuad(o, 4);
            o.SetPosition(0, 0, -kWallZ);
            o.SetLighted(1);
            o.SetAmbient(1, 1, 1);
            o.SetDiffuse(0.8f, 0.8f, 0.8f);
        });
        box = AddBox(boxHalf, bx, by, bz, 0.2f, 0.2f, 1);
    }
    void BoxBounds(float margin, Vec3* lo, Vec3* hi) {
        const cObject* o = Object(box);
        const Vec3 c = o->position;
        const float h = boxHalf + margin;
        *lo = {c.x - h, c.y - h, c.z - h};
        *hi = {c.x + h, c.y + h, c.z + h};
    }

    // Draws the scene with and without the stencil effects. Wall pixels whose
    // sight of the light is blocked by the box read 0.4 x the unshadowed value
    // (the default colour's alpha 0.6), others are unchanged. With
    // `throughVolume`, the pixels whose eye ray passes the volume before the
    // wall are the darkened ones instead (front faces counted alone).
    void ExpectShadow(const Vec3& light, bool throughVolume = false, bool expectNone = false) {
        e->stencilEffects = 1;
        const Frame shaded = Draw();
        e->stencilEffects = 0;
        const Frame plain = Draw();
        e->stencilEffects = 1;
        Vec3 lo, hi, glo, ghi;
        BoxBounds(-0.12f, &lo, &hi);
        BoxBounds(0.12f, &glo, &ghi);
        int inside = 0, outside = 0, bad = 0;
        for (int y = 0; y < kSize; y++) {
            for (int x = 0; x < kSize; x++) {
                const Vec3 d = Ray(x, y);
                const Vec3 w = {d.x * -kWallZ, d.y * -kWallZ, kWallZ};
                if (SegmentHitsBox({0, 0, 0}, w, glo, ghi)) continue;  // the box itself
                bool in = false, near = false;
                if (throughVolume) {
                    for (int k = 1; k < 64; k++) {
                        const float t = float(k) / 64;
                        const Vec3 p = {w.x * t, w.y * t, w.z * t};
                        in = in || SegmentHitsBox(p, light, lo, hi);
                        near = near || SegmentHitsBox(p, light, glo, ghi);
                    }
                } else {
                    in = SegmentHitsBox(w, light, lo, hi);
                    near = SegmentHitsBox(w, light, glo, ghi);
                }
                if (expectNone) in = false;
                if (!in && near && !expectNone) continue;  // the shadow's edge
                const auto s = shaded.At(x, y), p = plain.At(x, y);
                bool ok = true;
                for (int c = 0; c < 3; c++) {
                    const int want = in ? int(p[c] * 0.4f + 0.5f) : p[c];
                    ok = ok && std::abs(int(s[c]) - want) <= 2;
                }
                if (in) {
                    inside++;
                    ok = ok && p[0] > 20;
                } else {
                    outside++;
                }
                if (!ok && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << (in ? " in" : " out")
                                  << " shadow: " << int(s[0]) << " against unshadowed " << int(p[0]);
            }
        }
        if (!expectNone) {
            EXPECT_GT(inside, 150);
        }
        EXPECT_GT(outside, 1500);
        if (bad) {
            SaveFrame(shaded, FailureImagePath());
            SaveFrame(plain, FailureImagePath());
        }
    }
};

TEST_F(ShadowTest, StartupSettingsRefuseActiveButBuildTheNeighbours) {
    Build(0, 0, 6);
    AddLight(1.5f, 0, 2);
    cScriptRunner runner(e, "no-script.txt");
    int64_t answer = 0;
    auto run = [&](uint8_t kind, const char* word, float v0 = 0, float v1 = 0) {
        cScriptRunner::Dispatch(&runner, kind, word, &answer, v0, v1, 0, 0, 0);
        return answer;
    };
    const Frame before = Draw();
    const int s = int(run(kCmdNew, "cShadow", float(box), float(box)));
    ASSERT_GE(s, 0);
    const cFaceGroup& g = Object(box)->meshes[0].groups[0];
    ASSERT_NE(g.adjacency, nullptr);
    for (int t = 0; t < g.faceCount; t++)
        for (int k = 0; k < 3; k++) EXPECT_GE(g.adjacency[t].neighbour[k], 0);
    run(kCmdShadow, "active", float(s), 1);
    EXPECT_EQ(run(kCmdStatus, "cShadow", float(s)), 0);
    EXPECT_EQ(e->shadows[s]->displayList, 0u);
    const Frame after = Draw();
    EXPECT_EQ(after.rgba, before.rgba);

    // One value: the geometry is object 0 (here the wall), built as well.
    const int t = int(run(kCmdNew, "cShadow", float(box)));
    EXPECT_EQ(e->shadows[t]->caster, box);
    EXPECT_EQ(e->shadows[t]->geometry, 0);
    EXPECT_NE(Object(wall)->meshes[0].groups[0].adjacency, nullptr);
    run(kCmdShadow, "color", float(t), 0.5f);
    run(kCmdShadow, "volume", float(t), 2);
    run(kCmdShadow, "nolight", float(t), 0.5f);
    EXPECT_FLOAT_EQ(e->shadows[t]->color[0], 0.5f);
    EXPECT_EQ(e->shadows[t]->singlePass, 1);
    EXPECT_EQ(e->shadows[t]->allLights, 1);
    EXPECT_EQ(run(kCmdDelete, "cShadow", float(t)), 1);
    EXPECT_EQ(e->shadows[t], nullptr);
}

TEST_F(ShadowTest, WallPixelsInTheVolumeAreDarkenedAndFollowTheBox) {
    Build(0, 0, 6);
    AddLight(1.5f, 0, 2);
    e->stencilEffects = 1;
    cShadow* s = e->shadows[e->NewShadow(box, box)];
    ASSERT_EQ(s->SetActive(1), 1);
    ExpectShadow({1.5f, 0, -2});
    Object(box)->SetPosition(0.4f, 0.7f, 6.5f);
    ExpectShadow({1.5f, 0, -2});
}

TEST_F(ShadowTest, NoLightCastsFromSwitchedOffLights) {
    Build(0, 0, 6);
    cLight* l = AddLight(1.5f, 0, 2);
    e->stencilEffects = 1;
    cShadow* s = e->shadows[e->NewShadow(box, -1)];
    EXPECT_EQ(s->geometry, box);
    ASSERT_EQ(s->SetActive(1), 1);
    l->SetActive(0);
    ExpectShadow({1.5f, 0, -2}, false, true);  // a switched-off light casts nothing
    s->SetNoLight(1);
    Object(box)->dirty = 1;
    ExpectShadow({1.5f, 0, -2});
}

// A light beside the box sends the volume across the view in front of the
// wall: both passes cancel out, the front faces alone darken what lies behind.
TEST_F(ShadowTest, VolumeCountsFrontFacesOnly) {
    Build(0, 0, 6);
    AddLight(10, 0, 6);
    e->stencilEffects = 1;
    cShadow* s = e->shadows[e->NewShadow(box, box)];
    ASSERT_EQ(s->SetActive(1), 1);
    ExpectShadow({10, 0, -6}, false, true);
    s->SetVolume(1);
    ExpectShadow({10, 0, -6}, true);
}

// Polygons are counted when the volume is built: 2 per silhouette quad, all
// lights in one list.
TEST_F(ShadowTest, SilhouetteQuadsOfALitCubeAndTwoLightsInOneList) {
    const int cube = Add([](cObject& o) {
        rendertest::BuildCube(o, 0.5f);
        o.SetPosition(0, 0, 5);
    });
    AddLight(1000, 0, 5);
    e->stencilEffects = 1;
    Draw();
    Object(cube)->dirty = 1;
    const int plain = (Draw(), polygons);
    cShadow* s = e->shadows[e->NewShadow(cube, cube)];
    ASSERT_EQ(s->SetActive(1), 1);
    Object(cube)->dirty = 1;
    Draw();
    EXPECT_EQ(polygons, plain + 8);
    const unsigned first = s->displayList;
    EXPECT_NE(first, 0u);
    Draw();
    EXPECT_EQ(polygons, plain) << "not dirty: the list is kept";
    EXPECT_EQ(s->displayList, first);
    AddLight(-1000, 0, 5);  // marks every object dirty
    Draw();
    EXPECT_EQ(polygons, plain + 16);
    EXPECT_TRUE(glIsList(s->displayList));
    EXPECT_FALSE(glIsList(first) && first != s->displayList);
}

// Slots out of range, emptied slots and groups without neighbours: nothing is
// built or drawn, nothing is touched out of bounds.
TEST_F(ShadowTest, DamagedSlotsDrawNothing) {
    Build(0, 0, 6);
    AddLight(1.5f, 0, 2);
    e->stencilEffects = 1;
    const Frame plain = Draw();
    auto make = [&](int caster, int geometry) { return e->shadows[e->NewShadow(caster, geometry)]; };
    cShadow* outside = make(500, box);  // caster beyond the table
    EXPECT_EQ(outside->SetActive(1), 1);
    cShadow* negative = make(-7, box);
    EXPECT_EQ(negative->SetActive(1), 1);
    cShadow* farGeometry = make(box, 500);
    EXPECT_EQ(farGeometry->SetActive(1), 0);
    cShadow* wrapped = make(box, 70000);  // 16 bits: 4464
    EXPECT_EQ(wrapped->geometry, 4464);
    EXPECT_EQ(wrapped->SetActive(1), 0);
    for (cShadow* s : {outside, negative}) s->DrawVolume();
    Object(box)->dirty = 1;
    EXPECT_EQ(Draw().rgba, plain.rgba);
    EXPECT_EQ(outside->displayList, 0u);

    // A shadow whose geometry slot receives another object: its groups have
    // no neighbours and give no quads; a deleted caster draws nothing.
    cShadow* s = make(box, box);
    ASSERT_EQ(s->SetActive(1), 1);
    e->DeleteObject(box);
    e->stencilEffects = 0;
    const Frame without = Draw();
    e->stencilEffects = 1;
    EXPECT_EQ(Draw().rgba, without.rgba);
    const int again = AddBox(boxHalf, 0, 0, 6, 0.2f, 0.2f, 1);
    ASSERT_EQ(again, box);
    ASSERT_EQ(Object(box)->meshes[0].groups[0].adjacency, nullptr);
    const int base = (Object(box)->dirty = 1, e->stencilEffects = 0, Draw(), polygons);
    e->stencilEffects = 1;
    Object(box)->dirty = 1;
    const Frame refilled = Draw();
    EXPECT_EQ(polygons, base);
    EXPECT_EQ(refilled.rgba, plain.rgba);
}

}  // namespace
}  // namespace stenciltest
