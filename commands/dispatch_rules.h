// The dispatcher's parts: the command record as handlers see it, the value
// conversions, keyword rules and the matching rule, shared by the files that
// hold the tables (dispatch_scene, dispatch_object, dispatch_effects,
// dispatch_requests) and by the table of command kinds (dispatcher.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/tree.h"  // ScriptInteger

class cEngine;
class cObject;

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

// A keyword and its handler. The target is the instance the kind's row found
// (its class is fixed by the table the rule sits in); `arg` is a number the
// handler may use (the request rules carry their kind in it).
struct Rule {
    const char* keyword;
    void (*run)(void* target, const Cmd& a, int arg);
    int arg;
};

// A handler on the target `x` of class T.
#define RULE(T, word, body)                  \
    {                                        \
        word,                                \
            [](void* p, const Cmd& a, int) { \
                T& x = *static_cast<T*>(p);  \
                body;                        \
            },                               \
            0                                \
    }

// Rules in the order they are tried.
struct RuleTable {
    const Rule* rules;
    size_t count;
};

template <size_t N>
constexpr RuleTable Table(const Rule (&rules)[N]) {
    return {rules, N};
}

// Index of the first rule whose keyword the word contains, or -1.
int Match(const RuleTable& table, const char* word);

// The keyword tables of the command kinds.
RuleTable SceneRules();
RuleTable ObjectRules();
RuleTable TexgfxRules();
RuleTable WaterRules();
RuleTable ParticleRules();
RuleTable FlareRules();
RuleTable LightRules();
RuleTable SkyboxRules();
RuleTable FramerRules();
RuleTable DeformRules();
RuleTable RadioRules();
RuleTable BloomRules();
RuleTable BlurRules();
RuleTable ShadowRules();
RuleTable CSGRules();
RuleTable FluideRules();
RuleTable GlowRules();
RuleTable DeleteRules();
RuleTable NewRules();
RuleTable StatusRules();
RuleTable NoRules();

// Words that no keyword matches: the skybox takes one as a base name of
// faces, the load request as a file's base name. 0 handled, 1 not recognised.
int LoadSkyFaces(void* skybox, const Cmd& a);
int Load(void* engine, const Cmd& a);

// "shader", "vprog" and "fprog" on an object: the program kind from the word, id from `id`.
void SetObjectProgram(cObject& o, const Cmd& a, float id);
