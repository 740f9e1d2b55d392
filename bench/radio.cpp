// Bake time of the radiosity baker, headless, its sample views batched into
// the tiles of one read-back beside the path that renders and reads back each
// view alone, in one run:
//   - a lit grid of 20,000 triangles (101 x 101 vertices) at "radio
//     lmsize(512)" and the other settings at their defaults (views of 64
//     pixels, depth 1: 60,000 views);
//   - the demo's court (court.obj of the built demo bundle) at the README's
//     settings (lmsize 128, scrsize 32: 534 views).
// The engine runs on the demo bundle (its lambert.png weights the views) with
// the view's start-up settings, and each bake runs as frames run it, in
// slices of kBakeSliceMs. Reports the time per triangle, the views
// per second and, for the batched path, the largest difference of its
// lightmaps from the unbatched path's (the unbatched run goes first).
// Nothing is written (save mode off).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "effects/grid_mesh.h"
#include "effects/radio.h"
#include "engine/engine.h"
#include "scene/object.h"
#include "shell/view.h"

namespace {

// The lightmaps of the last unbatched bake of each scene.
std::vector<uint8_t> gUnbatched[2];

// The built demo bundle: its court.obj, and the lambert.png the views are weighted with.
std::string DemoBundle() {
    const std::string exe = MORVANE_EXE;
    return exe.substr(0, exe.rfind('/')) + "/Demo.app";
}

// Bakes what `build` puts into the engine (answering the lit object), with
// the sample views batched or not as the benchmark's argument says.
void Bake(benchmark::State& state, int scene, int lmSize, int scrSize,
          const std::function<cObject*(cEngine&)>& build) {
    const bool batched = state.range(0) != 0;
    BenchEngine bench;
    BenchEngineOptions options;
    const std::string bundle = DemoBundle();
    options.bundle = bundle.c_str();
    options.beforeInit = [](cEngine& e) { ApplyStartupSettings(&e); };
    if (!bench.Open(160, 120, options)) {
        state.SkipWithError("no EGL context");
        return;
    }
    cEngine& e = *bench.engine;
    cObject* lit = build(e);
    if (!lit) {
        state.SkipWithError("the scene did not load (build the demo bundle)");
        return;
    }
    const int triangles = lit->meshes[0].groups[0].faceCount;
    std::vector<uint8_t> lightmaps;
    for (auto _ : state) {
        e.NewRadio();
        cRadio* radio = e.radio;
        radio->SetSaveMode(0);
        radio->SetLmSize(lmSize);
        radio->SetScrSize(scrSize);
        radio->batched = uint8_t(batched);
        radio->Calc();
        while (radio->Baking()) radio->Step(kBakeSliceMs);
        lightmaps.clear();
        for (const cRadio::Pending& p : radio->pending)
            lightmaps.insert(lightmaps.end(), radio->lightmapBuffers[p.number].begin(),
                             radio->lightmapBuffers[p.number].end());
        e.DeleteRadio();
    }
    state.counters["triangle_ms"] = benchmark::Counter(
        triangles * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["views_per_s"] =
        benchmark::Counter(3.0 * triangles, benchmark::Counter::kIsIterationInvariantRate);
    if (!batched) {
        gUnbatched[scene] = lightmaps;
    } else if (gUnbatched[scene].size() == lightmaps.size()) {
        int worst = 0;
        for (size_t i = 0; i < lightmaps.size(); i++)
            worst = std::max(worst, std::abs(int(lightmaps[i]) - int(gUnbatched[scene][i])));
        state.counters["levels_off"] = worst;
    }
}

void BM_BakeGrid(benchmark::State& state) {
    Bake(state, 0, 512, 64, [](cEngine& e) {
        cObject* grid = e.objects[effectstest::AddGrid(e, 101, 0.5f)];
        grid->SetLighted(1);
        grid->SetPosition(-25, 0, 25);
        return grid;
    });
}
BENCHMARK(BM_BakeGrid)
    ->ArgName("batched")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BakeCourt(benchmark::State& state) {
    Bake(state, 1, 128, 32, [](cEngine& e) -> cObject* {
        e.SetClearColor(0.2f, 0.21f, 0.24f, 0);
        cObject* court = new cObject(&e);
        e.objects.Put(e.objects.FirstEmpty(), court);
        if (!court->LoadObj((DemoBundle() + "/Contents/Resources/court.obj").c_str()) || court->meshCount < 1)
            return nullptr;
        court->ComputeBounds();
        court->UpdateMatrix();
        court->SetDiffuse(0.8f, 0.75f, 0.7f);
        court->SetLighted(1);
        court->active = 1;
        return court;
    });
}
BENCHMARK(BM_BakeCourt)
    ->ArgName("batched")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
