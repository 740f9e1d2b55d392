// cParticle: additive sprites born at an object or a point.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cParticle {
public:
    cEngine* engine;
    uint8_t active = 0;
    int32_t object = -1;             // object slot followed, -1 free emitter

    explicit cParticle(cEngine* engine);
    ~cParticle();
    cParticle(const cParticle&) = delete;
    cParticle& operator=(const cParticle&) = delete;
    void Draw();

    // Script setters (the particle command words).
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
    int AddPoint(int object, int mesh, int vertex, Vec3 offset);  // new point count, 0 refused
    int SetOffset(int point, int16_t x, int16_t y, int16_t z);    // 1 done, 0 refused
    int SetPosition(float x, float y, float z);
    int SetRotation(float x, float y, float z);
};
