// A headless engine after the view's start-up (stencil effects off, as users
// get it), with helpers to put built objects and lights in and to read frames
// and pixel rays. Tests that look at the stencil pictures switch
// cEngine::stencilEffects on themselves.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "render/mesh_builder.h"
#include "scene/light.h"
#include "scene/object.h"
#include "support/headless.h"

namespace stenciltest {

class StencilScene : public testing::Test {
protected:
    static constexpr int kSize = 96;
    TestBundle bundle;
    std::unique_ptr<HeadlessEngine> h;
    cEngine* e = nullptr;
    int polygons = 0;  // answered by the last Draw()

    void SetUp() override {
        h = std::make_unique<HeadlessEngine>(bundle, kSize, kSize);
        ASSERT_NE(h->engine, nullptr);
        e = h->engine;
        e->showStatistics = 0;
        e->SetClearColor(0, 0, 0, 1);
    }

    // A new object in the first free slot, built by build(o), active; its slot.
    template <class Build>
    int Add(Build build) {
        const int s = e->objects.FirstEmpty();
        cObject* o = new cObject(e);
        build(*o);
        o->active = 1;
        e->objects.Put(s, o);
        return s;
    }
    // An unlit box of half size h at stored position (x, y, -z) in colour (r, g, b).
    int AddBox(float half, float x, float y, float z, float r, float g, float b) {
        return Add([&](cObject& o) {
            rendertest::BuildCube(o, half);
            o.SetPosition(x, y, z);
            o.SetDiffuse(r, g, b);
        });
    }
    cObject* Object(int s) { return e->objects.Get(s); }
    cLight* AddLight(float x, float y, float z) {
        cLight* l = e->lights.Get(e->NewLight(-1));
        l->SetPosition(x, y, z);
        l->SetActive(1);
        return l;
    }

    Frame Draw() {
        h->MakeCurrent();
        e->lastFrameTime = 0;
        polygons = e->RenderFrame();
        return h->Read();
    }

    // Direction of the eye ray through the centre of pixel (x, y) (camera at the origin, unturned).
    Vec3 Ray(int x, int y) const {
        float p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        return {((x + 0.5f) / kSize * 2 - 1) / p[0], ((y + 0.5f) / kSize * 2 - 1) / p[5], -1};
    }
};

// Segment from a to b meets the box [lo, hi] (slab test).
inline bool SegmentHitsBox(const Vec3& a, const Vec3& b, const Vec3& lo, const Vec3& hi) {
    float t0 = 0, t1 = 1;
    const float s[3] = {a.x, a.y, a.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; k++) {
        if (d[k] == 0) {
            if (s[k] < l[k] || s[k] > u[k]) return false;
            continue;
        }
        float ta = (l[k] - s[k]) / d[k], tb = (u[k] - s[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace stenciltest
