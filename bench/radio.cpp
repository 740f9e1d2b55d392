// Bake time of the radiosity baker, headless: a lit grid of 200 triangles
// (10 x 10 quads facing up) under an unlit sphere, baked at depth 1 (3 sample
// views per triangle) into a 128-texel lightmap, with sample views of 32 and
// 64 pixels. Reports the time per triangle and the sample views per second;
// nothing is written (save mode off).
#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "effects/grid_mesh.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "scene/object.h"

namespace {

void BM_BakeGrid(benchmark::State& state) {
    const int view = int(state.range(0));
    BenchEngine bench;
    if (!bench.Open(160, 120)) {
        state.SkipWithError("no EGL context");
        return;
    }
    cEngine& e = *bench.engine;
    const int grid = effectstest::AddGrid(e, 11, 0.5f);
    cObject* floor = e.objects[grid];
    floor->SetLighted(1);
    floor->SetPosition(-2.5f, -1, 2.5f);
    bench.AddSphere(1.0f, 0);
    e.objects[1]->SetPosition(0, 3, 0);
    const int triangles = floor->meshes[0].groups[0].faceCount;
    for (auto _ : state) {
        e.NewRadio();
        cRadio* radio = e.radio;
        radio->SetSaveMode(0);
        radio->SetLmSize(128);
        radio->SetScrSize(view);
        radio->Calc();
        e.DeleteRadio();
    }
    state.counters["triangle_time"] = benchmark::Counter(
        triangles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["samples_per_s"] =
        benchmark::Counter(3.0 * triangles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BakeGrid)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
