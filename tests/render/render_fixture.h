// A headless engine for the rendering tests: an EGL host of a small size, the
// engine on it with the start-up switches, helpers to put built objects and
// textures into the engine's tables, run frames and read pixels. On a failed
// test the last frame is written as a PNG into the build tree beside the test logs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scene/light.h"
#include "scene/object.h"
#include "shell/host.h"

namespace rendertest {

struct Rgb {
    float r, g, b;
};

class RenderTest : public testing::Test {
protected:
    static constexpr int kSize = 96;
    cHost* host = nullptr;
    std::unique_ptr<cEngine> engine;
    std::string tempDir;  // the bundle's parent
    std::string bundle;
    std::vector<uint8_t> frame;  // RGBA, bottom row first, of the last Frame()
    int drawn = 0;               // polygon count answered by the last Frame()

    void SetUp() override;
    void TearDown() override;

    // A new object in the first free slot, filled by build(o); answers its slot.
    template <class Build>
    int AddObject(Build build) {
        int s = engine->objects.FirstEmpty();
        cObject* o = new cObject(engine.get());
        build(*o);
        o->active = 1;
        engine->objects.Put(s, o);
        return s;
    }
    cObject* Object(int s) { return engine->objects.Get(s); }
    // A free-standing light in the next slot, switched on, white diffuse.
    cLight* AddLight(float x, float y, float z);
    // A 2D texture of w x h RGBA8 texels (rows bottom first), nearest filtered, in a free slot.
    int AddTexture(int w, int h, const std::vector<uint8_t>& rgba, bool linear = false);
    // A cube map with one colour per face (+x, -x, +y, -y, +z, -z), in a free slot.
    int AddCubeMap(const Rgb faces[6]);

    // Runs one frame and reads what it shows.
    void Frame();
    // Pixel (x, y) of the last frame, origin bottom left, channels 0..1.
    Rgb Pixel(int x, int y) const;
    // Window position of a world point under the engine's camera (after a Frame).
    bool Project(const Vec3& world, float* wx, float* wy) const;
    // Pixels of the last frame whose colour is not the clear colour (black).
    int LitPixels() const;
};

}  // namespace rendertest
