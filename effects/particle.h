// cParticle: an emitter of additive camera-facing quads that are born at a
// point (free, or at vertices of an object), drift, accelerate and change
// colour over a life counted in emitter ticks.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

struct Particle {
    Vec3 position;      // world, or the object's model space for an attached emitter in its frame
    Vec3 velocity;      // fixed at birth
    Vec3 acceleration;  // accumulated, zero at birth
    float colour[4];
    float colourStep[4];  // (end - start) / life at birth
    int32_t life;         // ticks left, 0 = dead
};

class cParticle {
public:
    enum { kMaxPoints = 199, kPointLimit = 198 };  // array size, points ever added
    struct PointRef {
        int16_t mesh;
        int16_t vertex;
    };

    Vec3 position = {0, 0, 0};  // emitter origin, z stored negated; an attached emitter's current point
    float size = 10.0f;         // half extent of a particle quad
    int16_t lifeMax = 20;       // births live 1..lifeMax ticks; never below 1
    float radius = 0;           // spread of the birth velocity
    Vec3 direct = {0, 0, 0};    // drift per tick
    Vec3 accel = {0, 0, 0};     // added to the accumulated acceleration per tick
    Vec3 rotation = {0, 0, 0};  // degrees, free emitter's drawing frame
    Vec3 volume = {0, 0, 0};    // birth box extents: twice the script's values, never below 0
    Particle* particles;        // count records, owned; null when count <= 0
    int32_t emitted = 0;        // particles admitted by the ramp so far
    int32_t ramp = 1;           // each pass admits ramp + 1 more
    uint8_t worldSpace = 0;     // attached: 0 the object's frame, 1 world space
    uint8_t casual = 0;         // every birth picks a random start colour
    uint8_t single = 0;         // births only renew life and colour ("single")
    int32_t depthTest = 1;
    uint8_t additive = 1;       // 1 SRC_ALPHA/ONE, 0 SRC_ALPHA/ONE_MINUS_SRC_ALPHA
    int32_t lifeDecrement = 1;  // ticks per tick; 0 = immortal
    int16_t texture = 0;        // texture slot
    uint8_t active = 0;
    float startColor[4] = {1, 1, 1, 1};
    float endColor[4] = {0, 0, 0, 1};
    int32_t object = -1;  // attached object slot, -1 free emitter
    PointRef pointRefs[kMaxPoints] = {};
    Vec3 pointOffsets[kMaxPoints] = {};  // object units, whole numbers
    int16_t pointCount = 0;
    int64_t nextTick;       // ms, engine now
    int16_t interval = 10;  // ms per tick
    int16_t count = 50;     // particles
    cEngine* engine;

    explicit cParticle(cEngine* engine);
    ~cParticle();
    cParticle(const cParticle&) = delete;
    cParticle& operator=(const cParticle&) = delete;

    // The additive pass's step: 0 when inactive or a free emitter is culled, else count.
    int Draw();
    // One pass over the particles around `position`: advance when due, draw, give births.
    void DrawParticles(const Vec3& right, const Vec3& up);

    // Script words.
    int SetTotal(int16_t n);
    int SetRgb1(float r, float g, float b, float a);
    int SetRgb2(float r, float g, float b, float a);
    int SetSize(float s);
    int SetTest(int mode);
    int SetBlend(int flag);
    int SetTexture(int slot);
    int SetLife(int16_t ticks);
    int SetDead(int flag);
    int SetDirect(float x, float y, float z);
    int SetAccel(float x, float y, float z);
    int SetRadius(float r);
    int SetSpeed(int16_t ms);
    int SetVolume(float x, float y, float z);
    int SetCasual(int flag);
    int PlaceSingle(int i, float x, float y, float z);
    int SetSpace(int flag);
    int AddPoint(int object, int mesh, int vertex, const Vec3& offset);
    int SetOffset(int point, int16_t x, int16_t y, int16_t z);
    int SetPosition(float x, float y, float z);
    int SetRotation(float x, float y, float z);

    // Operations without a script word.
    int SetActive(int flag);
    int SetRamp(int n);
    int RespawnAll();
    int KillAll();
    int SetColors(float r1, float g1, float b1, float r2, float g2, float b2);
    int SetTextureByName(const char* name);
    int SetEmission(int16_t n, int16_t life, int16_t ms, int space, const char* name, float r,
                    int casualFlag);

private:
    void Birth(Particle& p);
    void NewLife(Particle& p);      // life, and a random start colour when casual
    void ResetColour(Particle& p);  // start colour, zero acceleration, step to the end colour
};
