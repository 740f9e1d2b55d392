// Command dispatcher: one command record becomes one engine, object or effect call.
//
// One table of command kinds gives, for each kind, its keyword table and how
// its target is found. Dispatch finds the target once (an empty or
// out-of-range slot, or a missing single instance, makes the command handled
// without effect before any keyword is looked at); then the first keyword
// contained in the word wins. A word that no keyword matches is not
// recognised, unless the kind takes other words itself (the skybox's base
// names, the load request's file names). The keyword tables are in
// dispatch_scene, dispatch_object, dispatch_effects and dispatch_requests.
#include "commands/dispatcher.h"

#include <cstring>

#include "commands/command_rows.h"
#include "commands/dispatch_rules.h"
#include "commands/script_runner.h"
#include "engine/engine.h"

RuleTable<cEngine> NoRules() { return {nullptr, 0}; }

namespace {

const CommandKindRow kCommandKinds[] = {
    Row<TheEngine, SceneRules>(kCmdScene),
    Row<InSlot<&cEngine::objects>, ObjectRules>(kCmdObject),
    Row<InSlot<&cEngine::texgfxs>, TexgfxRules>(kCmdTexgfx),
    Row<InSlot<&cEngine::waters>, WaterRules>(kCmdWater),
    Row<InSlot<&cEngine::particles>, ParticleRules>(kCmdParticle),
    Row<InSlot<&cEngine::flares>, FlareRules>(kCmdFlare),
    Row<InSlot<&cEngine::lights>, LightRules>(kCmdLight),
    Row<Single<&cEngine::skybox>, SkyboxRules, LoadSkyFaces>(kCmdSkybox),
    Row<InSlot<&cEngine::framers>, FramerRules>(kCmdFramer),
    Row<InSlot<&cEngine::deforms>, DeformRules>(kCmdDeform),
    Row<Single<&cEngine::radio>, RadioRules>(kCmdRadio),
    Row<Single<&cEngine::bloom>, BloomRules>(kCmdBloom),
    Row<Single<&cEngine::blur>, BlurRules>(kCmdBlur),
    Row<InSlot<&cEngine::shadows>, ShadowRules>(kCmdShadow),
    Row<InSlot<&cEngine::csgs>, CSGRules>(kCmdCSG),
    Row<InSlot<&cEngine::fluides>, FluideRules>(kCmdFluide),
    Row<Single<&cEngine::glow>, GlowRules>(kCmdGlow),
    Row<TheEngine, NoRules, Load>(kCmdLoad),
    Row<TheEngine, DeleteRules>(kCmdDelete),
    Row<TheEngine, NewRules>(kCmdNew),
    Row<TheEngine, StatusRules>(kCmdStatus),
};

// The row of a kind, or nullptr (kinds without commands).
const CommandKindRow* RowOf(uint8_t kind) {
    for (const CommandKindRow& r : kCommandKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

}  // namespace

int cScriptRunner::Dispatch(cScriptRunner* runner, uint8_t kind, const char* word, int64_t* answer, float v0,
                            float v1, float v2, float v3, float v4) {
    int64_t unused = 0;
    if (!answer) answer = &unused;
    *answer = 0;
    if (!runner || !runner->engine || !word) return 0;
    const CommandKindRow* row = RowOf(kind);
    if (!row) return 0;  // other kinds are handled without effect
    const Cmd a{runner->engine, word, {v0, v1, v2, v3, v4}, answer};
    const int result = row->dispatch(*runner->engine, a);
    if (result == 1) *answer = 0;
    return result;
}

std::vector<const char*> DispatchKeywords(uint8_t kind) {
    std::vector<const char*> out;
    if (const CommandKindRow* row = RowOf(kind))
        for (size_t i = 0; const char* k = row->keyword(i); i++) out.push_back(k);
    return out;
}

int DispatchMatch(uint8_t kind, const char* word) {
    const CommandKindRow* row = RowOf(kind);
    if (!row || !word) return -1;
    for (size_t i = 0; const char* k = row->keyword(i); i++)
        if (std::strstr(word, k)) return int(i);
    return -1;
}
