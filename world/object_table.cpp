// The object table: creators and deleters of every kind.
//
// Array kinds live in cSlotArray (first empty slot, count = highest occupied
// slot + 1). A creator constructs the instance before the count is raised and
// makes its attachment after the instance is stored; a full kind answers -1
// and makes nothing. Single kinds answer 1, or 0 when one exists, except the
// baker and the script runner, which replace the existing one. Deleters
// answer 1 and ignore empty or out-of-range slots.
#include <epoxy/gl.h>

#include <algorithm>
#include <type_traits>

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
#include "engine/kinds.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// Single kinds: construct into the empty slot; 0 when one exists.
template <class T, class Make>
int CreateSingle(cSlotArray<T, 1>& one, Make make) {
    // The factory runs only after this check, so when an instance already exists nothing is
    // constructed and the caller's answer is 0; NewSkybox, NewBlur, NewGlow, NewBloom and
    // NewShadowMap all go through here.
    if (one.slot[0]) return 0;
    one.Put(0, make());
    return 1;
}

// Array kinds: the step that follows construction, on the new instance of
// slot s; a full kind (s = -1) gets none.
template <class T, int N, class Step>
int Then(cSlotArray<T, N>& kind, int s, Step step) {
    // The follow-up step runs only on a real slot, and the slot number, or -1, passes through as
    // the creator's answer. LoadObject on a full table therefore answers -1 without calling Load.
    if (s >= 0) step(kind.slot[s]);
    return s;
}

// Array kinds: clear the instance's flag, destroy it, recount.
template <class T, int N, class Flag>
int DeleteIn(cSlotArray<T, N>& kind, int n, Flag flag) {
    // The instance's flag is cleared before Delete destroys it and recounts. Single kinds pass
    // slot 0, and framers pass their playing flag rather than active.
    if (T* p = kind[n]) p->*flag = 0;
    kind.Delete(n);
    return 1;
}

}  // namespace

// Answers the new slot, or -1 when the kind is full.
int cEngine::LoadObject(const char* baseName) {
    // Read once stored: objectCount already includes the new object.
    return Then(objects, objects.Create([&] { return new cObject(this); }),
                [&](cObject* o) { o->Load(baseName); });
}

int cEngine::NewShadow(int caster, int geometry) {
    // Only the caster and geometry come from the caller; geometry is narrowed to int16_t, and the
    // remaining three constructor arguments are fixed here.
    return shadows.Create([&] { return new cShadow(this, caster, int16_t(geometry), 1, 0, 100); });
}

int cEngine::NewCSG(int object1, int object2, int flag) {
    // object1 is narrowed to int16_t and flag to uint8_t, so a flag of 256 reaches the constructor
    // as 0.
    return csgs.Create([&] { return new cCSG(this, int16_t(object1), object2, uint8_t(flag)); });
}

int cEngine::NewLight(int object) {
    // Builds on the slot-aware NewLight() rather than Create, then attaches the object to the
    // stored light.
    return Then(lights, NewLight(), [&](cLight* l) { l->object = object; });
}

int cEngine::NewLight() {
    // The light drives GL_LIGHT0 + its slot, so numbers stay unique after deletions.
    int s = lights.FirstEmpty();
    // A full light table answers -1 before any cLight is constructed.
    if (s < 0) return -1;
    // The slot is known before construction, so the light can be given its own number; Put then
    // stores it and raises the count.
    lights.Put(s, new cLight(this, s));
    return s;
}

int cEngine::NewFlare(int object) {
    return Then(flares, NewFlare(), [&](cFlare* f) { f->object = object; });
}

int cEngine::NewFlare() {
    return flares.Create([&] { return new cFlare(this); });
}

int cEngine::NewWater(int object) {
    return Then(waters, NewWater(), [&](cWater* w) { w->SetObject(object, 0); });
}

int cEngine::NewWater() {
    return waters.Create([&] { return new cWater(this); });
}

int cEngine::NewFluide(int object) {
    // DefineObject runs first and mesh is zeroed after it, so the fluide ends with mesh 0 whatever
    // DefineObject left there.
    return Then(fluides, NewFluide(), [&](cFluide* f) {
        f->DefineObject(object, 0);
        f->mesh = 0;
    });
}

int cEngine::NewFluide() {
    return fluides.Create([&] { return new cFluide(this); });
}

int cEngine::NewTexgfx(int object) {
    // Only the low eight bits are kept: 300 becomes 44, and -1 becomes 255.
    return Then(texgfxs, NewTexgfx(), [&](cTexgfx* t) { t->object = object & 0xff; });
}

int cEngine::NewTexgfx() {
    return texgfxs.Create([&] { return new cTexgfx(this); });
}

int cEngine::NewParticle(int object) {
    return Then(particles, NewParticle(), [&](cParticle* p) { p->object = object; });
}

int cEngine::NewParticle() {
    return particles.Create([&] { return new cParticle(this); });
}

int cEngine::NewFramer(int target) {
    return Then(framers, NewFramer(), [&](cFramer* f) { f->target = target; });
}

int cEngine::NewFramer() {
    return framers.Create([&] { return new cFramer(this); });
}

int cEngine::NewDeform(int object) {
    // object is narrowed to int16_t before it is stored.
    return Then(deforms, NewDeform(), [&](cDeform* d) { d->object = int16_t(object); });
}

int cEngine::NewDeform() {
    return deforms.Create([&] { return new cDeform(this); });
}

int cEngine::NewSkybox() {
    return CreateSingle(skybox, [&] { return new cSkybox(this); });
}

int cEngine::NewBlur() {
    return CreateSingle(blur, [&] { return new cBlur(this, 0.5f); });
}

int cEngine::NewGlow() {
    return CreateSingle(glow, [&] { return new cGlow(this, 256, 4, 2.0f, 0.3f); });
}

int cEngine::NewBloom() {
    return CreateSingle(bloom, [&] { return new cBloom(this, 256, 4, 0, 2.0f, 0.3f); });
}

int cEngine::NewRadio() {
    // Unlike the other single kinds, a second call replaces the baker rather than answering 0, so
    // this always answers 1.
    DeleteRadio();  // the old baker finishes its output first
    radio.Put(0, new cRadio(this));
    return 1;
}

int cEngine::NewShadowMap() {
    return CreateSingle(shadowMap, [&] { return new cShadowMap(this, 256); });
}

int cEngine::StartScript(const char* fileName) {
    // The old runner is stopped and stored or freed before the new one is constructed.
    RetireScriptRunner();
    // Stored only once constructed: while it parses, the engine has no runner.
    cScriptRunner* runner = new cScriptRunner(this, fileName);
    scriptRunner.Put(0, runner);
    return 1;
}

void cEngine::RetireScriptRunner() {
    cScriptRunner* r = scriptRunner;
    if (!r) return;
    // Emptying the slot before Stop means a repeated retire finds no runner and returns at once.
    scriptRunner.slot[0] = nullptr;
    r->Stop();
    // RenderFrame sets drainingRunner around RunPendingCommands and deletes retiredRunner after it
    // returns. A runner retired from within its own commands is therefore parked here rather than
    // freed under its running call.
    if (r == drainingRunner) {
        // Inside its own drain: free it once RunPendingCommands has returned.
        retiredRunner = r;
    } else {
        delete r;
    }
}

int cEngine::DeleteObject(int n) {
    // The baker forgets the object only when the slot is occupied, and it does so before DeleteIn
    // frees it.
    if (radio && objects[n]) radio->ForgetObject(n);
    return DeleteIn(objects, n, &cObject::active);
}
int cEngine::DeleteShadow(int n) { return DeleteIn(shadows, n, &cShadow::active); }
int cEngine::DeleteCSG(int n) { return DeleteIn(csgs, n, &cCSG::active); }
int cEngine::DeleteFlare(int n) { return DeleteIn(flares, n, &cFlare::active); }
int cEngine::DeleteWater(int n) { return DeleteIn(waters, n, &cWater::active); }
int cEngine::DeleteFluide(int n) { return DeleteIn(fluides, n, &cFluide::active); }
int cEngine::DeleteTexgfx(int n) { return DeleteIn(texgfxs, n, &cTexgfx::active); }
int cEngine::DeleteParticle(int n) { return DeleteIn(particles, n, &cParticle::active); }
int cEngine::DeleteDeform(int n) { return DeleteIn(deforms, n, &cDeform::active); }
// Framers mark liveness with playing rather than active, so that is the flag cleared here.
int cEngine::DeleteFramer(int n) { return DeleteIn(framers, n, &cFramer::playing); }

int cEngine::DeleteLight(int n) {
    // Lights are switched off and marked disabled before the slot is freed. An empty slot skips
    // this, and Delete is still called on it.
    if (cLight* l = lights[n]) {
        l->enabled = 0;
        l->Disable();
    }
    lights.Delete(n);
    return 1;
}

// Single kinds always delete through slot 0.
int cEngine::DeleteSkybox() { return DeleteIn(skybox, 0, &cSkybox::active); }
int cEngine::DeleteBlur() { return DeleteIn(blur, 0, &cBlur::active); }
int cEngine::DeleteGlow() { return DeleteIn(glow, 0, &cGlow::active); }
int cEngine::DeleteBloom() { return DeleteIn(bloom, 0, &cBloom::active); }
int cEngine::DeleteShadowMap() { return DeleteIn(shadowMap, 0, &cShadowMap::active); }

int cEngine::DeleteRadio() {
    // Always answers 1, whether or not a baker existed.
    radio.Delete(0);  // ~cRadio finishes the bake's output
    return 1;
}

// Every object's face groups that are not mid-bake lose their lightmap texture and coordinates.
// MaterialsChanged then runs once per object, even when none of its groups changed.
int cEngine::ResetLightmaps() {
    for (int i = 0; i < objectCount; i++) {
        cObject* o = objects[i];
        if (!o) continue;
        for (int m = 0; m < o->meshCount; m++)
            for (int g = 0; g < o->meshes[m].groupCount; g++) {
                cFaceGroup& group = o->meshes[m].groups[g];
                if (group.baking) continue;  // its lightmap slot parks the base texture
                // A lightmap of 0 means none, so only a nonzero one is handed to DeleteTexture.
                if (group.lightmap != 0) DeleteTexture(group.lightmap);
                group.lightmap = 0;
                // The coordinates are freed even when lightmap was already 0, and delete[] on
                // nullptr does nothing.
                delete[] group.lightmapCoords;
                group.lightmapCoords = nullptr;
            }
        o->MaterialsChanged();
    }
    return 1;
}

// ---- the table of kinds ------------------------------------------------------

namespace {

template <auto A>
constexpr int SizeOf() {
    // The slot count comes from the static Size() of the member's slot-array type. The same
    // template therefore yields 1 for single kinds and the table size for array kinds.
    return std::remove_reference_t<decltype(std::declval<cEngine&>().*A)>::Size();
}
template <auto A>
void FreeSlot(cEngine& e, int i) {
    (e.*A).Free(i);
}
template <auto A>
void Forget(cEngine& e) {
    (e.*A).Clear();
}
// The flag F of the instance in slot i (slot 0 for a single kind), 0 when empty.
template <auto A, auto F>
int Status(cEngine& e, int i) {
    // A single kind reads slot 0 whatever i is asked for, so the skybox's status at i = 5 is that
    // of slot 0.
    auto* p = (e.*A).Get(SizeOf<A>() == 1 ? 0 : i);
    return p ? int(p->*F) : 0;
}

void FreeLight(cEngine& e, int i) {
    // Used in the light row in place of FreeSlot, so that cleanup switches each light off before
    // freeing it.
    if (cLight* l = e.lights[i]) l->Disable();
    e.lights.Free(i);
}
// The slot index is ignored. The runner kind has one slot, so cleanup calls this once.
void RetireRunner(cEngine& e, int) { e.RetireScriptRunner(); }

#define SLOTS(member) SizeOf<&cEngine::member>()
// Expands to two row entries, the per-slot free and the whole-kind forget, which fill the last two
// columns of a row.
#define KEEP(member) FreeSlot<&cEngine::member>, Forget<&cEngine::member>

}  // namespace

// Orders: new, delete, status, cleanup (-1: not in that list).
constexpr cKindRow kKinds[kKindCount] = {
    {kKindObject, SLOTS(objects), nullptr, -1, "cObject", 0, "cObject", 14, 15, nullptr,
     [](cEngine& e, int n) { return e.DeleteObject(n); }, Status<&cEngine::objects, &cObject::active>,
     KEEP(objects)},
    {kKindShadow, SLOTS(shadows), "cShadow", 9, "cShadow", 1, "cShadow", 10, 13,
     [](cEngine& e, int v0, int v1) { return e.NewShadow(v0, v1); },
     [](cEngine& e, int n) { return e.DeleteShadow(n); }, Status<&cEngine::shadows, &cShadow::active>,
     KEEP(shadows)},
    {kKindFlare, SLOTS(flares), "cFlare", 4, "cFlare", 7, "cFlare", 4, 8,
     [](cEngine& e, int v0, int) { return e.NewFlare(v0); },
     [](cEngine& e, int n) { return e.DeleteFlare(n); }, Status<&cEngine::flares, &cFlare::active>,
     KEEP(flares)},
    {kKindCSG, SLOTS(csgs), "cCSG", 10, "cCSG", 5, "cCSG", 11, 14,
     [](cEngine& e, int v0, int v1) { return e.NewCSG(v0, v1, 1); },
     [](cEngine& e, int n) { return e.DeleteCSG(n); }, Status<&cEngine::csgs, &cCSG::active>, KEEP(csgs)},
    {kKindLight, SLOTS(lights), "cLight", 3, "cLight", 6, "cLight", 3, 17,
     [](cEngine& e, int v0, int) { return e.NewLight(v0); },
     [](cEngine& e, int n) { return e.DeleteLight(n); }, Status<&cEngine::lights, &cLight::enabled>,
     FreeLight, Forget<&cEngine::lights>},
    {kKindWater, SLOTS(waters), "cWater", 5, "cWater", 8, "cWater", 5, 11,
     [](cEngine& e, int v0, int) { return e.NewWater(v0); },
     [](cEngine& e, int n) { return e.DeleteWater(n); }, Status<&cEngine::waters, &cWater::active>,
     KEEP(waters)},
    {kKindFluide, SLOTS(fluides), "cFluide", 11, "cFluide", 9, "cFluide", 6, 12,
     [](cEngine& e, int v0, int) { return e.NewFluide(v0); },
     [](cEngine& e, int n) { return e.DeleteFluide(n); }, Status<&cEngine::fluides, &cFluide::active>,
     KEEP(fluides)},
    {kKindTexgfx, SLOTS(texgfxs), "cTexgfx", 12, "cTexgfx", 10, "cTextgfx", 12, 7,
     [](cEngine& e, int v0, int) { return e.NewTexgfx(v0); },
     [](cEngine& e, int n) { return e.DeleteTexgfx(n); }, Status<&cEngine::texgfxs, &cTexgfx::active>,
     KEEP(texgfxs)},
    {kKindParticle, SLOTS(particles), "cParticle", 2, "cParticle", 11, "cParticle", 2, 9,
     [](cEngine& e, int v0, int) { return e.NewParticle(v0); },
     [](cEngine& e, int n) { return e.DeleteParticle(n); }, Status<&cEngine::particles, &cParticle::active>,
     KEEP(particles)},
    {kKindSkybox, SLOTS(skybox), "cSkybox", 13, "cSkybox", 12, "cSkybox", 13, 1,
     [](cEngine& e, int, int) { return e.NewSkybox(); }, [](cEngine& e, int) { return e.DeleteSkybox(); },
     Status<&cEngine::skybox, &cSkybox::active>, KEEP(skybox)},
    {kKindBlur, SLOTS(blur), "cBlur", 8, "cBlur", 2, "cBlur", 9, 2,
     [](cEngine& e, int, int) { return e.NewBlur(); }, [](cEngine& e, int) { return e.DeleteBlur(); },
     Status<&cEngine::blur, &cBlur::active>, KEEP(blur)},
    {kKindGlow, SLOTS(glow), "cGlow", 7, "cGlow", 3, "cGlow", 8, 3,
     [](cEngine& e, int, int) { return e.NewGlow(); }, [](cEngine& e, int) { return e.DeleteGlow(); },
     Status<&cEngine::glow, &cGlow::active>, KEEP(glow)},
    {kKindBloom, SLOTS(bloom), "cBloom", 6, "cBloom", 4, "cBloom", 7, 4,
     [](cEngine& e, int, int) { return e.NewBloom(); }, [](cEngine& e, int) { return e.DeleteBloom(); },
     Status<&cEngine::bloom, &cBloom::active>, KEEP(bloom)},
    {kKindScriptRunner, SLOTS(scriptRunner), nullptr, -1, nullptr, -1, nullptr, -1, 6, nullptr, nullptr,
     nullptr, RetireRunner, Forget<&cEngine::scriptRunner>},
    {kKindRadio, SLOTS(radio), "cRad", 14, "cRadio", 15, nullptr, -1, 0,
     [](cEngine& e, int, int) { return e.NewRadio(); }, [](cEngine& e, int) { return e.DeleteRadio(); },
     nullptr, KEEP(radio)},
    {kKindShadowMap, SLOTS(shadowMap), nullptr, -1, nullptr, -1, nullptr, -1, 5, nullptr, nullptr, nullptr,
     KEEP(shadowMap)},
    {kKindDeform, SLOTS(deforms), "cDeform", 1, "cDeform", 13, "cDeform", 1, 10,
     [](cEngine& e, int v0, int) { return e.NewDeform(v0); },
     [](cEngine& e, int n) { return e.DeleteDeform(n); }, Status<&cEngine::deforms, &cDeform::active>,
     KEEP(deforms)},
    {kKindFramer, SLOTS(framers), "cFramer", 0, "cFramer", 14, "cFramer", 0, 16,
     [](cEngine& e, int v0, int) { return e.NewFramer(v0); },
     [](cEngine& e, int n) { return e.DeleteFramer(n); }, Status<&cEngine::framers, &cFramer::playing>,
     KEEP(framers)},
};
// The row count is tied to kKindCount at compile time, so adding a kind without a row fails to
// build.
static_assert(sizeof kKinds / sizeof kKinds[0] == kKindCount, "one row per kind");

namespace {
// Rows are checked to sit at the index of their own kind, so kKinds[kind] can be read directly
// without a search.
constexpr bool RowsInKindOrder() {
    for (int i = 0; i < kKindCount; i++)
        if (kKinds[i].kind != i) return false;
    return true;
}
static_assert(RowsInKindOrder(), "row i is the kind i");
}  // namespace

#undef SLOTS
#undef KEEP

// Gathers the rows whose chosen column is 0 or above and sorts them by that value. For the cleanup
// column all 18 rows qualify: the radio (0) comes first and the lights (17) come last, and the
// answer is 18. A -1 in a column leaves the row out, as with the object row in the new column.
int KindsInOrder(int8_t cKindRow::*column, const cKindRow* out[kKindCount]) {
    int n = 0;
    for (const cKindRow& k : kKinds)
        if (k.*column >= 0) out[n++] = &k;
    // std::sort is not stable, so rows with equal values would come out in an unspecified order.
    // Each column is meant to hold distinct values.
    std::sort(out, out + n,
              [column](const cKindRow* a, const cKindRow* b) { return a->*column < b->*column; });
    return n;
}

/* Not called by the engine itself. */

int cEngine::StopScript() {
    // Clears running first, so a runner parked mid-drain does not run again. The retire then frees
    // it or parks it.
    if (cScriptRunner* r = scriptRunner) r->SetRunning(0);
    RetireScriptRunner();
    return 1;
}

// A group or vertex of -1 skips that check. For example, (3, 0, -1, 5) tests only object 3, mesh 0
// and vertex 5.
int cEngine::IsValidIndex(int object, int mesh, int group, int vertex) {
    cObject* o = objects[object];
    // An object with no mesh array is rejected even when meshCount is positive.
    if (!o || mesh < 0 || mesh >= o->meshCount || !o->meshes) return 0;
    const cMesh& m = o->meshes[mesh];
    if (group != -1 && (group < 0 || group >= m.groupCount)) return 0;
    if (vertex != -1 && (vertex < 0 || vertex >= m.vertexCount)) return 0;
    return 1;
}

void cEngine::SetFramersPlaying(int flag) {
    // Every framer below the count gets the same flag, narrowed to uint8_t, so 256 becomes 0.
    for (int i = 0; i < framerCount; i++)
        if (cFramer* f = framers[i]) f->playing = uint8_t(flag);
}
