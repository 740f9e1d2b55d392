// Evaluator speed on a numeric loop over a global variable, nanoseconds per
// iteration. When Debian's lua5.4 is installed, the same loop in Lua 5.4 runs
// as a reference in the same program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "parser/evaluator.h"
#include "parser/front_end.h"

namespace {

constexpr int kLoop = 1000000;

void RunLoop(benchmark::State& state, const std::string& script) {
    ScriptFrontEnd front;
    front.ParseText(script);
    if (!front.Succeeded()) {
        state.SkipWithError("script did not parse");
        return;
    }
    for (auto _ : state) {
        RunScript(front.scriptProgram, nullptr);
        benchmark::DoNotOptimize(front.symbols.FindValue("x", nullptr));
    }
    // Seconds per loop iteration, printed with an SI prefix ("15n" = 15 ns).
    state.counters["s/loop"] = benchmark::Counter(
        double(kLoop), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// x = x + 1 in a counted for loop: the reference loop.
void BM_ForLoopGlobalAdd(benchmark::State& state) {
    RunLoop(state, "x = 0; for (i = 0; i < " + std::to_string(kLoop) + "; i++) x = x + 1;");
}
BENCHMARK(BM_ForLoopGlobalAdd)->Unit(benchmark::kMillisecond);

// The same with a while loop and a compound assignment.
void BM_WhileLoopAddTo(benchmark::State& state) {
    RunLoop(state, "x = 0; i = 0; while (i < " + std::to_string(kLoop) + ") { x += 1; i++; }");
}
BENCHMARK(BM_WhileLoopAddTo)->Unit(benchmark::kMillisecond);

// Array element arithmetic in the loop body.
void BM_ForLoopArray(benchmark::State& state) {
    RunLoop(state, "array a[16]; x = 0; for (i = 0; i < " + std::to_string(kLoop) +
                       "; i++) { a[i % 16] = a[i % 16] + i; x = x + 1; }");
}
BENCHMARK(BM_ForLoopArray)->Unit(benchmark::kMillisecond);

// Lua 5.4 on `for i = 1, N do x = x + 1 end` with x global, timed by Lua's own
// os.clock around the loop (process start excluded).
void BM_Lua54ForLoopGlobalAdd(benchmark::State& state) {
    if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0) {
        state.SkipWithError("lua5.4 is not installed");
        return;
    }
    std::string cmd = "lua5.4 -e 'x = 0; local t = os.clock(); for i = 1, " + std::to_string(kLoop) +
                      " do x = x + 1 end; print(os.clock() - t)'";
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        double seconds = 0;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
            if (p) pclose(p);
            state.SkipWithError("lua5.4 did not answer");
            return;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
    // Seconds per loop iteration, printed with an SI prefix ("15n" = 15 ns).
    state.counters["s/loop"] = benchmark::Counter(
        double(kLoop), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lua54ForLoopGlobalAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
