// Parsing speed of a generated 100,000-line script, in lines per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "parser/front_end.h"

namespace {

// Lines of every kind a real script has: assignments, loops, conditions, functions,
// scene statements, requests and comments, with names that repeat and names that do not.
std::string MakeScript(int lines) {
    std::string s;
    s.reserve(static_cast<size_t>(lines) * 40);
    s += "array table[100];\nfunction step(a, b) { t = a * b + 1; return t; }\n";
    int n = 2;
    for (int i = 0; n < lines; ++i) {
        const std::string k = std::to_string(i);
        s += "v" + k + " = (x + " + k + ".5) * sin(t / 3) - table[i % 100];\n";
        s += "if (v" + k + " >= 10 && y != 2) { y += 1; } else y = y - 1;\n";
        s += "while (i < 10) i++;  // count\n";
        s += "object o position(x, y * 2, -z);\n";
        s += "step(1, 2);\n";
        s += "n = load(\"model" + std::to_string(i % 50) + "\");\n";
        s += "for (j = 0; j < 4; j += 1) { light l color(1, 0.5, j); sleep 10; }\n";
        s += "/* block */ scene fog(0.1, 0.2, 0.3, 1, 100);\n";
        n += 8;
    }
    return s;
}

void BM_ParseScript(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string script = MakeScript(lines);
    ScriptFrontEnd frontEnd;
    for (auto _ : state) {
        frontEnd.ParseText(script);
        if (!frontEnd.Succeeded()) state.SkipWithError("the generated script did not parse");
        benchmark::DoNotOptimize(frontEnd.scriptProgram);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ParseScript)->Arg(100000)->Unit(benchmark::kMillisecond);

// One long token of a script read as a file is: a comment, blanks, an identifier or a
// number of 4 and 16 MB. Time per byte stays the same at both sizes (the scanner is
// linear); a scanner that examines a token again at each refill takes 16 times as long
// for 4 times the length.
std::string LongToken(int kind, size_t n) {
    switch (kind) {
    case 0: return "x = 1; //" + std::string(n, ' ') + "\n";
    case 1: return "x = 1; /*" + std::string(n, 'c') + "*/\n";
    case 2: return "x = 1;" + std::string(n, ' ') + "y = 2;\n";
    case 3: return "x = " + std::string(n, 'a') + ";\n";
    default: return "x = " + std::string(n, '7') + ";\n";
    }
}

void BM_ParseLongToken(benchmark::State& state) {
    static const char* const kKinds[] = {"line comment", "block comment", "blanks", "identifier", "digits"};
    const std::string script = LongToken(int(state.range(0)), size_t(state.range(1)) << 20);
    state.SetLabel(kKinds[state.range(0)]);
    ScriptFrontEnd frontEnd;
    frontEnd.echo = false;
    for (auto _ : state) {
        FILE* file = fmemopen(const_cast<char*>(script.data()), script.size(), "r");
        frontEnd.ParseStream(file);
        if (!frontEnd.Succeeded()) state.SkipWithError("the script did not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script.size()));
}

BENCHMARK(BM_ParseLongToken)->ArgsProduct({{0, 1, 2, 3, 4}, {4, 16}})->Unit(benchmark::kMillisecond);

}  // namespace
