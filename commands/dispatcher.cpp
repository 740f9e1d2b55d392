// Command dispatcher: one command record becomes one engine, object or effect call.
//
// Each kind has a const table of {keyword, handler} in the order the keywords
// are tried; Dispatch resolves the target once (an empty or out-of-range slot,
// or a missing single instance, makes the command handled without effect
// before any keyword is looked at) and the first keyword contained in the word
// wins. Handlers share one signature: the target and the record's values.
//
// Sections: helpers, scene, object, effect kinds, requests, Dispatch.
#include "parser/dispatcher.h"

#include <cstring>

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
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "parser/script_runner.h"
#include "parser/tree.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// ---- helpers ---------------------------------------------------------------

struct Cmd {
    cEngine* engine;
    const char* word;
    float v[5];
    int64_t* answer;
};

inline int32_t I(float v) { return ScriptInteger(v); }
inline int16_t I16(float v) { return int16_t(uint16_t(uint32_t(ScriptInteger(v)))); }
inline int Flag(float v) { return v != 0.0f ? 1 : 0; }  // NaN counts as set
inline int IFlag(float v) { return ScriptInteger(v) != 0 ? 1 : 0; }

template <class T>
struct Rule {
    const char* keyword;
    void (*run)(T& target, const Cmd& a);
};

#define RULE(T, word, body) {word, [](T& x, const Cmd& a) { body; }}

template <class T, size_t N>
const Rule<T>* Match(const Rule<T> (&rules)[N], const char* word) {
    for (const Rule<T>& r : rules)
        if (std::strstr(word, r.keyword)) return &r;
    return nullptr;
}

template <class T, size_t N>
std::vector<const char*> Words(const Rule<T> (&rules)[N]) {
    std::vector<const char*> out;
    for (const Rule<T>& r : rules) out.push_back(r.keyword);
    return out;
}

// Handled without effect when there is no target; 1 when no keyword matches.
template <class T, size_t N>
int RunOn(const Rule<T> (&rules)[N], T* target, const Cmd& a) {
    if (!target) return 0;
    const Rule<T>* r = Match(rules, a.word);
    if (!r) return 1;
    r->run(*target, a);
    return 0;
}

// First mesh's position i, or nullptr when out of range or there is no mesh.
Vec3* FirstMeshPosition(cObject& o, int32_t i) {
    if (o.meshCount <= 0 || !o.meshes) return nullptr;
    cMesh& m = o.meshes[0];
    if (!m.positions || i < 0 || i >= m.vertexCount) return nullptr;
    return &m.positions[i];
}

// "vertex": position int(value 1) of the first mesh := (value 2, value 3, value 4).
void SetVertex(cObject& o, const Cmd& a) {
    if (Vec3* p = FirstMeshPosition(o, I(a.v[1]))) *p = Vec3{a.v[2], a.v[3], a.v[4]};
}

// "x_array" and its kin: component c of positions from..to-1 of the first mesh.
void SetPositionRange(cObject& o, const Cmd& a, int c) {
    if (o.meshCount <= 0 || !o.meshes || !o.meshes[0].positions) return;
    cMesh& m = o.meshes[0];
    int64_t from = I(a.v[1]), to = I(a.v[2]);
    if (from < 0) from = 0;
    if (to > m.vertexCount) to = m.vertexCount;
    for (int64_t i = from; i < to; i++) (&m.positions[i].x)[c] = a.v[3];
}

void SetObjectProgram(cObject& o, const Cmd& a, float id) {
    int vertexKind = std::strstr(a.word, "fprog") ? 0 : 1;
    o.SetProgram(vertexKind, I(id));
}

// ---- scene kind: the engine itself, values from 0 ---------------------------

void SceneProgram(cEngine& e, const Cmd& a) {
    int slot = I(a.v[0]);
    if (slot < 0 || slot >= kMaxSlots || I(a.v[1]) == -1) return;
    if (cObject* o = e.objects.Get(slot)) SetObjectProgram(*o, a, a.v[1]);
}

void SceneProgramParameter(cEngine& e, const Cmd& a) {
    int vertexKind = std::strstr(a.word, "fpparm") ? 0 : 1;
    e.SetProgramParameter(vertexKind, I(a.v[0]), a.v[1], a.v[2], a.v[3], a.v[4]);  // parameter 0
}

const Rule<cEngine> kSceneRules[] = {
    RULE(cEngine, "start", x.Start()),
    RULE(cEngine, "stop", x.Stop()),
    RULE(cEngine, "draw", x.SetDrawMode(IFlag(a.v[0]))),
    RULE(cEngine, "fogrange", x.SetFogRange(a.v[0], a.v[1])),
    RULE(cEngine, "fogcolor", x.SetFogColor(a.v[0], a.v[1], a.v[2])),
    RULE(cEngine, "fov", x.SetFov(a.v[0])),
    RULE(cEngine, "clip", x.SetClip(a.v[0], a.v[1])),
    RULE(cEngine, "camera", x.SetCamera(a.v[0], a.v[1], a.v[2])),
    RULE(cEngine, "color", x.SetClearColor(a.v[0], a.v[1], a.v[2], 0.0f)),
    RULE(cEngine, "fade", x.Fade(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cEngine, "size", x.Resize(I(a.v[0]), I(a.v[1]), 0.0f)),
    RULE(cEngine, "deskop", x.GrabDesktop()),
    RULE(cEngine, "cleanup", x.Cleanup()),
    RULE(cEngine, "loadfont", x.LoadFont("font.jpg", "font.fnt")),
    RULE(cEngine, "swaptex", x.SwapTextures(I(a.v[0]), I(a.v[1]))),
    RULE(cEngine, "geometry", x.SetGeometryMode(I(a.v[0]))),
    RULE(cEngine, "wantfps", x.SetWantFps(I(a.v[0]))),
    RULE(cEngine, "setspin", x.SetSpin(a.v[0], a.v[1])),
    RULE(cEngine, "spincam", x.SpinCamera(a.v[0], a.v[1])),
    RULE(cEngine, "position", x.SetCameraPosition(a.v[0], a.v[1], a.v[2])),
    RULE(cEngine, "rotation", x.SetCameraRotation(a.v[0], a.v[1], a.v[2])),
    RULE(cEngine, "tfilter", x.SetTextureFilter(I(a.v[0]))),
    RULE(cEngine, "transp", x.SetAlphaRef(a.v[0])),
    RULE(cEngine, "keybd", x.SetKeyboardControl(IFlag(a.v[0]))),
    RULE(cEngine, "speed", x.SetSpeed(a.v[0], a.v[1])),
    RULE(cEngine, "focus", x.SetFocus(I(a.v[0]))),
    RULE(cEngine, "collide", x.SetCollide(IFlag(a.v[0]))),
    RULE(cEngine, "cubemap", x.LoadCubeMap("CUBEMAP", 1)),
    {"shader", SceneProgram},
    {"vprog", SceneProgram},
    {"fprog", SceneProgram},
    {"shadparm", SceneProgramParameter},
    {"vpparm", SceneProgramParameter},
    {"fpparm", SceneProgramParameter},
};

// ---- object kind: the cObject in slot int(value 0), values from 1 ----------

void ObjectProgram(cObject& o, const Cmd& a) { SetObjectProgram(o, a, a.v[1]); }

const Rule<cObject> kObjectRules[] = {
    RULE(cObject, "active", x.active = uint8_t(IFlag(a.v[1])); if (Flag(a.v[1])) x.OnActivate()),
    RULE(cObject, "update", x.dirty = 1),
    RULE(cObject, "diffuse", x.SetDiffuse(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "ambient", x.SetAmbient(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "specular", x.SetSpecular(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "blend", x.SetAlpha(a.v[1])),
    RULE(cObject, "alpha", x.SetTransparent(Flag(a.v[1]))),
    RULE(cObject, "lighted", x.SetLighted(Flag(a.v[1]))),
    RULE(cObject, "smooth", x.SetSmooth(Flag(a.v[1]))),
    RULE(cObject, "fog", x.SetFog(Flag(a.v[1]))),
    RULE(cObject, "drawmode", x.SetDrawMode(Flag(a.v[1]))),
    RULE(cObject, "lmmode", x.SetLightmapMode(Flag(a.v[1]))),
    RULE(cObject, "envmode", x.SetEnvMode(Flag(a.v[1]))),
    RULE(cObject, "bumplevel", x.SetBumpLevel(a.v[1])),
    RULE(cObject, "texture", x.SetTexture(I(a.v[1]))),
    RULE(cObject, "deftex", x.SetTextureSlot(I(a.v[1]), I(a.v[2]))),
    RULE(cObject, "mattex", x.SetGroupTexture(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cObject, "matcolr", x.SetGroupColor(I(a.v[1]), I(a.v[2]), a.v[3], -1.0f, -1.0f, -1.0f)),
    RULE(cObject, "matcolg", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, a.v[3], -1.0f, -1.0f)),
    RULE(cObject, "matcolb", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, -1.0f, a.v[3], -1.0f)),
    RULE(cObject, "matcola", x.SetGroupColor(I(a.v[1]), I(a.v[2]), -1.0f, -1.0f, -1.0f, a.v[3])),
    RULE(cObject, "cull", x.SetCull(I(a.v[1]))),
    RULE(cObject, "test", x.SetTest(Flag(a.v[1]))),
    RULE(cObject, "mask", x.SetDepthMask(Flag(a.v[1]))),
    RULE(cObject, "transp", x.SetAlphaTest(Flag(a.v[1]))),
    RULE(cObject, "tmode", x.SetBlendMode(I(a.v[1]), I(a.v[2]))),
    RULE(cObject, "range", x.SetDeformRange(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cObject, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "rotation", x.SetRotation(a.v[1], a.v[2], a.v[3])),
    RULE(cObject, "scale", x.SetScale(a.v[1])),
    RULE(cObject, "matrix", x.SetScaleMatrix(Flag(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cObject, "fixed", x.SetFixed(I16(a.v[1]))),
    RULE(cObject, "lmreset", x.FreeLightmapCoords()),
    RULE(cObject, "vertex", SetVertex(x, a)),
    RULE(cObject, "x_value", if (Vec3* p = FirstMeshPosition(x, I(a.v[1]))) p->x = a.v[2]),
    RULE(cObject, "y_value", if (Vec3* p = FirstMeshPosition(x, I(a.v[1]))) p->y = a.v[2]),
    RULE(cObject, "z_value", if (Vec3* p = FirstMeshPosition(x, I(a.v[1]))) p->z = a.v[2]),
    RULE(cObject, "x_array", SetPositionRange(x, a, 0)),
    RULE(cObject, "y_array", SetPositionRange(x, a, 1)),
    RULE(cObject, "z_array", SetPositionRange(x, a, 2)),
    {"shader", ObjectProgram},
    {"vprog", ObjectProgram},
    {"fprog", ObjectProgram},
};

// ---- effect kinds ------------------------------------------------------------

const Rule<cTexgfx> kTexgfxRules[] = {
    RULE(cTexgfx, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cTexgfx, "object", x.SetObject(I(a.v[1]), I(a.v[2]), I(a.v[3]))),
    RULE(cTexgfx, "shift", x.SetShift(a.v[1], a.v[2], I16(a.v[3]))),
    RULE(cTexgfx, "size", (void)x),
    RULE(cTexgfx, "texture", x.AddTexture(I(a.v[1]))),
    RULE(cTexgfx, "change", x.SetChange(I(a.v[1]))),
    RULE(cTexgfx, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cTexgfx, "angle", x.SetAngle(a.v[1], a.v[2], a.v[3])),
    RULE(cTexgfx, "reflect", x.SetReflect(I16(a.v[1]), I(a.v[3]))),
    RULE(cTexgfx, "target", x.SetTarget(I(a.v[1]))),
};

const Rule<cWater> kWaterRules[] = {
    RULE(cWater, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cWater, "object", x.SetObject(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "speed", x.SetSpeed(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "wave", x.SetWave(I16(a.v[1]), a.v[2], a.v[3])),
    RULE(cWater, "coord", x.SetCoord(I(a.v[1]), I(a.v[2]))),
    RULE(cWater, "sorttriangles", x.SortTriangles()),
};

const Rule<cParticle> kParticleRules[] = {
    RULE(cParticle, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cParticle, "total", x.SetTotal(I16(a.v[1]))),
    RULE(cParticle, "rgb1", x.SetRgb1(a.v[1], a.v[2], a.v[3], 1.0f)),
    RULE(cParticle, "rgb2", x.SetRgb2(a.v[1], a.v[2], a.v[3], 1.0f)),
    RULE(cParticle, "size", x.SetSize(a.v[1])),
    RULE(cParticle, "test", x.SetTest(I(a.v[1]))),
    RULE(cParticle, "blend", x.SetBlend(IFlag(a.v[1]))),
    RULE(cParticle, "texture", x.SetTexture(I(a.v[1]))),
    RULE(cParticle, "life", x.SetLife(I16(a.v[1]))),
    RULE(cParticle, "dead", x.SetDead(Flag(a.v[1]))),
    RULE(cParticle, "direct", x.SetDirect(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "accel", x.SetAccel(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "radius", x.SetRadius(a.v[1])),
    RULE(cParticle, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cParticle, "volume", x.SetVolume(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "casual", x.SetCasual(Flag(a.v[1]))),
    RULE(cParticle, "single", x.PlaceSingle(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cParticle, "space", x.SetSpace(Flag(a.v[1]))),
    RULE(cParticle, "add", x.AddPoint(I(a.v[1]), I(a.v[2]), I(a.v[3]), Vec3{0, 0, 0})),
    RULE(cParticle, "offset", x.SetOffset(I(a.v[1]), I16(a.v[2]), I16(a.v[3]), I16(a.v[4]))),
    RULE(cParticle, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cParticle, "rotation", x.SetRotation(a.v[1], a.v[2], a.v[3])),
};

const Rule<cFlare> kFlareRules[] = {
    RULE(cFlare, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cFlare, "test", x.SetTest(I(a.v[1]))),
    RULE(cFlare, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cFlare, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cFlare, "size", x.SetSize(a.v[1])),
    RULE(cFlare, "texture", x.AddTexture(I(a.v[1]))),
    RULE(cFlare, "change", x.SetChange(I(a.v[1]))),
    RULE(cFlare, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cFlare, "add", x.AddElement(I(a.v[1]), I(a.v[2]), I(a.v[3]), Vec3{0, 0, 0})),
    RULE(cFlare, "offset", x.SetOffset(I(a.v[1]), I16(a.v[2]), I16(a.v[3]), I16(a.v[4]))),
    RULE(cFlare, "lens", x.SetLens(a.v[1], a.v[2], I16(a.v[3]), Flag(a.v[4]))),
    RULE(cFlare, "set", x.SetLensType(I(a.v[1]))),
};

const Rule<cLight> kLightRules[] = {
    RULE(cLight, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cLight, "diffuse", x.SetDiffuse(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "ambient", x.SetAmbient(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "specular", x.SetSpecular(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cLight, "object", x.SetObject(I(a.v[1]))),
    RULE(cLight, "exponent", x.SetExponent(a.v[1])),
    RULE(cLight, "cutoff", x.SetCutoff(a.v[1])),
    RULE(cLight, "attenuation", x.SetAttenuation(a.v[1])),
    RULE(cLight, "direction", x.SetDirection(a.v[1], a.v[2], a.v[3])),
};

// Any other word is a base name of faces (see Dispatch).
const Rule<cSkybox> kSkyboxRules[] = {
    RULE(cSkybox, "active", x.active = uint8_t(IFlag(a.v[0]))),
    RULE(cSkybox, "size", x.SetSize(I(a.v[0]))),
    RULE(cSkybox, "rotation", x.SetRotation(a.v[0], a.v[1], a.v[2])),
    RULE(cSkybox, "color", x.SetColor(a.v[0], a.v[1], a.v[2], 1.0f)),
};

const Rule<cFramer> kFramerRules[] = {
    RULE(cFramer, "active", x.playing = uint8_t(IFlag(a.v[1]))),
    RULE(cFramer, "object", x.SetObject(I(a.v[1]))),
    RULE(cFramer, "speed", x.SetSpeed(I(a.v[1]))),
    RULE(cFramer, "loop", x.SetLoop(Flag(a.v[1]))),
    RULE(cFramer, "start", x.Start()),
    RULE(cFramer, "total", x.AddKeys(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "totalkeys", x.AddKeys(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "addkey", x.AddKey(I(a.v[1]))),
    RULE(cFramer, "frames", x.SetFrame(I(a.v[1]), I(a.v[2]))),
    RULE(cFramer, "move", x.SetPosition(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "position", x.SetPosition(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "rotate", x.SetRotation(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "rotation", x.SetRotation(I(a.v[1]), a.v[2], a.v[3], a.v[4])),
    RULE(cFramer, "trimangle", x.SetTrimAngle(a.v[1])),
    RULE(cFramer, "trimpos", x.SetTrimPos(a.v[1])),
    RULE(cFramer, "freeangle", x.SetFreeAngle(Flag(a.v[1]))),
};

const Rule<cDeform> kDeformRules[] = {
    RULE(cDeform, "active", x.active = uint8_t(IFlag(a.v[1]))),
    RULE(cDeform, "object", x.SetObject(I16(a.v[1]), I16(a.v[2]))),
    RULE(cDeform, "speed", x.SetSpeed(I16(a.v[1]))),
    RULE(cDeform, "spin", x.SetSpin(a.v[1], a.v[2], a.v[3])),
    RULE(cDeform, "position", x.SetPosition(a.v[1], a.v[2], a.v[3])),
    RULE(cDeform, "blend", x.SetBlend(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cDeform, "scale", x.SetScale(a.v[1], a.v[2], a.v[3], a.v[4])),
};

const Rule<cRadio> kRadioRules[] = {
    RULE(cRadio, "calc", x.Calc()),
    RULE(cRadio, "litpower", x.SetLitPower(a.v[0])),
    RULE(cRadio, "lmsize", x.SetLmSize(I(a.v[0]))),
    RULE(cRadio, "scrsize", x.SetScrSize(I(a.v[0]))),
    RULE(cRadio, "lmangle", x.SetLmAngle(I(a.v[0]))),
    RULE(cRadio, "lmoangle", x.SetObjectLmAngle(I(a.v[0]), I(a.v[1]))),
    RULE(cRadio, "polydiv", x.SetPolyDiv(I(a.v[0]))),
    RULE(cRadio, "polyodiv", x.SetObjectPolyDiv(I(a.v[0]), I(a.v[1]))),
    RULE(cRadio, "darklevel", x.SetLowShadow(I(a.v[0]))),
    RULE(cRadio, "lowshadow", x.SetLowShadow(I(a.v[0]))),
    RULE(cRadio, "savemode", x.SetSaveMode(IFlag(a.v[0]))),
    RULE(cRadio, "texreset", x.TexReset()),
};

const Rule<cBloom> kBloomRules[] = {
    RULE(cBloom, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cBloom, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cBloom, "fullscreen", x.SetFullscreen(Flag(a.v[1]))),
    RULE(cBloom, "settings", x.SetSettings(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cBloom, "numelems", x.passes = I(a.v[1])),
    RULE(cBloom, "offset", x.spread = I(a.v[1])),
};

const Rule<cBlur> kBlurRules[] = {
    RULE(cBlur, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cBlur, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cBlur, "duration", x.SetDuration(I(a.v[1]))),
    RULE(cBlur, "scale", x.SetScale(a.v[1], a.v[2])),
};

const Rule<cShadow> kShadowRules[] = {
    RULE(cShadow, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cShadow, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cShadow, "nolight", x.SetNoLight(Flag(a.v[1]))),
    RULE(cShadow, "volume", x.SetVolume(Flag(a.v[1]))),
};

const Rule<cCSG> kCSGRules[] = {
    RULE(cCSG, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cCSG, "settings", x.SetSettings(I16(a.v[1]), I(a.v[2]), Flag(a.v[3]))),
    RULE(cCSG, "opmode", x.opmode = Flag(a.v[1])),
    RULE(cCSG, "object1", x.object1 = I(a.v[1])),
    RULE(cCSG, "object2", x.object2 = I(a.v[1])),
};

const Rule<cFluide> kFluideRules[] = {
    RULE(cFluide, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cFluide, "defobj", x.DefineObject(I(a.v[1]), I(a.v[2]))),
    RULE(cFluide, "speed", x.SetSpeed(I(a.v[1]))),
    RULE(cFluide, "duration", x.SetDuration(I(a.v[1]))),
    RULE(cFluide, "wavetime", x.SetWaveTime(a.v[1])),
    RULE(cFluide, "waveweight", x.SetWaveWeight(a.v[1])),
    RULE(cFluide, "addimpulse", x.AddImpulse(I(a.v[1]), I(a.v[2]), a.v[3], a.v[4])),
    RULE(cFluide, "addperturb", x.AddPerturb(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cFluide, "sortfaces", x.SortFaces()),
    RULE(cFluide, "update", x.Update()),
};

const Rule<cGlow> kGlowRules[] = {
    RULE(cGlow, "active", x.SetActive(Flag(a.v[1]))),
    RULE(cGlow, "color", x.SetColor(a.v[1], a.v[2], a.v[3], a.v[4])),
    RULE(cGlow, "settings", x.SetSettings(I(a.v[1]), I(a.v[2]), a.v[3])),
    RULE(cGlow, "numelems", x.passes = I(a.v[1])),
    RULE(cGlow, "offset", x.spread = I(a.v[1])),
};

// ---- requests: the answer goes to *a.answer -----------------------------------

#define DELETE_SLOT(word, Deleter) \
    RULE(cEngine, word, x.Deleter(I(a.v[0])); *a.answer = 1)
#define DELETE_SINGLE(word, Deleter) RULE(cEngine, word, x.Deleter(); *a.answer = 1)

const Rule<cEngine> kDeleteRules[] = {
    DELETE_SLOT("cObject", DeleteObject),
    DELETE_SLOT("cShadow", DeleteShadow),
    DELETE_SINGLE("cBlur", DeleteBlur),
    DELETE_SINGLE("cGlow", DeleteGlow),
    DELETE_SINGLE("cBloom", DeleteBloom),
    DELETE_SLOT("cCSG", DeleteCSG),
    DELETE_SLOT("cLight", DeleteLight),
    DELETE_SLOT("cFlare", DeleteFlare),
    DELETE_SLOT("cWater", DeleteWater),
    DELETE_SLOT("cFluide", DeleteFluide),
    DELETE_SLOT("cTexgfx", DeleteTexgfx),
    DELETE_SLOT("cParticle", DeleteParticle),
    DELETE_SINGLE("cSkybox", DeleteSkybox),
    DELETE_SLOT("cDeform", DeleteDeform),
    DELETE_SLOT("cFramer", DeleteFramer),
    DELETE_SINGLE("cRadio", DeleteRadio),
    DELETE_SINGLE("all", Cleanup),
};

const Rule<cEngine> kNewRules[] = {
    RULE(cEngine, "cFramer", *a.answer = x.NewFramer(I(a.v[0]))),
    RULE(cEngine, "cDeform", *a.answer = x.NewDeform(I(a.v[0]))),
    RULE(cEngine, "cParticle", *a.answer = x.NewParticle(I(a.v[0]))),
    RULE(cEngine, "cLight", *a.answer = x.NewLight(I(a.v[0]))),
    RULE(cEngine, "cFlare", *a.answer = x.NewFlare(I(a.v[0]))),
    RULE(cEngine, "cWater", *a.answer = x.NewWater(I(a.v[0]))),
    RULE(cEngine, "cBloom", *a.answer = x.NewBloom()),
    RULE(cEngine, "cGlow", *a.answer = x.NewGlow()),
    RULE(cEngine, "cBlur", *a.answer = x.NewBlur()),
    RULE(cEngine, "cShadow", *a.answer = x.NewShadow(I(a.v[0]), I(a.v[1]))),
    RULE(cEngine, "cCSG", *a.answer = x.NewCSG(I(a.v[0]), I(a.v[1]), 1)),
    RULE(cEngine, "cFluide", *a.answer = x.NewFluide(I(a.v[0]))),
    RULE(cEngine, "cTexgfx", *a.answer = x.NewTexgfx(I(a.v[0]))),
    RULE(cEngine, "cSkybox", *a.answer = x.NewSkybox()),
    RULE(cEngine, "cRad", *a.answer = x.NewRadio()),
};

// Flag of the instance in slot int(value 0) of a kind; 0 for an empty slot.
#define STATUS_SLOT(word, table, field) \
    RULE(cEngine, word, if (auto* p = x.table.Get(I(a.v[0]))) *a.answer = p->field)
#define STATUS_SINGLE(word, table, field) \
    RULE(cEngine, word, if (auto* p = x.table.Get(0)) *a.answer = p->field)
#define STATUS_VEC(word, table, field, c) \
    RULE(cEngine, word, if (cObject* p = x.table.Get(I(a.v[0]))) *a.answer = I(p->field.c))
#define STATUS_CAMERA(word, field, c) RULE(cEngine, word, *a.answer = I(x.field.c))

const Rule<cEngine> kStatusRules[] = {
    STATUS_SLOT("cFramer", framers, playing),
    STATUS_SLOT("cDeform", deforms, active),
    STATUS_SLOT("cParticle", particles, active),
    STATUS_SLOT("cLight", lights, enabled),
    STATUS_SLOT("cFlare", flares, active),
    STATUS_SLOT("cWater", waters, active),
    STATUS_SLOT("cFluide", fluides, active),
    STATUS_SINGLE("cBloom", bloom, active),
    STATUS_SINGLE("cGlow", glow, active),
    STATUS_SINGLE("cBlur", blur, active),
    STATUS_SLOT("cShadow", shadows, active),
    STATUS_SLOT("cCSG", csgs, active),
    STATUS_SLOT("cTextgfx", texgfxs, active),
    STATUS_SINGLE("cSkybox", skybox, active),
    STATUS_SLOT("cObject", objects, active),
    STATUS_VEC("cObjPX", objects, position, x),
    STATUS_VEC("cObjPY", objects, position, y),
    STATUS_VEC("cObjPZ", objects, position, z),
    STATUS_VEC("cObjRX", objects, rotation, x),
    STATUS_VEC("cObjRY", objects, rotation, y),
    STATUS_VEC("cObjRZ", objects, rotation, z),
    STATUS_CAMERA("cCamPX", cameraPosition, x),
    STATUS_CAMERA("cCamPY", cameraPosition, y),
    STATUS_CAMERA("cCamPZ", cameraPosition, z),
    STATUS_CAMERA("cCamRX", cameraRotation, x),
    STATUS_CAMERA("cCamRY", cameraRotation, y),
    STATUS_CAMERA("cCamRZ", cameraRotation, z),
    RULE(cEngine, "keystate", *a.answer = I(a.v[0]) == x.lastKey ? 1 : 0),
    RULE(cEngine, "selection", *a.answer = x.PickObject()),
};

// Load: the file kind decides what is made; no file at all is not recognised.
int Load(cEngine& e, const Cmd& a) {
    switch (ProbeFileKind(e.resourceDir, a.word)) {
        case kFileModel:
            *a.answer = e.LoadObject(a.word);
            return 0;
        case kFileImage:
            *a.answer = int16_t(e.LoadTexture(a.word, 10497 /* GL_REPEAT */, 0, 0));
            return 0;
        case kFileVertexProgram:
        case kFileFragmentProgram:
            *a.answer = e.LoadProgram(a.word);
            return 0;
        default:
            return 1;
    }
}

// Skybox: keywords first, then any other word is a base name of six faces.
int RunSkybox(cEngine& e, const Cmd& a) {
    cSkybox* sky = e.skybox.Get(0);
    if (!sky) return 0;
    if (const Rule<cSkybox>* r = Match(kSkyboxRules, a.word)) {
        r->run(*sky, a);
        return 0;
    }
    return sky->LoadFaces(a.word) != 0 ? 0 : 1;
}

}  // namespace

int cScriptRunner::Dispatch(cScriptRunner* runner, uint8_t kind, const char* word, int64_t* answer,
                            float v0, float v1, float v2, float v3, float v4) {
    int64_t unused = 0;
    if (!answer) answer = &unused;
    *answer = 0;
    if (!runner || !runner->engine || !word) return 0;
    cEngine& e = *runner->engine;
    const Cmd a{&e, word, {v0, v1, v2, v3, v4}, answer};
    int slot = I(v0);
    int result = 0;
    switch (kind) {
        case kCmdScene: result = RunOn(kSceneRules, &e, a); break;
        case kCmdObject: result = RunOn(kObjectRules, e.objects.Get(slot), a); break;
        case kCmdTexgfx: result = RunOn(kTexgfxRules, e.texgfxs.Get(slot), a); break;
        case kCmdWater: result = RunOn(kWaterRules, e.waters.Get(slot), a); break;
        case kCmdParticle: result = RunOn(kParticleRules, e.particles.Get(slot), a); break;
        case kCmdFlare: result = RunOn(kFlareRules, e.flares.Get(slot), a); break;
        case kCmdLight: result = RunOn(kLightRules, e.lights.Get(slot), a); break;
        case kCmdSkybox: result = RunSkybox(e, a); break;
        case kCmdFramer: result = RunOn(kFramerRules, e.framers.Get(slot), a); break;
        case kCmdDeform: result = RunOn(kDeformRules, e.deforms.Get(slot), a); break;
        case kCmdRadio: result = RunOn(kRadioRules, e.radio.Get(0), a); break;
        case kCmdBloom: result = RunOn(kBloomRules, e.bloom.Get(0), a); break;
        case kCmdBlur: result = RunOn(kBlurRules, e.blur.Get(0), a); break;
        case kCmdShadow: result = RunOn(kShadowRules, e.shadows.Get(slot), a); break;
        case kCmdCSG: result = RunOn(kCSGRules, e.csgs.Get(slot), a); break;
        case kCmdFluide: result = RunOn(kFluideRules, e.fluides.Get(slot), a); break;
        case kCmdGlow: result = RunOn(kGlowRules, e.glow.Get(0), a); break;
        case kCmdLoad: result = Load(e, a); break;
        case kCmdDelete: result = RunOn(kDeleteRules, &e, a); break;
        case kCmdNew: result = RunOn(kNewRules, &e, a); break;
        case kCmdStatus: result = RunOn(kStatusRules, &e, a); break;
        default: break;  // other kinds are handled without effect
    }
    if (result == 1) *answer = 0;
    return result;
}

std::vector<const char*> DispatchKeywords(uint8_t kind) {
    switch (kind) {
        case kCmdScene: return Words(kSceneRules);
        case kCmdObject: return Words(kObjectRules);
        case kCmdTexgfx: return Words(kTexgfxRules);
        case kCmdWater: return Words(kWaterRules);
        case kCmdParticle: return Words(kParticleRules);
        case kCmdFlare: return Words(kFlareRules);
        case kCmdLight: return Words(kLightRules);
        case kCmdSkybox: return Words(kSkyboxRules);
        case kCmdFramer: return Words(kFramerRules);
        case kCmdDeform: return Words(kDeformRules);
        case kCmdRadio: return Words(kRadioRules);
        case kCmdBloom: return Words(kBloomRules);
        case kCmdBlur: return Words(kBlurRules);
        case kCmdShadow: return Words(kShadowRules);
        case kCmdCSG: return Words(kCSGRules);
        case kCmdFluide: return Words(kFluideRules);
        case kCmdGlow: return Words(kGlowRules);
        case kCmdDelete: return Words(kDeleteRules);
        case kCmdNew: return Words(kNewRules);
        case kCmdStatus: return Words(kStatusRules);
        default: return {};
    }
}

int DispatchMatch(uint8_t kind, const char* word) {
    if (!word) return -1;
    std::vector<const char*> words = DispatchKeywords(kind);
    for (size_t i = 0; i < words.size(); i++)
        if (std::strstr(word, words[i])) return int(i);  // the rule of Match
    return -1;
}
