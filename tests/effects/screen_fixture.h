// A headless engine for the screen-effect tests: a bundle with a flat OBJ
// quad that fills the view (or a smaller one in its middle), the engine
// started as the shell starts it, commands run through the dispatcher as a
// script's commands are, and the engine clock driven by the test.
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "commands/script_runner.h"
#include "engine/engine.h"
#include "parser/command_ring.h"
#include "support/headless.h"

namespace screentest {

// The frame's clock in ms, set by the tests.
inline int64_t gClock = 1000;
inline int64_t TestClock() { return gClock; }

// A square in the plane z = -depth of half side `half`, facing the camera.
inline std::string QuadObj(float half, float depth = 2) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                  "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
                  -half, -half, -depth, half, -half, -depth, half, half, -depth, -half, half, -depth);
    return text;
}

// Channel value 0..255 of an intensity, as the frame buffer stores it.
inline int Byte(double v) { return int(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

// The colour channels of two frames agree (alpha is not shown: grabs are opaque).
inline ::testing::AssertionResult SameColours(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            for (int c = 0; c < 3; c++)
                if (a.At(x, y)[c] != b.At(x, y)[c]) {
                    SaveFrame(b, FailureImagePath());
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(a.At(x, y)[c])
                           << " vs " << int(b.At(x, y)[c]);
                }
    return ::testing::AssertionSuccess();
}

class ScreenTest : public testing::Test {
protected:
    int width = 64;
    int height = 64;
    TestBundle bundle;
    std::unique_ptr<HeadlessEngine> h;
    std::unique_ptr<cScriptRunner> runner;  // idle: the dispatcher's engine
    cEngine* e = nullptr;

    // The engine on a view of w x h; files written into the bundle first.
    void Start(int w = 64, int hgt = 64) {
        width = w;
        height = hgt;
        h = std::make_unique<HeadlessEngine>(bundle, w, hgt);
        ASSERT_NE(h->engine, nullptr);
        e = h->engine;
        runner = std::make_unique<cScriptRunner>(e, "no-script.txt");
        gClock = 1000;
        e->clockFn = TestClock;
    }
    void TearDown() override {
        if (h) h->MakeCurrent();
        runner.reset();
        h.reset();
    }
    // One command as the script would post it; answers the dispatcher's result.
    int Run(uint8_t kind, const char* word, float v0 = 0, float v1 = 0, float v2 = 0, float v3 = 0,
            float v4 = 0, int64_t* answer = nullptr) {
        h->MakeCurrent();
        return cScriptRunner::Dispatch(runner.get(), kind, word, answer, v0, v1, v2, v3, v4);
    }
    int64_t Ask(uint8_t kind, const char* word, float v0 = 0) {
        int64_t answer = -7;
        Run(kind, word, v0, 0, 0, 0, 0, &answer);
        return answer;
    }
    // An unlit quad of the given grey, active; answers its slot.
    int Quad(const char* name, float half, float grey) {
        bundle.Write(std::string(name) + ".obj", QuadObj(half));
        h->MakeCurrent();
        int o = e->LoadObject(name);
        Run(kCmdObject, "lighted", float(o), 0);
        Run(kCmdObject, "diffuse", float(o), grey, grey, grey);
        Run(kCmdObject, "active", float(o), 1);
        return o;
    }
    // A grey PNG of 8 x 8 pixels in the bundle, loaded as a texture; answers its slot.
    int GreyImage(const char* name, int grey) {
        FIBITMAP* bmp = FreeImage_Allocate(8, 8, 24);
        for (unsigned y = 0; y < 8; y++) {
            BYTE* row = FreeImage_GetScanLine(bmp, int(y));
            for (int i = 0; i < 8 * 3; i++) row[i] = BYTE(grey);
        }
        const std::string path = bundle.resourceDir + name + ".png";
        FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0);
        FreeImage_Unload(bmp);
        int64_t slot = 0;
        h->MakeCurrent();
        Run(kCmdLoad, name, 0, 0, 0, 0, 0, &slot);
        return int(slot);
    }
    // n frames, the clock moving by stepMs before each.
    void Frames(int n, int stepMs = 16) {
        for (int i = 0; i < n; i++) {
            gClock += stepMs;
            h->Frames(1);
        }
    }
    Frame Read() { return h->Read(); }
    // Red channel at the view's centre.
    int Centre() { return Read().At(width / 2, height / 2)[0]; }
};

}  // namespace screentest
