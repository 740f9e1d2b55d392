// Particles drawn per second at 800x600, headless: one emitter of 10,000
// particles and 100 emitters of 1,000, free, in view, additive, each
// particle one quad. Every particle is admitted at once (no ramp), lives
// 1 to 20 ticks of 10 ms and is born again when it dies, so the count drawn
// per frame is the living part of the array.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_engine.h"
#include "effects/particle.h"

namespace {

void ParticlesDrawn(benchmark::State& state, int emitters, int perEmitter) {
    BenchEngine b;
    if (!b.Open()) return state.SkipWithError("no headless context");
    cEngine* engine = b.engine.get();
    std::srand(1);
    for (int i = 0; i < emitters; i++) {
        cParticle* p = engine->particles.Get(engine->NewParticle(-1));
        p->SetTotal(int16_t(perEmitter));
        p->SetRamp(perEmitter);
        if (emitters == 1)
            p->SetPosition(0, 0, 30);
        else
            p->SetPosition(float(i % 10) - 4.5f, float(i / 10) - 4.5f, 30);
        p->SetSize(0.05f);
        p->SetRadius(0.02f);
        p->SetVolume(0.5f, 0.5f, 0.5f);
        p->SetRgb1(0.9f, 0.6f, 0.2f, 1);
        p->active = 1;
    }
    for (int i = 0; i < 30; i++) engine->RenderFrame();  // past the first lives
    int64_t drawn = 0;
    for (auto _ : state) {
        engine->lastFrameTime = 0;
        drawn += engine->RenderFrame() / 2;
        glFinish();
    }
    state.counters["particles_per_s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    state.counters["per_frame"] = double(drawn) / double(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(ParticlesDrawn, one_emitter_10000, 1, 10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ParticlesDrawn, emitters_100_of_1000, 100, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
