// A headless engine for the benchmarks: an EGL host of the given size, the
// engine on it with GL set up and running, and a sphere to give the depth
// buffer something to hold.
//
// Open's options: the bundle the engine starts from, what is set on the engine
// before its GL set-up (switches the capability probe reads), and whether
// the set-up and start run at all (benchmarks of CPU work skip them).
#pragma once

#include <malloc.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "shell/host.h"

struct BenchEngineOptions {
    const char* bundle = "/tmp/MorvaneBench.app";
    std::function<void(cEngine&)> beforeInit;  // runs before InitGL
    bool start = true;                         // InitGL and Start
};

struct BenchEngine {
    cHost* host = nullptr;
    std::unique_ptr<cEngine> engine;

    bool Open(int width = 800, int height = 600, const BenchEngineOptions& with = BenchEngineOptions()) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);  // llvmpipe allocates per draw
        cHostOptions options;
        options.width = width;
        options.height = height;
        std::string error;
        host = OpenEglHost(options, &error);
        if (!host || !host->MakeCurrent()) return false;
        engine = std::make_unique<cEngine>(nullptr, host, with.bundle);
        if (with.beforeInit) with.beforeInit(*engine);
        if (with.start) {
            engine->InitGL();
            engine->Start();
        }
        return true;
    }
    // An active unlit sphere of the radius at script depth z, in the first free slot.
    void AddSphere(float radius, float z) {
        cObject* sphere = new cObject(engine.get());
        rendertest::BuildSphere(*sphere, radius, 64, 32);
        sphere->SetPosition(0, 0, z);
        sphere->active = 1;
        engine->objects.Put(engine->objects.FirstEmpty(), sphere);
    }
    ~BenchEngine() {
        if (host) host->MakeCurrent();
        engine.reset();
        CloseHost(host);
    }
};
