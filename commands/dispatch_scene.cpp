// Scene commands: the engine itself, values from value 0.
#include <cstring>

#include "commands/dispatch_rules.h"
#include "engine/engine.h"
#include "scene/object.h"

namespace {

// Scene form of the program commands: value 0 is the object's slot and value 1 is the id. An
// out-of-range slot, an id whose ScriptInteger is -1, or a slot with no object makes it return
// without effect.
void SceneProgram(cEngine& e, const Cmd& a, int) {
    int slot = I(a.v[0]);
    if (slot < 0 || slot >= kMaxSlots || I(a.v[1]) == -1) return;
    if (cObject* o = e.objects.Get(slot)) SetObjectProgram(*o, a, a.v[1]);
}

void SceneProgramParameter(cEngine& e, const Cmd& a, int) {
    // As with objects, any word containing "fpparm" picks kind 0, while "shadparm" and "vpparm"
    // give 1. Value 0 is converted with I, and values 1 to 4 go as raw floats.
    int vertexKind = std::strstr(a.word, "fpparm") ? 0 : 1;
    e.SetProgramParameter(vertexKind, I(a.v[0]), a.v[1], a.v[2], a.v[3], a.v[4]);  // parameter 0
}

// The first contained keyword wins. "fogcolor" is tried before "color", so the word "fogcolor"
// reaches SetFogColor rather than SetClearColor, and moving "color" above it would change that.
// Scene rules read their values from value 0, since no slot precedes them.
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
    {"shader", SceneProgram, 0},
    {"vprog", SceneProgram, 0},
    {"fprog", SceneProgram, 0},
    {"shadparm", SceneProgramParameter, 0},
    {"vpparm", SceneProgramParameter, 0},
    {"fpparm", SceneProgramParameter, 0},
};

}  // namespace

// Points into the static array, and the count comes from its length.
RuleTable<cEngine> SceneRules() { return Table(kSceneRules); }
