// Frame time at 800x600, headless, of a scene of 25 lit objects of about
// 1,000 triangles and a mirror quad: the frame alone, with one 512 x 512
// render-to-texture effect on the quad, and with one 256 x 256 cube-map pass
// from its place. The passes run at every frame (interval 0).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "effects/texgfx.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

enum Pass { kNone, kMirror, kCube };

struct Scene : BenchEngine {
    bool Open(Pass pass) {
        if (!BenchEngine::Open()) return false;
        cEngine& e = *engine;
        for (int i = 0; i < 25; i++) {
            cObject* o = new cObject(&e);
            rendertest::BuildSphere(*o, 0.4f, 25, 21);
            o->SetPosition(float(i % 5) - 2.0f, float(i / 5) - 2.0f, 10);
            o->SetLighted(1);
            o->SetDiffuse(0.8f, 0.7f, 0.6f);
            o->active = 1;
            e.objects.Put(i, o);
        }
        int l = e.NewLight(-1);
        e.lights.Get(l)->SetPosition(5, 5, 0);
        e.lights.Get(l)->SetActive(1);

        cObject* mirror = new cObject(&e);
        rendertest::BuildQuad(*mirror, 1);
        mirror->SetPosition(0, 0, 4);
        mirror->SetDiffuse(1, 1, 1);
        mirror->active = 1;
        const int slot = e.objects.FirstEmpty();
        e.objects.Put(slot, mirror);
        if (pass == kNone) return true;

        cTexgfx* t = e.texgfxs.Get(e.NewTexgfx(slot));
        t->SetReflect(0, -1);
        t->active = 1;
        if (pass == kMirror) {
            const int tex = e.FindFreeTextureSlot();  // a render texture: 512 x 512 at 800 x 600
            e.CreateRenderTexture(tex, 0);
            mirror->meshes[0].groups[0].baseTexture = int16_t(tex);
            t->SetPosition(0, 0, 0);
        } else {
            int cube = e.FindFreeTextureSlot();
            cTextureSlot& c = e.textures[cube];
            glGenTextures(1, &c.glName);
            glBindTexture(GL_TEXTURE_CUBE_MAP, c.glName);
            for (int f = 0; f < 6; f++)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB, 256, 256, 0, GL_RGB,
                             GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            c.used = 1;
            c.width = c.height = 256;
            c.components = 3;
            mirror->cubeMap = cube;
            t->SetTarget(999);
            t->SetPosition(0, 0, 0);
        }
        return true;
    }
};

void Frame(benchmark::State& state, Pass pass) {
    Scene scene;
    if (!scene.Open(pass)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    e.RenderFrame();  // culls once, so that the passes find the quad visible
    for (auto _ : state) {
        e.lastFrameTime = 0;
        e.RenderFrame();
        glFinish();
    }
}

}  // namespace

BENCHMARK_CAPTURE(Frame, without_pass, kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, render_to_texture_512, kMirror)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, cube_map_256, kCube)->Unit(benchmark::kMillisecond);
