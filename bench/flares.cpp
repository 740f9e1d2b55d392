// Frame cost of 199 free flares at 800x600, headless, in depth mode 2 (one
// one-pixel depth read-back per flare per frame) against mode 1 (the depth
// test), over a sphere, without lenses; and the frame with no flare.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include "bench_engine.h"
#include "effects/flare.h"

namespace {

void FlareFrame(benchmark::State& state, int flares, int mode) {
    BenchEngine b;
    if (!b.Open()) return state.SkipWithError("no headless context");
    cEngine* engine = b.engine.get();
    b.AddSphere(3, 20);
    for (int i = 0; i < flares; i++) {
        cFlare* f = engine->flares.Get(engine->NewFlare(-1));
        f->SetPosition(float(i % 20) - 9.5f, float(i / 20) - 4.5f, 25);
        f->SetSize(0.3f);
        f->SetTest(mode);
        f->active = 1;
    }
    engine->RenderFrame();
    for (auto _ : state) {
        engine->lastFrameTime = 0;
        engine->RenderFrame();
        glFinish();
    }
}

}  // namespace

BENCHMARK_CAPTURE(FlareFrame, no_flares, 0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlareFrame, flares_199_depth_test, 199, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlareFrame, flares_199_probe, 199, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
