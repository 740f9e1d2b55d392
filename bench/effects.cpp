// Frame time of the screen effects at 800x600, headless: the engine's whole
// frame of one lit 10,000-triangle sphere with a glow map, with no effect,
// with the bloom in scene mode and in screen mode, with the glow and with
// the blur, side by side.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "effects/bloom.h"
#include "effects/blur.h"
#include "effects/glow.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/host.h"

namespace {

enum Effect { kNone, kBloomScene, kBloomScreen, kGlow, kBlur };

struct Scene : BenchEngine {
    bool Open(Effect effect) {
        if (!BenchEngine::Open()) return false;
        cEngine& e = *engine;
        cObject* o = new cObject(&e);
        rendertest::BuildSphere(*o, 2.0f, 100, 51);
        o->SetPosition(0, 0, 6);
        o->SetLighted(1);
        o->SetDiffuse(0.8f, 0.7f, 0.6f);
        std::vector<uint8_t> grey(64 * 64 * 3, 96);
        o->SetTextureSlot(e.CreateTexture(grey.data(), 64, 64, GL_REPEAT, 3), 2);  // the glow map
        o->active = 1;
        e.objects.Put(0, o);
        const int l = e.NewLight(-1);
        e.lights.Get(l)->SetPosition(5, 5, 0);
        e.lights.Get(l)->SetActive(1);
        switch (effect) {
            case kBloomScene:
            case kBloomScreen:
                e.NewBloom();
                e.bloom->SetFullscreen(effect == kBloomScreen);
                e.bloom->SetActive(1);
                break;
            case kGlow:
                e.NewGlow();
                e.glow->SetActive(1);
                break;
            case kBlur:
                e.NewBlur();
                e.blur->SetActive(1);
                break;
            default: break;
        }
        return true;
    }
};

void EffectFrame(benchmark::State& state, Effect effect) {
    Scene scene;
    if (!scene.Open(effect)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    e.RenderFrame();  // textures made, the scene culled once
    e.RenderFrame();
    for (auto _ : state) {
        e.lastFrameTime = 0;
        e.RenderFrame();
        glFinish();
    }
}

}  // namespace

BENCHMARK_CAPTURE(EffectFrame, no_effect, kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectFrame, bloom_scene_mode, kBloomScene)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectFrame, bloom_screen_mode, kBloomScreen)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectFrame, glow, kGlow)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectFrame, blur, kBlur)->Unit(benchmark::kMillisecond);
