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

#include "commands/dispatch_rules.h"
#include "commands/script_runner.h"
#include "engine/engine.h"

int Match(const RuleTable& table, const char* word) {
    for (size_t i = 0; i < table.count; i++)
        if (std::strstr(word, table.rules[i].keyword)) return int(i);
    return -1;
}

RuleTable NoRules() { return {nullptr, 0}; }

namespace {

// How a kind's target is found.
void* TheEngine(cEngine& e, const Cmd&) { return &e; }
template <auto A>
void* InSlot(cEngine& e, const Cmd& a) {
    return (e.*A).Get(I(a.v[0]));
}  // slot int(value 0)
template <auto A>
void* Single(cEngine& e, const Cmd&) {
    return (e.*A).Get(0);
}

struct CommandKindRow {
    uint8_t kind;
    RuleTable (*rules)();
    void* (*target)(cEngine& e, const Cmd& a);     // nullptr: handled without effect
    int (*otherWord)(void* target, const Cmd& a);  // a word no keyword matches; nullptr: not recognised
};

const CommandKindRow kCommandKinds[] = {
    {kCmdScene, SceneRules, TheEngine, nullptr},
    {kCmdObject, ObjectRules, InSlot<&cEngine::objects>, nullptr},
    {kCmdTexgfx, TexgfxRules, InSlot<&cEngine::texgfxs>, nullptr},
    {kCmdWater, WaterRules, InSlot<&cEngine::waters>, nullptr},
    {kCmdParticle, ParticleRules, InSlot<&cEngine::particles>, nullptr},
    {kCmdFlare, FlareRules, InSlot<&cEngine::flares>, nullptr},
    {kCmdLight, LightRules, InSlot<&cEngine::lights>, nullptr},
    {kCmdSkybox, SkyboxRules, Single<&cEngine::skybox>, LoadSkyFaces},
    {kCmdFramer, FramerRules, InSlot<&cEngine::framers>, nullptr},
    {kCmdDeform, DeformRules, InSlot<&cEngine::deforms>, nullptr},
    {kCmdRadio, RadioRules, Single<&cEngine::radio>, nullptr},
    {kCmdBloom, BloomRules, Single<&cEngine::bloom>, nullptr},
    {kCmdBlur, BlurRules, Single<&cEngine::blur>, nullptr},
    {kCmdShadow, ShadowRules, InSlot<&cEngine::shadows>, nullptr},
    {kCmdCSG, CSGRules, InSlot<&cEngine::csgs>, nullptr},
    {kCmdFluide, FluideRules, InSlot<&cEngine::fluides>, nullptr},
    {kCmdGlow, GlowRules, Single<&cEngine::glow>, nullptr},
    {kCmdLoad, NoRules, TheEngine, Load},
    {kCmdDelete, DeleteRules, TheEngine, nullptr},
    {kCmdNew, NewRules, TheEngine, nullptr},
    {kCmdStatus, StatusRules, TheEngine, nullptr},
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
    cEngine& e = *runner->engine;
    const Cmd a{&e, word, {v0, v1, v2, v3, v4}, answer};
    void* target = row->target(e, a);
    if (!target) return 0;
    RuleTable rules = row->rules();
    int i = Match(rules, word);
    if (i >= 0) {
        rules.rules[i].run(target, a, rules.rules[i].arg);
        return 0;
    }
    int result = row->otherWord ? row->otherWord(target, a) : 1;
    if (result == 1) *answer = 0;
    return result;
}

std::vector<const char*> DispatchKeywords(uint8_t kind) {
    std::vector<const char*> out;
    if (const CommandKindRow* row = RowOf(kind)) {
        RuleTable rules = row->rules();
        for (size_t i = 0; i < rules.count; i++) out.push_back(rules.rules[i].keyword);
    }
    return out;
}

int DispatchMatch(uint8_t kind, const char* word) {
    const CommandKindRow* row = RowOf(kind);
    return row && word ? Match(row->rules(), word) : -1;
}
