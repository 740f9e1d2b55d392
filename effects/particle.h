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
    void SetTotal(int16_t n);
    void SetRgb1(float r, float g, float b, float a);
    void SetRgb2(float r, float g, float b, float a);
    void SetSize(float s);
    void SetTest(int mode);
    void SetBlend(int flag);
    void SetTexture(int slot);
    void SetLife(int16_t ticks);
    void SetDead(int flag);
    void SetDirect(float x, float y, float z);
    void SetAccel(float x, float y, float z);
    void SetRadius(float r);
    void SetSpeed(int16_t ms);
    void SetVolume(float x, float y, float z);
    void SetCasual(int flag);
    void PlaceSingle(int i, float x, float y, float z);
    void SetSpace(int flag);
    int AddPoint(int object, int mesh, int vertex, Vec3 offset);  // new point count, 0 refused
    int SetOffset(int point, int16_t x, int16_t y, int16_t z);    // 1 done, 0 refused
    void SetPosition(float x, float y, float z);
    void SetRotation(float x, float y, float z);
};
