// Steps per second of the water and wave surfaces on N x N grids
// (N = 16, 128, 256), headless: one step per iteration, the clock advanced
// by the step interval each time. Water steps with a drop every step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_engine.h"
#include "effects/fluide.h"
#include "effects/grid_mesh.h"
#include "effects/water.h"
#include "engine/engine.h"
#include "shell/host.h"

namespace {

struct Grid : BenchEngine {
    int object = -1;

    bool Open(int n) {
        BenchEngineOptions with;
        with.start = false;  // CPU work only
        if (!BenchEngine::Open(16, 16, with)) return false;
        object = effectstest::AddGrid(*engine, n, 0.1f);
        return true;
    }
};

void BM_WaterStep(benchmark::State& state) {
    Grid g;
    if (!g.Open(int(state.range(0)))) {
        state.SkipWithError("no EGL host");
        return;
    }
    cEngine& e = *g.engine;
    cWater* w = e.waters[e.NewWater(g.object)];
    w->SetSpeed(10, 10);
    w->SetWave(0, 0.5f, 0.02f);
    w->active = 1;
    for (auto _ : state) {
        e.now += 11;
        w->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaterStep)->Arg(16)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_WaveStep(benchmark::State& state) {
    Grid g;
    if (!g.Open(int(state.range(0)))) {
        state.SkipWithError("no EGL host");
        return;
    }
    cEngine& e = *g.engine;
    const int n = int(state.range(0));
    cFluide* f = e.fluides[e.NewFluide(g.object)];
    f->SetDuration(1 << 30);
    f->AddImpulse(n / 2, n / 2, 1.0f, 20.0f);
    f->AddImpulse(n / 4, n / 3, 1.0f, 35.0f);
    f->SetActive(1);
    e.now = 1;
    f->Update();  // fixes the first step time
    for (auto _ : state) {
        e.now += 10;
        f->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaveStep)->Arg(16)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
