// cTexgfx: animated or rendered textures on an object's groups.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cTexgfx {
public:
    cEngine* engine;
    uint8_t active = 0;
    int32_t object = 0;              // object slot, 0..255
    uint8_t renderToTexture = 0;     // the frame renders the scene into the texture
    int32_t target = 0;              // 999: a cube map

    explicit cTexgfx(cEngine* engine);
    ~cTexgfx();
    cTexgfx(const cTexgfx&) = delete;
    cTexgfx& operator=(const cTexgfx&) = delete;
    void Update();
    void RenderCubeMap();
    void RenderToTexture();

    // Script setters (the texgfx command words).
    int SetObject(int object, int mesh, int group);
    int SetShift(float u, float v, int16_t period);
    int AddTexture(int slot);
    int SetChange(int period);
    int SetPosition(float x, float y, float z);
    int SetAngle(float x, float y, float z);
    int SetReflect(int16_t interval, int fov);
    int SetTarget(int target);
};
