// The rows of the table of command kinds (dispatcher.cpp): each pairs how a
// kind's target is found with the rules of its words, through one class.
//
// Row<Find, Rules>(kind) takes a target finder (TheEngine, InSlot<table>,
// Single<table>) and a function answering the kind's RuleTable; a finder of
// one class with the rules of another does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "commands/dispatch_rules.h"

// How a kind's target is found: the engine itself, the instance in slot
// int(value 0) of a table, or a single kind's instance.
inline cEngine* TheEngine(cEngine& e, const Cmd&) { return &e; }
template <auto A>
auto InSlot(cEngine& e, const Cmd& a) {
    return (e.*A).Get(I(a.v[0]));
}
template <auto A>
auto Single(cEngine& e, const Cmd&) {
    return (e.*A).Get(0);
}

template <class T>
int NotRecognised(T&, const Cmd&) {
    return 1;
}

// One command kind: how its target is found, run through its rules. Rows are
// made by Row, whose target finder and rules must name the one class.
struct CommandKindRow {
    uint8_t kind;
    // An empty slot or missing instance is handled without effect; else the
    // first rule whose keyword the word contains runs, else the kind's own
    // answer to other words. 0 handled, 1 not recognised.
    int (*dispatch)(cEngine& e, const Cmd& a);
    const char* (*keyword)(size_t i);  // the i-th keyword tried, nullptr past the last
};

template <class T, T* (*Find)(cEngine&, const Cmd&), RuleTable<T> (*Rules)(), int (*OtherWord)(T&, const Cmd&)>
int DispatchTo(cEngine& e, const Cmd& a) {
    T* target = Find(e, a);
    if (!target) return 0;
    const RuleTable<T> rules = Rules();
    const int i = Match(rules, a.word);
    if (i < 0) return OtherWord(*target, a);
    rules.rules[i].run(*target, a, rules.rules[i].arg);
    return 0;
}

template <class T, RuleTable<T> (*Rules)()>
const char* KeywordOf(size_t i) {
    const RuleTable<T> rules = Rules();
    return i < rules.count ? rules.rules[i].keyword : nullptr;
}

// The class a target finder finds.
template <auto Find>
using TargetOf = std::remove_pointer_t<decltype(Find(std::declval<cEngine&>(), std::declval<const Cmd&>()))>;

// The row of a kind whose targets Find finds and whose words Rules decide
// (OtherWord takes any other word); Find and Rules must be of one class.
template <auto Find, auto Rules, int (*OtherWord)(TargetOf<Find>&, const Cmd&) = NotRecognised<TargetOf<Find>>>
constexpr CommandKindRow Row(uint8_t kind) {
    using T = TargetOf<Find>;
    static_assert(std::is_same_v<decltype(Rules()), RuleTable<T>>,
                  "a command row pairs its target with the rules of the same class");
    return {kind, DispatchTo<T, Find, Rules, OtherWord>, KeywordOf<T, Rules>};
}

