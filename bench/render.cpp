// Frame time of lit objects at 800x600, headless: the engine's whole frame
// against the floor, the same triangles drawn with plain vertex arrays and
// fixed-function lighting and no engine, one glDrawElements per mesh and a
// glFinish per frame. EngineAgainstFloor takes both figures of the
// 200,000-triangle sphere in one run, round after round. Scenes: one object of 10,000 and of
// 200,000 triangles, and 199 objects of 1,000 triangles. The engine's facing
// test sends only the triangles turned to the eye, so its frame can cost
// less than the floor, which sends all of them and lets the GL cull.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/host.h"

namespace {

struct Scene : BenchEngine {
    // count objects of about `triangles` triangles each, lit by one light.
    bool Open(int count, int slices, int stacks) {
        BenchEngineOptions with;
        with.beforeInit = [](cEngine& e) { e.fragmentPrograms = 1; };
        if (!BenchEngine::Open(800, 600, with)) return false;
        const int side = int(std::ceil(std::sqrt(double(count))));
        for (int i = 0; i < count; i++) {
            cObject* o = new cObject(engine.get());
            rendertest::BuildSphere(*o, count == 1 ? 2.0f : 0.3f, slices, stacks);
            if (count == 1) {
                o->SetPosition(0, 0, 6);
            } else {
                const float x = float(i % side) - (side - 1) * 0.5f, y = float(i / side) - (side - 1) * 0.5f;
                o->SetPosition(x * 0.75f, y * 0.75f, 12);
            }
            o->SetLighted(1);
            o->SetDiffuse(0.8f, 0.7f, 0.6f);
            o->active = 1;
            engine->objects.Put(i, o);
        }
        int l = engine->NewLight(-1);
        engine->lights.Get(l)->SetPosition(5, 5, 0);
        engine->lights.Get(l)->SetActive(1);
        return true;
    }
};

int Triangles(const cEngine& e) {
    int n = 0;
    for (int i = 0; i < e.objectCount; i++)
        if (const cObject* o = e.objects.Get(i))
            for (int m = 0; m < o->meshCount; m++) n += o->meshes[m].groups[0].faceCount;
    return n;
}

void EngineFrame(benchmark::State& state, int count, int slices, int stacks) {
    Scene scene;
    if (!scene.Open(count, slices, stacks)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    e.RenderFrame();  // culls once; the scene then stands still
    int sent = 0;
    for (auto _ : state) {
        e.lastFrameTime = 0;
        sent = e.RenderFrame();
        glFinish();
    }
    state.counters["triangles"] = Triangles(e);
    state.counters["sent"] = sent;
}

// The floor's state: plain vertex arrays, fixed-function lighting, GL culling.
void SetFloorState() {
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const float diffuse[4] = {0.8f, 0.7f, 0.6f, 1};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
}

// One floor frame: every triangle of every mesh, one glDrawElements each.
void FloorDraw(const cEngine& e, cHost* host) {
    const float light[4] = {5, 5, 0, 1};
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    for (int i = 0; i < e.objectCount; i++) {
        const cObject* o = e.objects.Get(i);
        glPushMatrix();
        glTranslatef(o->position.x, o->position.y, o->position.z);
        for (int m = 0; m < o->meshCount; m++) {
            const cMesh& mesh = o->meshes[m];
            glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
            glNormalPointer(GL_FLOAT, 0, mesh.normals);
            glDrawElements(GL_TRIANGLES, mesh.groups[0].faceCount * 3, GL_UNSIGNED_SHORT,
                           mesh.groups[0].indices);
        }
        glPopMatrix();
    }
    host->Swap();
    glFinish();
}

// The same triangles, drawn by the floor alone.
void FloorFrame(benchmark::State& state, int count, int slices, int stacks) {
    Scene scene;
    if (!scene.Open(count, slices, stacks)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    e.running = 0;
    SetFloorState();
    for (auto _ : state) FloorDraw(e, scene.host);
    state.counters["triangles"] = Triangles(e);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The lit 200,000-triangle sphere: 5 rounds of 250 engine frames, each
// followed by 250 floor frames on the same context, so that both figures see
// the same machine; ms per frame, medians of the rounds, and their ratio. The
// floor waits for every frame; the engine's frames overlap the driver's
// rasterising of the one before, as in the program, and each round ends when
// its last frame is done.
void EngineAgainstFloor(benchmark::State& state) {
    Scene scene;
    if (!scene.Open(1, 500, 201)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    e.RenderFrame();  // culls once; the scene then stands still
    constexpr int kFrames = 250, kRounds = 5;
    auto msPerFrame = [](auto&& frame) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; i++) frame();
        glFinish();  // the round's last frames are counted whole
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
               kFrames;
    };
    for (auto _ : state) {
        std::vector<double> engine, floor;
        for (int round = 0; round < kRounds; round++) {
            // The engine's frames as the program runs them: each ends in the
            // host's swap, which submits the frame and does not wait for it.
            engine.push_back(msPerFrame([&] {
                e.lastFrameTime = 0;
                e.RenderFrame();
            }));
            SetFloorState();
            floor.push_back(msPerFrame([&] { FloorDraw(e, scene.host); }));
        }
        state.counters["engine_ms"] = Median(engine);
        state.counters["floor_ms"] = Median(floor);
        state.counters["ratio"] = Median(engine) / Median(floor);
    }
    state.counters["triangles"] = Triangles(e);
}

}  // namespace

BENCHMARK_CAPTURE(EngineFrame, one_object_10k, 1, 100, 51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloorFrame, one_object_10k, 1, 100, 51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineFrame, one_object_200k, 1, 500, 201)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloorFrame, one_object_200k, 1, 500, 201)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineFrame, objects_199, 199, 25, 21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloorFrame, objects_199, 199, 25, 21)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineAgainstFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
