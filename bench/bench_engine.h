// The frame benchmarks' engine: a headless 800 x 600 host and a started
// engine on it, with programs switched on as the view's start-up does.
#pragma once

#include <malloc.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "shell/host.h"

struct BenchEngine {
    cHost* host = nullptr;
    std::unique_ptr<cEngine> engine;

    // false without a headless context.
    bool OpenEngine() {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);  // llvmpipe allocates per draw
        cHostOptions options;
        options.width = 800;
        options.height = 600;
        std::string error;
        host = OpenEglHost(options, &error);
        if (!host || !host->MakeCurrent()) return false;
        engine = std::make_unique<cEngine>(nullptr, host, "/tmp/MorvaneBench.app");
        engine->fragmentPrograms = 1;
        engine->InitGL();
        engine->Start();
        return true;
    }
    ~BenchEngine() {
        if (host) host->MakeCurrent();
        engine.reset();
        CloseHost(host);
    }
};
