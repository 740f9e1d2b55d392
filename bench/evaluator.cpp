// Evaluator speed on numeric loops over global variables, nanoseconds per
// iteration. When Debian's lua5.4 and luajit are installed, the same loops in
// Lua 5.4 and in LuaJIT's interpreter (`luajit -joff`) run as references in
// the same program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "parser/command_ring.h"
#include "parser/evaluator.h"
#include "parser/front_end.h"

namespace {

constexpr int kLoop = 1000000;

// `ring`: run as the script task does, testing a ring's stop signal at every back-edge.
void RunLoop(benchmark::State& state, const std::string& script, double iterations = kLoop,
             CommandRing* ring = nullptr) {
    ScriptFrontEnd front;
    front.ParseText(script);
    if (!front.Succeeded()) {
        state.SkipWithError("script did not parse");
        return;
    }
    for (auto _ : state) {
        RunScript(front.scriptProgram, ring);
        benchmark::DoNotOptimize(front.symbols.FindValue("x", nullptr));
    }
    // Seconds per loop iteration, printed with an SI prefix ("15n" = 15 ns).
    state.counters["s/loop"] = benchmark::Counter(
        iterations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

// Nested while loops on globals: 200 times a million increments.
constexpr double kNestedLoop = 200.0 * 1000000.0;
const char kNestedScript[] = "i = 0; while (i < 200) { x = 0; while (x < 1000000) { x++; } i++; }";
void BM_NestedWhileGlobals(benchmark::State& state) {
    static CommandRing ring;
    RunLoop(state, kNestedScript, kNestedLoop, &ring);
}
BENCHMARK(BM_NestedWhileGlobals)->Unit(benchmark::kMillisecond)->Iterations(3);

// `interpreter -e 'chunk'` where the chunk prints the seconds its loop took by
// Lua's own os.clock (process start excluded).
void RunLua(benchmark::State& state, const char* interpreter, const std::string& loop, double iterations) {
    const std::string program = std::string(interpreter).substr(0, std::string(interpreter).find(' '));
    if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((program + " is not installed").c_str());
        return;
    }
    std::string cmd =
        std::string(interpreter) + " -e 'local t = os.clock(); " + loop + "; print(os.clock() - t)'";
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        double seconds = 0;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1) {
            if (p) pclose(p);
            state.SkipWithError((program + " did not answer").c_str());
            return;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
    // Seconds per loop iteration, printed with an SI prefix ("15n" = 15 ns).
    state.counters["s/loop"] = benchmark::Counter(
        iterations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// `for i = 1, N do x = x + 1 end` with x global.
const std::string kLuaForLoop = "x = 0; for i = 1, " + std::to_string(kLoop) + " do x = x + 1 end";
const std::string kLuaNested =
    "i = 0; while i < 200 do x = 0; while x < 1000000 do x = x + 1 end; i = i + 1 end";

void BM_Lua54ForLoopGlobalAdd(benchmark::State& state) { RunLua(state, "lua5.4", kLuaForLoop, kLoop); }
BENCHMARK(BM_Lua54ForLoopGlobalAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LuaJitInterpreterForLoopGlobalAdd(benchmark::State& state) {
    RunLua(state, "luajit -joff", kLuaForLoop, kLoop);
}
BENCHMARK(BM_LuaJitInterpreterForLoopGlobalAdd)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_LuaJitInterpreterNestedWhileGlobals(benchmark::State& state) {
    RunLua(state, "luajit -joff", kLuaNested, kNestedLoop);
}
BENCHMARK(BM_LuaJitInterpreterNestedWhileGlobals)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Lua54NestedWhileGlobals(benchmark::State& state) { RunLua(state, "lua5.4", kLuaNested, kNestedLoop); }
BENCHMARK(BM_Lua54NestedWhileGlobals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
