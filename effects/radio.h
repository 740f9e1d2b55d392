// cRadio: radiosity lightmap baker.
//
// "calc" renders the whole scene from every corner of every triangle (and of
// its subdivisions) of the lit, active objects, looking along the triangle's
// normal, weights each view with the "lambert" image and averages it into one
// colour; the colours are rasterised with Gouraud shading into one square
// lightmap per face group. Until the baker is finished each baked group shows
// its new lightmap as its base texture, its own base texture parked in its
// lightmap slot. The finish (the destructor) swaps them back, insets the
// coordinates and, in save mode, writes each lightmap as "%s_%d%d_lite.tga"
// and re-saves each baked model as a .gfx file; then the engine's switches,
// camera, projection and viewport go back to what they were at construction.
//
// Everything runs on the render thread inside a command drain; the script
// task waits in the command ring meanwhile. The bake draws into a private
// framebuffer of its own size, so lightmap and view sizes do not depend on
// the drawable.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"

class cEngine;

// Lightmap numbers 1..kMaxLightmaps are baked; later groups are skipped.
constexpr int kMaxLightmaps = 254;
// Deepest subdivision a bake takes (4^d - 1 samples per triangle).
constexpr int kMaxPolyDiv = 5;

// Lays out the lightmap coordinates of `faceCount` triangles in an L x L
// lightmap: 12 integers per triangle (three corners of x, y, 0, L). Pairs of
// triangles fill square cells of side m + 1 split along their diagonal; a row
// holds every cell that fits within L, and m shrinks until every corner lies
// inside the lightmap (as long as m stays at least 1). Answers m.
int PackLightmapTriangles(int faceCount, int side, int32_t* coords);
// Moves the corners inwards by triangle parity (what the bake rasterised one
// texel wider than the coordinates that remain).
void InsetLightmapTriangles(int faceCount, int32_t* coords);

// The triangles of a subdivision in sample order: (a, b, c) first, then at
// depth d >= 2 the four children (a, ab, ac), (b, bc, ab), (c, ac, bc),
// (ab, bc, ac) at depth d - 1. `mid` makes a midpoint, `visit` gets each
// triangle's three corners. The sampling and the lightmap rasteriser share
// this order, so every vertex gets the colour sampled at its surface point.
template <class P, class Mid, class Visit>
void VisitSubdivided(const P& a, const P& b, const P& c, int depth, Mid& mid, Visit& visit) {
    visit(a, b, c);
    if (depth < 2) return;
    const P ab = mid(a, b), bc = mid(b, c), ac = mid(c, a);
    VisitSubdivided(a, ab, ac, depth - 1, mid, visit);
    VisitSubdivided(b, bc, ab, depth - 1, mid, visit);
    VisitSubdivided(c, ac, bc, depth - 1, mid, visit);
    VisitSubdivided(ab, bc, ac, depth - 1, mid, visit);
}

class cRadio {
public:
    uint8_t saveMode = 1;     // the finish writes lightmaps and re-saves models
    float litPower = 4.0f;    // gain of a bright sample
    uint8_t savedEmbossBump;  // engine switches at construction
    uint8_t savedLightmaps;
    uint8_t savedMultisample;
    uint8_t savedEnvMaps;
    uint8_t savedStencilEffects;
    uint8_t savedDot3Bump;
    int32_t polyDiv = 1;  // subdivision depth last given to all objects
    cEngine* engine;
    Vec3 savedCameraPosition;
    Vec3 savedCameraRotation;
    uint32_t quadList = 0;          // display list of the full-screen lambert quad
    int32_t lambertTexture = 0;     // texture slot of "lambert", 0 none
    int32_t lmSize = 256;           // lightmap edge L of the next bake
    int32_t scrSize = 64;           // sample view edge in pixels
    std::vector<uint8_t> samples;   // RGB of each sample of the group being baked
    int32_t lmAngle = 120;          // sample field of view last given to all objects
    std::vector<uint8_t> readBack;  // scrSize^2 RGB: the last sample view
    std::vector<uint8_t> lightmapBuffers[kMaxLightmaps + 1];  // L^2 RGB, rows bottom-up; [0] unused
    char lightmapNames[kMaxLightmaps + 1][255] = {};
    int32_t lowShadow = 1;  // the gain applies above this average

    // One face group the last "calc" prepared: finished by the destructor.
    struct Pending {
        int32_t object, mesh, group, number;
    };
    std::vector<Pending> pending;
    int32_t bakeSize = 0;     // L of the pending groups' lightmaps
    int32_t sampleCount = 0;  // samples taken by the group being baked

    explicit cRadio(cEngine* engine);
    ~cRadio();
    cRadio(const cRadio&) = delete;
    cRadio& operator=(const cRadio&) = delete;

    // Script setters (the radio command words).
    int Calc();
    int SetLitPower(float power);
    int SetLmSize(int size);  // 1 .. the largest framebuffer, else kept
    int SetScrSize(int size);
    int SetLmAngle(int angle);
    int SetObjectLmAngle(int object, int angle);
    int SetPolyDiv(int div);  // capped at kMaxPolyDiv
    int SetObjectPolyDiv(int object, int div);
    int SetLowShadow(int level);
    int SetSaveMode(int flag);
    int TexReset();

    // The engine tells the baker that object slot `object` goes: its pending
    // groups are dropped with the lightmap textures the bake made for them.
    void ForgetObject(int object);

    // Steps of the bake.
    void PrepareSampleView(int object);
    void AllocateLightmaps();
    void SampleTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& target, int depth);
    void RenderSampleView(const Vec3& eye, const Vec3& target);
    void ReadSample(int index);
    void RenderLightmap(int number, int depth, int object, int mesh, int group);
    void UploadLightmaps();
    // Puts the pending groups back (textures swapped, coordinates inset) and
    // frees their buffers; with `write` the lightmaps and models are saved.
    void FinishPending(int write);
    void RestoreEngine();

    // Largest side a bake may draw (framebuffer, viewport and texture limits).
    int LargestSide() const;

private:
    uint32_t framebuffer = 0;  // private offscreen target of the bake
    uint32_t colourBuffer = 0;
    uint32_t depthBuffer = 0;
    int32_t framebufferSide = 0;
    int BindFramebuffer(int side);  // 1 when a complete framebuffer is bound
    void FreeFramebuffer();
};
