// A headless engine for the benchmarks: an EGL host of the given size, the
// engine on it with GL set up and running, and a sphere to give the depth
// buffer something to hold.
#pragma once

#include <malloc.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/object.h"
#include "shell/host.h"

struct BenchEngine {
    cHost* host = nullptr;
    std::unique_ptr<cEngine> engine;

    bool Open(int width = 800, int height = 600) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);  // llvmpipe allocates per draw
        cHostOptions options;
        options.width = width;
        options.height = height;
        std::string error;
        host = OpenEglHost(options, &error);
        if (!host || !host->MakeCurrent()) return false;
        engine = std::make_unique<cEngine>(nullptr, host, "/tmp/MorvaneBench.app");
        engine->InitGL();
        engine->Start();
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
