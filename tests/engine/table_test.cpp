// The object table: answers and counts over create and delete sequences.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include "commands/script_runner.h"
#include "effects/bloom.h"
#include "effects/blur.h"
#include "effects/csg.h"
#include "effects/deform.h"
#include "effects/flare.h"
#include "effects/fluide.h"
#include "effects/framer.h"
#include "effects/glow.h"
#include "effects/particle.h"
#include "effects/radio.h"
#include "effects/shadow.h"
#include "effects/shadow_map.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "engine/engine.h"
#include "engine/slot_array.h"
#include "scene/light.h"
#include "scene/object.h"
#include "support/headless.h"

namespace {

// A plain payload for the slot-array tests: the value given to each maker shows which Create call
// filled a slot.
struct Probe {
    int value = 0;
    explicit Probe(int v) : value(v) {}
};

// Create calls the maker only when a slot is free and answers that slot's index. The count is one
// past the highest occupied slot. With slots 0, 1 and 2 filled the count is 3. Deleting 1 keeps it
// at 3, and deleting 2 drops it to 2.
TEST(SlotArray, FirstEmptyCountAndRecount) {
    cSlotArray<Probe, 4> a;
    EXPECT_EQ(a.Create([] { return new Probe(0); }), 0);
    EXPECT_EQ(a.Create([] { return new Probe(1); }), 1);
    EXPECT_EQ(a.Create([] { return new Probe(2); }), 2);
    EXPECT_EQ(a.count, 3);
    a.Delete(1);
    EXPECT_EQ(a.count, 3);  // a hole below the count
    EXPECT_EQ(a[1], nullptr);
    // Slot 1 is now the first empty one, so the next creation lands there rather than at the
    // count.
    EXPECT_EQ(a.Create([] { return new Probe(9); }), 1);
    EXPECT_EQ(a[1]->value, 9);
    a.Delete(2);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.Create([] { return new Probe(2); }), 2);
    EXPECT_EQ(a.Create([] { return new Probe(3); }), 3);
    EXPECT_EQ(a.Create([] { return new Probe(4); }), -1);  // full: nothing made
    EXPECT_EQ(a.count, 4);
    // Indices below zero, or at or past the capacity of 4, read as null. Delete ignores them, so
    // the count stays at 4.
    for (int bad : {-1, 4, 1000, -1000}) {
        EXPECT_EQ(a[bad], nullptr);
        a.Delete(bad);  // out of range changes nothing
        EXPECT_EQ(a.count, 4);
    }
    // DeleteAll brings the count back to zero, which makes slot 0 the first empty slot again.
    a.DeleteAll();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.FirstEmpty(), 0);
}

// With a capacity of 1 the array converts to a bool and to a pointer, and forwards ->, so it reads
// as its only slot.
TEST(SlotArray, SingleSlotReadsAsPointer) {
    cSlotArray<Probe, 1> one;
    EXPECT_FALSE(one);
    one.Put(0, new Probe(5));
    EXPECT_TRUE(one);
    EXPECT_EQ(one->value, 5);
    one.Delete(0);
    EXPECT_EQ(static_cast<Probe*>(one), nullptr);
}

// gtest builds a fresh fixture for each test, so every table starts empty and each test begins
// from slot 0.
class Table : public ::testing::Test {
protected:
    TestBundle bundle;
    HeadlessEngine h{bundle, 32, 32, false};
    cEngine& e = *h.engine;
};

// One row per array kind: its creator and deleter, its count and size.
struct ArrayKind {
    const char* name;
    // Answers the slot the new instance took, or -1 once the table is full.
    std::function<int(cEngine&)> create;
    // Answers the deleter's result, which the test expects to be 1 in every case, even for an
    // empty or out-of-range slot.
    std::function<int(cEngine&, int)> remove;
    std::function<int(cEngine&)> count;
    // Reads the slot straight from the engine's array, without going through the count.
    std::function<bool(cEngine&, int)> occupied;
    // The capacity that the test fills up to and uses for its out-of-range index.
    int size;
};

// Every kind holds 199 slots except lights, which hold 8. Objects are loaded from a name with no
// file behind it, and the test still expects each load to take a slot.
std::vector<ArrayKind> ArrayKinds() {
    return {
        {"cObject", [](cEngine& e) { return e.LoadObject("missing"); },
         [](cEngine& e, int n) { return e.DeleteObject(n); }, [](cEngine& e) { return e.objectCount; },
         [](cEngine& e, int n) { return e.objects[n] != nullptr; }, 199},
        {"cShadow", [](cEngine& e) { return e.NewShadow(0, 0); },
         [](cEngine& e, int n) { return e.DeleteShadow(n); }, [](cEngine& e) { return e.shadowCount; },
         [](cEngine& e, int n) { return e.shadows[n] != nullptr; }, 199},
        {"cFlare", [](cEngine& e) { return e.NewFlare(-1); },
         [](cEngine& e, int n) { return e.DeleteFlare(n); }, [](cEngine& e) { return e.flareCount; },
         [](cEngine& e, int n) { return e.flares[n] != nullptr; }, 199},
        {"cCSG", [](cEngine& e) { return e.NewCSG(0, 1, 1); },
         [](cEngine& e, int n) { return e.DeleteCSG(n); }, [](cEngine& e) { return e.csgCount; },
         [](cEngine& e, int n) { return e.csgs[n] != nullptr; }, 199},
        {"cLight", [](cEngine& e) { return e.NewLight(-1); },
         [](cEngine& e, int n) { return e.DeleteLight(n); }, [](cEngine& e) { return e.lightCount; },
         [](cEngine& e, int n) { return e.lights[n] != nullptr; }, 8},
        {"cWater", [](cEngine& e) { return e.NewWater(0); },
         [](cEngine& e, int n) { return e.DeleteWater(n); }, [](cEngine& e) { return e.waterCount; },
         [](cEngine& e, int n) { return e.waters[n] != nullptr; }, 199},
        {"cFluide", [](cEngine& e) { return e.NewFluide(0); },
         [](cEngine& e, int n) { return e.DeleteFluide(n); }, [](cEngine& e) { return e.fluideCount; },
         [](cEngine& e, int n) { return e.fluides[n] != nullptr; }, 199},
        {"cTexgfx", [](cEngine& e) { return e.NewTexgfx(0); },
         [](cEngine& e, int n) { return e.DeleteTexgfx(n); }, [](cEngine& e) { return e.texgfxCount; },
         [](cEngine& e, int n) { return e.texgfxs[n] != nullptr; }, 199},
        {"cParticle", [](cEngine& e) { return e.NewParticle(-1); },
         [](cEngine& e, int n) { return e.DeleteParticle(n); }, [](cEngine& e) { return e.particleCount; },
         [](cEngine& e, int n) { return e.particles[n] != nullptr; }, 199},
        {"cDeform", [](cEngine& e) { return e.NewDeform(0); },
         [](cEngine& e, int n) { return e.DeleteDeform(n); }, [](cEngine& e) { return e.deformCount; },
         [](cEngine& e, int n) { return e.deforms[n] != nullptr; }, 199},
        {"cFramer", [](cEngine& e) { return e.NewFramer(-1); },
         [](cEngine& e, int n) { return e.DeleteFramer(n); }, [](cEngine& e) { return e.framerCount; },
         [](cEngine& e, int n) { return e.framers[n] != nullptr; }, 199},
    };
}

TEST_F(Table, EveryArrayKindAnswersSlotsCountsAndFull) {
    for (const ArrayKind& k : ArrayKinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.count(e), 0);
        // Slots 0, 1, 2; deleting 1 keeps the count and the next creation reuses it.
        EXPECT_EQ(k.create(e), 0);
        // Creations fill slots in index order while no hole is open.
        EXPECT_EQ(k.create(e), 1);
        EXPECT_EQ(k.create(e), 2);
        EXPECT_EQ(k.count(e), 3);
        EXPECT_EQ(k.remove(e, 1), 1);
        EXPECT_EQ(k.count(e), 3);
        EXPECT_FALSE(k.occupied(e, 1));
        EXPECT_EQ(k.create(e), 1);
        // Deleting the highest slot recounts down to the next occupied one.
        EXPECT_EQ(k.remove(e, 2), 1);
        // Removing the top slot drops the count from 3 to 2, since slot 1 below it is occupied.
        EXPECT_EQ(k.count(e), 2);
        EXPECT_EQ(k.remove(e, 0), 1);
        EXPECT_EQ(k.remove(e, 1), 1);
        EXPECT_EQ(k.count(e), 0);
        EXPECT_EQ(k.create(e), 0);
        EXPECT_EQ(k.count(e), 1);
        // Empty and out-of-range slots answer 1 and change nothing.
        for (int n : {5, -1, k.size, 100000, -100000}) {
            // Each of these indices is empty or outside the table, so the count of 1 from slot 0
            // stays.
            EXPECT_EQ(k.remove(e, n), 1);
            EXPECT_EQ(k.count(e), 1);
        }
        // Fill to full: the next creation answers -1.
        for (int i = 1; i < k.size; i++) ASSERT_EQ(k.create(e), i);
        // Slot 0 was already taken, so the loop above filled slots 1 to size-1 in order and left
        // the table full.
        EXPECT_EQ(k.count(e), k.size);
        EXPECT_EQ(k.create(e), -1);
        EXPECT_EQ(k.count(e), k.size);
        // A hole in the middle is the first empty slot.
        k.remove(e, k.size / 2);
        // The hole is at 99 for the 199-slot kinds and at 4 for lights. It lies below the count,
        // so it is the first empty slot and is filled before anything past the count.
        EXPECT_EQ(k.create(e), k.size / 2);
        // Every slot is removed, so each kind ends empty and its count reads 0.
        for (int i = 0; i < k.size; i++) k.remove(e, i);
        EXPECT_EQ(k.count(e), 0);
    }
}

// For the kinds held one at a time, creating answers 1 when it makes the instance and 0 when one
// already exists. Deleting answers 1 whether or not there was one.
TEST_F(Table, SingleKindsAnswerOneThenZero) {
    struct Single {
        const char* name;
        std::function<int(cEngine&)> create, remove;
        std::function<bool(cEngine&)> exists;
    };
    const Single kinds[] = {
        {"cSkybox", [](cEngine& e) { return e.NewSkybox(); }, [](cEngine& e) { return e.DeleteSkybox(); },
         [](cEngine& e) { return e.skybox != nullptr; }},
        {"cBlur", [](cEngine& e) { return e.NewBlur(); }, [](cEngine& e) { return e.DeleteBlur(); },
         [](cEngine& e) { return e.blur != nullptr; }},
        {"cGlow", [](cEngine& e) { return e.NewGlow(); }, [](cEngine& e) { return e.DeleteGlow(); },
         [](cEngine& e) { return e.glow != nullptr; }},
        {"cBloom", [](cEngine& e) { return e.NewBloom(); }, [](cEngine& e) { return e.DeleteBloom(); },
         [](cEngine& e) { return e.bloom != nullptr; }},
        {"cShadowMap", [](cEngine& e) { return e.NewShadowMap(); },
         [](cEngine& e) { return e.DeleteShadowMap(); }, [](cEngine& e) { return e.shadowMap != nullptr; }},
    };
    for (const Single& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.remove(e), 1);  // none exists: still 1
        EXPECT_EQ(k.create(e), 1);
        EXPECT_EQ(k.create(e), 0);
        EXPECT_TRUE(k.exists(e));
        EXPECT_EQ(k.remove(e), 1);
        EXPECT_FALSE(k.exists(e));
        EXPECT_EQ(k.create(e), 1);
    }
}

// NewBloom sets the defaults checked here the first time. A second call answers 0 and keeps that
// same instance, so the changed alpha of 0.9 is still there afterwards.
TEST_F(Table, SecondBloomKeepsTheFirstsSettings) {
    ASSERT_EQ(e.NewBloom(), 1);
    cBloom* first = e.bloom;
    EXPECT_EQ(first->size, 256);
    EXPECT_EQ(first->passes, 4);
    EXPECT_EQ(first->fullscreen, 0);
    EXPECT_EQ(first->spread, 2);
    EXPECT_FLOAT_EQ(first->alpha, 0.3f);
    first->alpha = 0.9f;
    EXPECT_EQ(e.NewBloom(), 0);
    EXPECT_EQ(static_cast<cBloom*>(e.bloom), first);
    EXPECT_FLOAT_EQ(e.bloom->alpha, 0.9f);
}

// NewRadio answers 1 on every call and puts a new baker in place of the old one. The saveMode of 0
// marked on the first baker is therefore back at its default of 1.
TEST_F(Table, BakerIsReplaced) {
    EXPECT_EQ(e.NewRadio(), 1);
    e.radio->saveMode = 0;  // marks the first baker
    EXPECT_EQ(e.NewRadio(), 1);
    ASSERT_TRUE(e.radio);
    EXPECT_EQ(e.radio->saveMode, 1);  // a new one with its defaults
    EXPECT_EQ(e.DeleteRadio(), 1);
    EXPECT_FALSE(e.radio);
    EXPECT_EQ(e.DeleteRadio(), 1);
}

// Each creator stores its value in the field's own type. A texgfx keeps the low 8 bits: 300 - 256
// = 44, and -1 gives 255. A deform's and a CSG's first object are int16, so 70000 becomes 4464 and
// 70001 becomes 4465. Lights, flares, particles and framers keep the value as given, negatives
// included.
TEST_F(Table, CreatorsStoreTheirValues) {
    int t = e.NewTexgfx(300);
    EXPECT_EQ(e.texgfxs[t]->object, 44);  // low 8 bits
    t = e.NewTexgfx(-1);
    EXPECT_EQ(e.texgfxs[t]->object, 255);
    EXPECT_EQ(e.lights[e.NewLight(3)]->object, 3);
    EXPECT_EQ(e.flares[e.NewFlare(-1)]->object, -1);
    EXPECT_EQ(e.particles[e.NewParticle(7)]->object, 7);
    EXPECT_EQ(e.framers[e.NewFramer(-5)]->target, -5);
    EXPECT_EQ(e.deforms[e.NewDeform(70000)]->object, int16_t(70000));
    cWater* w = e.waters[e.NewWater(4)];
    EXPECT_EQ(w->object, 4);
    EXPECT_EQ(w->mesh, 0);
    cFluide* f = e.fluides[e.NewFluide(6)];
    EXPECT_EQ(f->object, 6);
    EXPECT_EQ(f->mesh, 0);
    cShadow* s = e.shadows[e.NewShadow(2, -1)];
    EXPECT_EQ(s->caster, 2);
    EXPECT_EQ(s->geometry, 2);  // a negative geometry is the caster
    cCSG* c = e.csgs[e.NewCSG(70001, 5, 1)];
    EXPECT_EQ(c->object1, int16_t(70001));
    EXPECT_EQ(c->object2, 5);
    EXPECT_EQ(c->opmode, 1);
    // A new blur starts with a colour whose first component is 0.5 and whose fourth is 1.
    EXPECT_EQ(e.NewBlur(), 1);
    EXPECT_FLOAT_EQ(e.blur->color[0], 0.5f);
    EXPECT_FLOAT_EQ(e.blur->color[3], 1.0f);
}

// A new object copies the engine's drawPrimitive, which is 4 at start. SetDrawMode sets
// drawPrimitive and also rewrites it in every loaded object: mode 0 gives 1, and mode 7 gives 4
// again.
TEST_F(Table, ObjectsTakeTheEnginesPrimitiveAndDrawModeChangesAll) {
    int a = e.LoadObject("missing");
    EXPECT_EQ(e.objects[a]->primitive, 4);
    e.SetDrawMode(0);
    EXPECT_EQ(e.drawPrimitive, 1);
    EXPECT_EQ(e.objects[a]->primitive, 1);
    int b = e.LoadObject("missing");
    EXPECT_EQ(e.objects[b]->primitive, 1);
    e.SetDrawMode(7);
    EXPECT_EQ(e.objects[a]->primitive, 4);
    EXPECT_EQ(e.objects[b]->primitive, 4);
}

TEST_F(Table, LightsTakeTheirSlotsGlLight) {
    // With the count, two lights would share one GL light after a deletion.
    for (int i = 0; i < 3; i++) e.NewLight(-1);
    // Slot 0 is freed while slots 1 and 2 stay, so the next light reuses slot 0 with the count
    // still at 3.
    e.DeleteLight(0);
    int s = e.NewLight(-1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e.lights[0]->glLight, GL_LIGHT0);
    e.DeleteLight(1);
    EXPECT_EQ(e.NewLight(-1), 1);
    for (int i = 3; i < 8; i++) EXPECT_EQ(e.NewLight(-1), i);
    // Once slots 0 and 1 are refilled and 3 to 7 are added, the eight lights map one to one onto
    // GL_LIGHT0 to GL_LIGHT0 + 7. A ninth light is refused with -1.
    for (int i = 0; i < 8; i++) EXPECT_EQ(e.lights[i]->glLight, GL_LIGHT0 + i) << i;
    EXPECT_EQ(e.NewLight(-1), -1);
}

// Cleanup answers 1. It empties the object, light, flare and framer tables and removes bloom, the
// baker and the script runner. Settings such as fov and the clear colour are kept, and the emptied
// object table hands out slot 0 again.
TEST_F(Table, CleanupEmptiesEverythingAndKeepsSettings) {
    e.LoadObject("missing");
    e.NewLight(-1);
    e.NewFlare(0);
    e.NewBloom();
    e.NewRadio();
    e.NewFramer(0);
    e.fov = 33;
    e.clearColor[0] = 0.5f;
    EXPECT_EQ(e.Cleanup(), 1);
    EXPECT_EQ(e.objectCount + e.lightCount + e.flareCount + e.framerCount, 0);
    EXPECT_FALSE(e.bloom);
    EXPECT_FALSE(e.radio);
    EXPECT_FALSE(e.scriptRunner);
    EXPECT_FLOAT_EQ(e.fov, 33);
    EXPECT_FLOAT_EQ(e.clearColor[0], 0.5f);
    EXPECT_EQ(e.LoadObject("missing"), 0);
}

// IsValidIndex answers 0 for an empty slot, for an object with no mesh, and for -1 and 199, which
// lie outside the 199-slot object table.
TEST_F(Table, ValidIndexChecksEveryRange) {
    EXPECT_EQ(e.IsValidIndex(0, 0, -1, -1), 0);  // no object
    int s = e.LoadObject("missing");
    EXPECT_EQ(e.IsValidIndex(s, 0, -1, -1), 0);  // no mesh
    EXPECT_EQ(e.IsValidIndex(-1, 0, -1, -1), 0);
    EXPECT_EQ(e.IsValidIndex(199, 0, -1, -1), 0);
}

// Teardown with an instance of every kind and a runner: ASan's leak check
// sees anything left behind.
TEST(Teardown, EveryKindPresentLeavesNothing) {
    // The one-line script gives the engine a script runner, whose presence is checked after the
    // frames.
    TestBundle bundle({{"script.txt", "a = 1;\n"}});
    HeadlessEngine h(bundle, 32, 32, true);
    cEngine& e = *h.engine;
    e.LoadObject("missing");
    e.NewShadow(0, 0);
    e.NewFlare(0);
    e.NewCSG(0, 0, 1);
    e.NewLight(0);
    e.NewWater(0);
    e.NewFluide(0);
    e.NewTexgfx(0);
    e.NewParticle(0);
    e.NewSkybox();
    e.NewBlur();
    e.NewGlow();
    e.NewBloom();
    e.NewRadio();
    e.NewShadowMap();
    e.NewDeform(0);
    e.NewFramer(0);
    // Three frames are drawn with an instance of every kind in place before the engine is torn
    // down at the end of the scope.
    h.Frames(3);
    EXPECT_TRUE(e.scriptRunner);
}

}  // namespace

namespace {

// "cleanup" runs inside the runner's own drain: the runner leaves its slot at
// once but is freed only after the drain has returned.
TEST(Runner, RetiredInsideItsDrainIsFreedAfterIt) {
    // The bundle's one-line script makes the engine start with a runner, which the test then
    // retires.
    TestBundle bundle({{"script.txt", "a = 1;\n"}});
    HeadlessEngine h(bundle, 16, 16, true);
    cEngine& e = *h.engine;
    cScriptRunner* r = e.scriptRunner;
    ASSERT_TRUE(r);
    // Setting drainingRunner by hand makes Cleanup act as if it were running inside this runner's
    // own drain.
    e.drainingRunner = r;
    e.Cleanup();
    EXPECT_FALSE(e.scriptRunner);
    // The runner is parked in retiredRunner instead of being freed while its drain could still be
    // using it.
    EXPECT_EQ(e.retiredRunner, r);
    e.drainingRunner = nullptr;
    // One frame with no drain under way frees the parked runner.
    h.Frames(1);
    EXPECT_EQ(e.retiredRunner, nullptr);
    // Outside a drain the runner is freed at once.
    e.StartScript("script.txt");
    EXPECT_TRUE(e.scriptRunner);
    // StopScript answers 1 and, outside a drain, frees the runner at once, so nothing is parked.
    EXPECT_EQ(e.StopScript(), 1);
    EXPECT_FALSE(e.scriptRunner);
    EXPECT_EQ(e.retiredRunner, nullptr);
}

TEST(Runner, CleanupScriptEndsTheRunCleanly) {
    // The second line of this script clears the scene. The third line would set a red clear
    // colour.
    TestBundle bundle({{"script.txt", "new cBloom;\nscene cleanup;\nscene color(1, 0, 0);\n"}});
    TempDir out;
    std::string png = out.path + "/after.png";
    // The executable runs headless at 32 by 32 until the script is done, capped at 500 frames, and
    // grabs the last frame into the PNG.
    ProcessResult r = RunExecutable({"--headless", "--size", "32x32", "--until-done", "--frames", "500",
                                     "--grab", png, bundle.bundlePath});
    // A clean end means exit status 0 and nothing written to standard output.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The command after "cleanup" never ran: the frame keeps the start-up clear colour.
    Frame f;
    ASSERT_TRUE(ReadImageFile(png, &f));
    EXPECT_TRUE(AllPixelsNear(f, {0, 0, 0, 255})) << "a command after cleanup ran";
}

}  // namespace
