// The engine's fixed costs: one frame of an empty scene after the view's
// start-up (clear, camera, empty passes, statistics text, swap) on a
// headless 800x600 context, and object-table creation and deletion.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "effects/flare.h"
#include "engine/engine.h"
#include "shell/host.h"
#include "shell/view.h"

namespace {

// A headless host and an engine on an empty temporary bundle.
struct EmptyEngine {
    cHost* host = nullptr;
    std::string dir;

    EmptyEngine(int width, int height) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);  // llvmpipe allocates per draw
        char pattern[] = "/tmp/morvane-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        std::string bundle = dir + "/Bench.app";
        std::system(("mkdir -p '" + bundle + "/Contents/Resources'").c_str());
        cHostOptions options;
        options.width = width;
        options.height = height;
        std::string error;
        host = OpenEglHost(options, &error);
        if (host) InitOpenGL(host, bundle.c_str());
    }
    ~EmptyEngine() {
        if (host) {
            TeardownView(host);
            CloseHost(host);
        }
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    EmptyEngine e(800, 600);
    if (!e.host) {
        state.SkipWithError("no headless context");
        return;
    }
    theEngine->showStatistics = uint8_t(state.range(0));
    // A pbuffer's swap does not flush, so each frame waits for its pixels.
    for (auto _ : state) {
        RenderTimer(e.host);
        glFinish();
    }
}
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1)->ArgName("statistics")->Unit(benchmark::kMicrosecond);

// Fill the flare kind (a plain effect) and empty it again, from the top.
void BM_TableCreateDelete(benchmark::State& state) {
    EmptyEngine e(16, 16);
    if (!e.host) {
        state.SkipWithError("no headless context");
        return;
    }
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; i++) benchmark::DoNotOptimize(theEngine->NewFlare(-1));
        for (int i = n - 1; i >= 0; i--) theEngine->DeleteFlare(i);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TableCreateDelete)->Arg(1)->Arg(50)->Arg(199);

// Deleting from the bottom leaves the count high until the last one goes:
// each delete recounts over the occupied tail.
void BM_TableDeleteFromBottom(benchmark::State& state) {
    EmptyEngine e(16, 16);
    if (!e.host) {
        state.SkipWithError("no headless context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 199; i++) theEngine->NewFlare(-1);
        for (int i = 0; i < 199; i++) theEngine->DeleteFlare(i);
    }
    state.SetItemsProcessed(state.iterations() * 199);
}
BENCHMARK(BM_TableDeleteFromBottom);

}  // namespace
