// Loading a 1024 x 1024 image into a texture slot, PNG and JPEG, on a
// headless context: read, convert, upload with the start-up filter mode
// (mipmapped), then the slot is freed again. Times are per image.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_engine.h"
#include "engine/engine.h"
#include "shell/host.h"

namespace {

struct Fixture : BenchEngine {
    std::string root;

    Fixture() {
        char pattern[] = "/tmp/morvane-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        std::string res = root + "/Bench.app/Contents/Resources/";
        std::filesystem::create_directories(res);
        FreeImage_Initialise(FALSE);
        FIBITMAP* dib = FreeImage_Allocate(1024, 1024, 24);
        for (int y = 0; y < 1024; ++y) {
            BYTE* row = FreeImage_GetScanLine(dib, y);
            for (int x = 0; x < 1024 * 3; ++x)
                row[x] = static_cast<BYTE>((x * 7 + y * 13 + ((x * y) >> 6)) & 0xFF);
        }
        FreeImage_Save(FIF_PNG, dib, (res + "image.png").c_str(), 0);
        FreeImage_Save(FIF_JPEG, dib, (res + "image.jpg").c_str(), JPEG_QUALITYGOOD);
        FreeImage_Unload(dib);
        FreeImage_DeInitialise();

        const std::string bundle = root + "/Bench.app";
        BenchEngineOptions with;
        with.bundle = bundle.c_str();
        with.start = false;
        if (!Open(64, 64, with)) {
            engine.reset();
            return;
        }
        engine->SetTextureFilter(6);
    }
    ~Fixture() {
        if (host) host->MakeCurrent();
        engine.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void LoadInto(benchmark::State& state, const char* name, int filter) {
    Fixture& f = Shared();
    if (!f.engine) {
        state.SkipWithError("no headless context");
        return;
    }
    f.engine->SetTextureFilter(filter);
    for (auto _ : state) {
        int slot = f.engine->LoadTexture(name, GL_REPEAT);
        if (slot == 0) {
            state.SkipWithError("image did not load");
            break;
        }
        glFinish();
        f.engine->DeleteTexture(slot);
    }
}

void BM_LoadPng(benchmark::State& state) { LoadInto(state, "image.png", 6); }
void BM_LoadJpeg(benchmark::State& state) { LoadInto(state, "image.jpg", 6); }
void BM_LoadPngNoMipmaps(benchmark::State& state) { LoadInto(state, "image.png", 1); }
void BM_LoadJpegNoMipmaps(benchmark::State& state) { LoadInto(state, "image.jpg", 1); }

}  // namespace

BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPngNoMipmaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegNoMipmaps)->Unit(benchmark::kMillisecond);
