// Evaluator speed on numeric loops over global variables, nanoseconds per
// iteration. When Debian's lua5.4 and luajit are installed, the same loops in
// Lua 5.4 and in LuaJIT's interpreter (`luajit -joff`) run as references in
// the same program. And the stack that the deepest script of each kind of
// nesting takes on the script task, which sizes that task's stack.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "parser/command_ring.h"
#include "parser/evaluator.h"
#include "parser/front_end.h"
#include "support/deep_scripts.h"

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

// `sleep 0` in a loop, run as the script task does (with a ring), beside the
// same loop assigning: a sleep whose deadline has passed costs about as much.
constexpr int kSleepLoop = 10000;
const std::string kSleepLoopHead = "x = 0; for (i = 0; i < " + std::to_string(kSleepLoop) + "; i++) ";
void BM_SleepZero(benchmark::State& state) {
    static CommandRing ring;
    RunLoop(state, kSleepLoopHead + "sleep 0;", kSleepLoop, &ring);
}
BENCHMARK(BM_SleepZero)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssignZero(benchmark::State& state) {
    static CommandRing ring;
    RunLoop(state, kSleepLoopHead + "x = 0;", kSleepLoop, &ring);
}
BENCHMARK(BM_AssignZero)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Bytes of stack that a run of `program` touches: it runs on a fresh mapping
// (pages never touched are not resident) until it ends or posts its first
// command, which the nested requests do from their deepest level.
struct cStackRun {
    TreeNode* program;
    CommandRing ring;
    std::atomic<bool> ended{false};
    static void* Main(void* self) {
        cStackRun* r = static_cast<cStackRun*>(self);
        RunScript(r->program, &r->ring);
        r->ended = true;
        return nullptr;
    }
};

size_t StackTouched(TreeNode* program) {
    const size_t size = kScriptStackBytes * 4;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) return 0;
    cStackRun run;
    run.program = program;
    run.ring.Reset();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    size_t touched = 0;
    if (pthread_create(&thread, &attr, &cStackRun::Main, &run) == 0) {
        while (!run.ended && !run.ring.Front()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        run.ring.stop.Raise();
        pthread_join(thread, nullptr);
        std::vector<unsigned char> resident(size / 4096);
        if (mincore(stack, size, resident.data()) == 0)
            for (unsigned char page : resident) touched += (page & 1) * 4096;
    }
    pthread_attr_destroy(&attr);
    munmap(stack, size);
    return touched;
}

// The deepest script of one kind of nesting: its depth, the stack it takes
// and the bytes per level, against kStackPerLevel (evaluator.h).
void BM_DeepestScriptStack(benchmark::State& state, const cNesting* nesting) {
    const int depth = DeepestDepth(*nesting);
    ScriptFrontEnd front;
    front.echo = false;
    front.ParseText(NestedScript(*nesting, depth));
    if (!front.Succeeded()) {
        state.SkipWithError("the deepest script did not parse");
        return;
    }
    size_t touched = 0;
    for (auto _ : state) touched = StackTouched(front.scriptProgram);
    state.counters["depth"] = depth;
    state.counters["stack_KB"] = double(touched) / 1024;
    state.counters["B/level"] = double(touched) / depth;
    state.counters["budget_KB"] = double(kScriptStackBytes) / 1024;
}

const bool kDeepestRegistered = [] {
    for (const cNesting& n : kNestings)
        benchmark::RegisterBenchmark(("BM_DeepestScriptStack/" + std::string(n.name)).c_str(),
                                     BM_DeepestScriptStack, &n)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
