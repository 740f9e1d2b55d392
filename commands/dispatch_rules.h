// The dispatcher's parts: the command record as handlers see it, the value
// conversions, keyword rules and the matching rule, shared by the files that
// hold the tables (dispatch_scene, dispatch_object, dispatch_effects,
// dispatch_requests) and by the table of command kinds (dispatcher.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parser/tree.h"  // ScriptInteger

class cEngine;
class cObject;
class cTexgfx;
class cWater;
class cParticle;
class cFlare;
class cLight;
class cSkybox;
class cFramer;
class cDeform;
class cRadio;
class cBloom;
class cBlur;
class cShadow;
class cCSG;
class cFluide;
class cGlow;

// One command record: the engine, the word, values 0..4 and the place of the answer.
struct Cmd {
    cEngine* engine;
    const char* word;
    float v[5];
    int64_t* answer;
};

// int, int16, flag and iflag of a value.
inline int32_t I(float v) { return ScriptInteger(v); }
inline int16_t I16(float v) { return int16_t(uint16_t(uint32_t(ScriptInteger(v)))); }
inline int Flag(float v) { return v != 0.0f ? 1 : 0; }  // NaN counts as set
inline int IFlag(float v) { return ScriptInteger(v) != 0 ? 1 : 0; }

// A keyword and its handler on a target of class T: the instance the kind's
// row found. `arg` is a number the handler may use (the request rules carry
// their kind in it).
template <class T>
struct Rule {
    const char* keyword;
    void (*run)(T& target, const Cmd& a, int arg);
    int arg;
};

// A handler on the target `x` of class T.
#define RULE(T, word, body)                \
    {                                      \
        word,                              \
            [](T& x, const Cmd& a, int) {  \
                body;                      \
            },                             \
            0                              \
    }

// Rules in the order they are tried.
template <class T>
struct RuleTable {
    const Rule<T>* rules;
    size_t count;
};

template <class T, size_t N>
constexpr RuleTable<T> Table(const Rule<T> (&rules)[N]) {
    return {rules, N};
}

// Index of the first rule whose keyword the word contains, or -1.
template <class T>
int Match(const RuleTable<T>& table, const char* word) {
    for (size_t i = 0; i < table.count; i++)
        if (std::strstr(word, table.rules[i].keyword)) return int(i);
    return -1;
}

// The keyword tables of the command kinds, each over its kind's class.
RuleTable<cEngine> SceneRules();
RuleTable<cObject> ObjectRules();
RuleTable<cTexgfx> TexgfxRules();
RuleTable<cWater> WaterRules();
RuleTable<cParticle> ParticleRules();
RuleTable<cFlare> FlareRules();
RuleTable<cLight> LightRules();
RuleTable<cSkybox> SkyboxRules();
RuleTable<cFramer> FramerRules();
RuleTable<cDeform> DeformRules();
RuleTable<cRadio> RadioRules();
RuleTable<cBloom> BloomRules();
RuleTable<cBlur> BlurRules();
RuleTable<cShadow> ShadowRules();
RuleTable<cCSG> CSGRules();
RuleTable<cFluide> FluideRules();
RuleTable<cGlow> GlowRules();
RuleTable<cEngine> DeleteRules();
RuleTable<cEngine> NewRules();
RuleTable<cEngine> StatusRules();
RuleTable<cEngine> NoRules();

// Words that no keyword matches: the skybox takes one as a base name of
// faces, the load request as a file's base name. 0 handled, 1 not recognised.
int LoadSkyFaces(cSkybox& skybox, const Cmd& a);
int Load(cEngine& engine, const Cmd& a);

// "shader", "vprog" and "fprog" on an object: the program kind from the word, id from `id`.
void SetObjectProgram(cObject& o, const Cmd& a, float id);
