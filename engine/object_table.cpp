// The object table: creators and deleters of every kind.
//
// Array kinds live in cSlotArray (first empty slot, count = highest occupied
// slot + 1). A creator constructs the instance before the count is raised and
// makes its attachment after the instance is stored; a full kind answers -1
// and makes nothing. Single kinds answer 1, or 0 when one exists, except the
// baker and the script runner, which replace the existing one. Deleters
// answer 1 and ignore empty or out-of-range slots.
#include <epoxy/gl.h>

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
#include "parser/script_runner.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// Single kinds: construct into the empty slot; 0 when one exists.
template <class T, class Make>
int CreateSingle(cSlotArray<T, 1>& one, Make make) {
    if (one.slot[0]) return 0;
    one.Put(0, make());
    return 1;
}

// Array kinds: the step that follows construction, on the new instance of
// slot s; a full kind (s = -1) gets none.
template <class T, int N, class Step>
int Then(cSlotArray<T, N>& kind, int s, Step step) {
    if (s >= 0) step(kind.slot[s]);
    return s;
}

// Array kinds: clear the instance's flag, destroy it, recount.
template <class T, int N, class Flag>
int DeleteIn(cSlotArray<T, N>& kind, int n, Flag flag) {
    if (T* p = kind[n]) p->*flag = 0;
    kind.Delete(n);
    return 1;
}

}  // namespace

int cEngine::LoadObject(const char* baseName) {
    // Read once stored: objectCount already includes the new object.
    return Then(objects, objects.Create([&] { return new cObject(this); }),
                [&](cObject* o) { o->Load(baseName); });
}

int cEngine::NewShadow(int caster, int geometry) {
    return shadows.Create([&] { return new cShadow(this, caster, int16_t(geometry), 1, 0, 100); });
}

int cEngine::NewCSG(int object1, int object2, int flag) {
    return csgs.Create([&] { return new cCSG(this, int16_t(object1), object2, uint8_t(flag)); });
}

int cEngine::NewLight(int object) {
    return Then(lights, NewLight(), [&](cLight* l) { l->object = object; });
}

int cEngine::NewLight() {
    // The light drives GL_LIGHT0 + its slot, so numbers stay unique after deletions.
    int s = lights.FirstEmpty();
    if (s < 0) return -1;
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
    return Then(fluides, NewFluide(), [&](cFluide* f) {
        f->DefineObject(object, 0);
        f->mesh = 0;
    });
}

int cEngine::NewFluide() {
    return fluides.Create([&] { return new cFluide(this); });
}

int cEngine::NewTexgfx(int object) {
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
    DeleteRadio();  // the old baker finishes its output first
    radio.Put(0, new cRadio(this));
    return 1;
}

int cEngine::NewShadowMap() {
    return CreateSingle(shadowMap, [&] { return new cShadowMap(this, 256); });
}

int cEngine::StartScript(const char* fileName) {
    RetireScriptRunner();
    // Stored only once constructed: while it parses, the engine has no runner.
    cScriptRunner* runner = new cScriptRunner(this, fileName);
    scriptRunner.Put(0, runner);
    return 1;
}

int cEngine::StopScript() {
    if (cScriptRunner* r = scriptRunner) r->SetRunning(0);
    RetireScriptRunner();
    return 1;
}

void cEngine::RetireScriptRunner() {
    cScriptRunner* r = scriptRunner;
    if (!r) return;
    scriptRunner.slot[0] = nullptr;
    r->Stop();
    if (r == drainingRunner) {
        // Inside its own drain: free it once RunPendingCommands has returned.
        retiredRunner = r;
    } else {
        delete r;
    }
}

int cEngine::DeleteObject(int n) { return DeleteIn(objects, n, &cObject::active); }
int cEngine::DeleteShadow(int n) { return DeleteIn(shadows, n, &cShadow::active); }
int cEngine::DeleteCSG(int n) { return DeleteIn(csgs, n, &cCSG::active); }
int cEngine::DeleteFlare(int n) { return DeleteIn(flares, n, &cFlare::active); }
int cEngine::DeleteWater(int n) { return DeleteIn(waters, n, &cWater::active); }
int cEngine::DeleteFluide(int n) { return DeleteIn(fluides, n, &cFluide::active); }
int cEngine::DeleteTexgfx(int n) { return DeleteIn(texgfxs, n, &cTexgfx::active); }
int cEngine::DeleteParticle(int n) { return DeleteIn(particles, n, &cParticle::active); }
int cEngine::DeleteDeform(int n) { return DeleteIn(deforms, n, &cDeform::active); }
int cEngine::DeleteFramer(int n) { return DeleteIn(framers, n, &cFramer::playing); }

int cEngine::DeleteLight(int n) {
    if (cLight* l = lights[n]) {
        l->enabled = 0;
        l->Disable();
    }
    lights.Delete(n);
    return 1;
}

int cEngine::DeleteSkybox() { return DeleteIn(skybox, 0, &cSkybox::active); }
int cEngine::DeleteBlur() { return DeleteIn(blur, 0, &cBlur::active); }
int cEngine::DeleteGlow() { return DeleteIn(glow, 0, &cGlow::active); }
int cEngine::DeleteBloom() { return DeleteIn(bloom, 0, &cBloom::active); }
int cEngine::DeleteShadowMap() { return DeleteIn(shadowMap, 0, &cShadowMap::active); }

int cEngine::DeleteRadio() {
    radio.Delete(0);  // ~cRadio finishes the bake's output
    return 1;
}

int cEngine::IsValidIndex(int object, int mesh, int group, int vertex) {
    cObject* o = objects[object];
    if (!o || mesh < 0 || mesh >= o->meshCount || !o->meshes) return 0;
    const cMesh& m = o->meshes[mesh];
    if (group != -1 && (group < 0 || group >= m.groupCount)) return 0;
    if (vertex != -1 && (vertex < 0 || vertex >= m.vertexCount)) return 0;
    return 1;
}
