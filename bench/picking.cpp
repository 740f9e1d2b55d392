// What keeping the pick state costs (one depth pixel read back and the
// matrices copied, once per frame before the swap) on a finished frame,
// beside the whole frame of a sphere at 800x600, headless, run back to back
// as the shell runs them (the read-back makes each frame wait for its own
// drawing); and one PointVisible probe.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include "bench_engine.h"

namespace {

struct SphereScene : BenchEngine {
    bool Open() {
        if (!BenchEngine::Open()) return false;
        AddSphere(3, 20);
        engine->RenderFrame();
        return true;
    }
};

void Frame(benchmark::State& state) {
    SphereScene s;
    if (!s.Open()) return state.SkipWithError("no headless context");
    for (auto _ : state) {
        s.engine->lastFrameTime = 0;
        s.engine->RenderFrame();
    }
    glFinish();
}

void KeepPickState(benchmark::State& state) {
    SphereScene s;
    if (!s.Open()) return state.SkipWithError("no headless context");
    for (auto _ : state) {
        state.PauseTiming();
        s.engine->lastFrameTime = 0;
        s.engine->RenderFrame();
        glFinish();
        state.ResumeTiming();
        s.engine->KeepPickState();
    }
}

void PointVisible(benchmark::State& state) {
    SphereScene s;
    if (!s.Open()) return state.SkipWithError("no headless context");
    glLoadMatrixf(s.engine->cameraMatrix);
    int seen = 0;
    for (auto _ : state) seen += s.engine->PointVisible({0, 0, -10});
    benchmark::DoNotOptimize(seen);
}

}  // namespace

BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KeepPickState)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PointVisible)->Unit(benchmark::kMicrosecond)->UseRealTime();
