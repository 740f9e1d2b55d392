// Frame cost of 199 free flares at 800x600, headless, in depth mode 2 (one
// one-pixel depth read-back per flare per frame) against mode 1 (the depth
// test), over a lit sphere, without lenses; and the frame with no flare.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "effects/flare.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "shell/host.h"

namespace {

void FlareFrame(benchmark::State& state, int flares, int mode) {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);  // llvmpipe allocates per draw
    cHostOptions options;
    options.width = 800;
    options.height = 600;
    std::string error;
    cHost* host = OpenEglHost(options, &error);
    if (!host || !host->MakeCurrent()) {
        state.SkipWithError("no headless context");
        return;
    }
    auto engine = std::make_unique<cEngine>(nullptr, host, "/tmp/MorvaneBench.app");
    engine->InitGL();
    engine->Start();
    cObject* sphere = new cObject(engine.get());
    rendertest::BuildSphere(*sphere, 3, 64, 32);
    sphere->SetPosition(0, 0, 20);
    sphere->active = 1;
    engine->objects.Put(0, sphere);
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
    engine.reset();
    CloseHost(host);
}

}  // namespace

BENCHMARK_CAPTURE(FlareFrame, no_flares, 0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlareFrame, flares_199_depth_test, 199, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlareFrame, flares_199_probe, 199, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
