// What keeping the pick state costs (one depth pixel read back and the
// matrices copied, once per frame before the swap) on a finished frame,
// beside the whole frame of a sphere at 800x600, headless, run back to back
// as the shell runs them (the read-back makes each frame wait for its own
// drawing); and one PointVisible probe.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "shell/host.h"

namespace {

struct SphereScene {
    cHost* host = nullptr;
    std::unique_ptr<cEngine> engine;
    bool Open() {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        cHostOptions options;
        options.width = 800;
        options.height = 600;
        std::string error;
        host = OpenEglHost(options, &error);
        if (!host || !host->MakeCurrent()) return false;
        engine = std::make_unique<cEngine>(nullptr, host, "/tmp/MorvaneBench.app");
        engine->InitGL();
        engine->Start();
        cObject* sphere = new cObject(engine.get());
        rendertest::BuildSphere(*sphere, 3, 64, 32);
        sphere->SetPosition(0, 0, 20);
        sphere->active = 1;
        engine->objects.Put(0, sphere);
        engine->RenderFrame();
        return true;
    }
    ~SphereScene() {
        if (host) host->MakeCurrent();
        engine.reset();
        CloseHost(host);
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
