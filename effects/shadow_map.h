// cShadowMap: the record of a depth-texture shadow technique (no command creates one).
//
// A size, a shadow colour, an active flag that can be set only where the driver
// has depth textures and shadow comparison, and the texture slot of the depth
// texture, which the destructor frees. The technique itself draws nothing:
// Update and Draw are empty.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cShadowMap {
public:
    cEngine* engine;
    int32_t size;                   // pixels, side of the depth texture
    float color[4] = {1, 1, 1, 1};  // shadow colour, RGBA
    uint8_t active = 0;
    int32_t texture = 0;  // texture slot of the depth texture, 0 = none

    cShadowMap(cEngine* engine, int size);
    ~cShadowMap();
    cShadowMap(const cShadowMap&) = delete;
    cShadowMap& operator=(const cShadowMap&) = delete;

    // active := (flag != 0) where the driver lists "GL_ARB_depth_texture" and "GL_ARB_shadow",
    // else 0; answers 1.
    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetSize(int size);
    void Update();
    void Draw();
};
