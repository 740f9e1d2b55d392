// cFlare: sprites along the line from a light point through the view centre.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cFlare {
public:
    cEngine* engine;
    uint8_t active = 0;
    int32_t object = -1;             // object slot followed, -1 free flare

    explicit cFlare(cEngine* engine);
    ~cFlare();
    cFlare(const cFlare&) = delete;
    cFlare& operator=(const cFlare&) = delete;
    void Draw();

    // Script setters (the flare command words).
    int SetTest(int mode);
    int SetSpeed(int16_t ms);
    int SetColor(float r, float g, float b, float a);
    int SetSize(float s);
    int AddTexture(int slot);
    int SetChange(int ms);
    int SetPosition(float x, float y, float z);
    int AddElement(int object, int mesh, int vertex, Vec3 offset);  // new element count, 0 refused
    int SetOffset(int element, int16_t x, int16_t y, int16_t z);    // 1 done, 0 refused
    int SetLens(float intensity, float glare, int16_t segments, int filled);
    int SetLensType(int type);
};
