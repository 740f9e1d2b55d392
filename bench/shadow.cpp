// Shadow volumes: the neighbour search over one face group, pairing every
// two triangles against hashing the edges, on spheres of 1,000 and 10,000
// triangles; and one volume rebuild (facing, silhouette, display list) of
// the 10,000-triangle sphere for one light, headless.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "effects/shadow.h"
#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/host.h"

namespace {

// A headless engine holding one sphere, whose first mesh both benchmarks below search or cast a
// shadow from.
struct Scene : BenchEngine {
    // Slot of the sphere in engine->objects, -1 until Open succeeds and 0 after.
    int object = -1;

    // Returns false only when BenchEngine::Open fails, which callers report as no headless
    // context. Slices and stacks set the sphere's tessellation: 25 x 21 and 100 x 51 in the
    // registrations below.
    bool Open(int slices, int stacks) {
        if (!BenchEngine::Open(320, 240)) return false;
        cObject* o = new cObject(engine.get());
        rendertest::BuildSphere(*o, 2.0f, slices, stacks);
        o->SetPosition(0, 0, 8);
        o->active = 1;
        object = 0;
        engine->objects.Put(object, o);
        return true;
    }
    // The sphere's first mesh; its groups[0] is the face group both benchmarks measure and count.
    const cMesh& Mesh() const { return engine->objects[object]->meshes[0]; }
};

using Finder = void (*)(const Vec3*, const uint16_t*, int32_t, EdgeAdjacency*);

// Times one call of find per iteration over groups[0], reusing one output buffer. The two
// registrations per size differ only in the finder, so pairwise and hashed are compared on the
// same mesh.
void Neighbours(benchmark::State& state, Finder find, int slices, int stacks) {
    Scene scene;
    if (!scene.Open(slices, stacks)) {
        state.SkipWithError("no headless context");
        return;
    }
    const cMesh& m = scene.Mesh();
    const cFaceGroup& g = m.groups[0];
    std::vector<EdgeAdjacency> adjacency(g.faceCount);
    for (auto _ : state) {
        // Every byte is reset to 0xFF before each search, so each iteration starts from the same
        // contents rather than the previous result.
        std::memset(adjacency.data(), 0xFF, sizeof(EdgeAdjacency) * adjacency.size());
        find(m.positions, g.indices, g.faceCount, adjacency.data());
        benchmark::DoNotOptimize(adjacency.data());
    }
    state.counters["triangles"] = g.faceCount;
}

// Rebuilds the shadow volume of the 100 x 51 sphere for one light placed at (3, 6, 2), the sphere
// being at (0, 0, 8).
void Rebuild(benchmark::State& state) {
    Scene scene;
    if (!scene.Open(100, 51)) {
        state.SkipWithError("no headless context");
        return;
    }
    cEngine& e = *scene.engine;
    cLight* l = e.lights[e.NewLight(-1)];
    l->SetPosition(3, 6, 2);
    l->SetActive(1);
    cShadow* s = e.shadows[e.NewShadow(0, 0)];
    // Any answer other than 1 skips the run with an error instead of timing BuildVolume on that
    // shadow.
    if (s->SetActive(1) != 1) {
        state.SkipWithError("shadow refused");
        return;
    }
    int quads = 0;
    for (auto _ : state) {
        // Zeroed each time so that polygonCount holds only this build's polygons, which quads
        // halves; for example 1,200 polygons report 600 quads.
        e.polygonCount = 0;
        s->BuildVolume();
        // Waits for GL to finish the submitted work, so the time includes the driver's share and
        // not only the submission.
        glFinish();
        quads = e.polygonCount / 2;
    }
    state.counters["triangles"] = scene.Mesh().groups[0].faceCount;
    state.counters["quads"] = quads;
}

}  // namespace

BENCHMARK_CAPTURE(Neighbours, pairwise_1k, FindNeighboursPairwise, 25, 21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Neighbours, hashed_1k, FindNeighbours, 25, 21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Neighbours, pairwise_10k, FindNeighboursPairwise, 100, 51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Neighbours, hashed_10k, FindNeighbours, 100, 51)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rebuild)->Unit(benchmark::kMicrosecond);
