// Parsing speed of a generated 100,000-line script, in lines per second.
#include <benchmark/benchmark.h>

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

}  // namespace
