// The deepest scripts the parser accepts, one per way of nesting: what the
// script task's stack must hold (tests run them, bench/evaluator.cpp measures
// the stack they take).
//
//   for (const cNesting& n : kNestings) {
//       std::string script = Deepest(n);   // the deepest level that still parses
//       ...
//   }
//
// Header only; needs nothing but the front end.
#pragma once

#include <string>

#include "parser/front_end.h"

// A script of `depth` levels: before, open × depth, inner, close × depth, after.
struct cNesting {
    const char* name;
    const char* before;
    const char* open;
    const char* inner;
    const char* close;
    const char* after;
};

// Every construct that nests through the parser's stack. The requests wait
// for answers: a run needs a drain that answers them.
inline const cNesting kNestings[] = {
    {"brackets", "x = ", "(", "1", ")", ";"},
    {"minus", "x = ", "- ", "1", "", ";"},
    {"not", "x = ", "! ", "1", "", ";"},
    {"index", "array a[2]; x = ", "a[", "0", "]", ";"},
    {"sum", "x = ", "1 + (", "1", ")", ";"},
    {"blocks", "", "{", "x = 1;", "}", ""},
    {"if", "", "if (1) ", "x = 1;", "", ""},
    {"if else", "", "if (1) ", "x = 1;", " else x = 2;", ""},
    {"else if", "", "if (0) x = 1; else ", "x = 2;", "", ""},
    {"while", "", "while (x < 1) ", "x = 1;", "", ""},
    {"while block", "", "while (x < 1) { ", "x = 1;", " }", ""},
    {"for", "", "for (i = 0; i < 1; i++) ", "x = 1;", "", ""},
    {"assignments", "", "x = ", "1", "", ";"},
    {"compound", "", "x += ", "1", "", ";"},
    {"sin", "x = ", "sin(", "1", ")", ";"},
    {"int", "x = ", "int(", "1", ")", ";"},
    {"random", "x = ", "random(1, ", "1", ")", ";"},
    {"call", "function f(a) { } ", "f(", "1", ")", ";"},
    {"call pair", "function f(a, b) { } ", "f(1, ", "1", ")", ";"},
    {"arguments", "function f(", "a, ", "a) { } f(", "1, ", "1);"},  // n + 1 parameters, as many arguments
    {"status", "x = ", "status q(", "1", ")", ";"},
    {"load", "x = ", "load(\"m\", ", "1", ")", ";"},
    {"target", "object ", "(", "1", ")", " position(1, 2, 3);"},
};

inline std::string NestedScript(const cNesting& n, int depth) {
    std::string s = n.before;
    for (int i = 0; i < depth; ++i) s += n.open;
    s += n.inner;
    for (int i = 0; i < depth; ++i) s += n.close;
    return s + n.after;
}

// The most levels of the nesting that parse without error (the parser's stack
// decides; every level takes at least one of its entries).
inline int DeepestDepth(const cNesting& n) {
    ScriptFrontEnd front;
    front.echo = false;
    int lo = 0, hi = kMaxParseDepth + 1;  // lo parses, hi does not
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        front.ParseText(NestedScript(n, mid));
        (front.Succeeded() ? lo : hi) = mid;
    }
    return lo;
}

inline std::string Deepest(const cNesting& n) { return NestedScript(n, DeepestDepth(n)); }
