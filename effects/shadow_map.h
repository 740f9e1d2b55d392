// cShadowMap: Depth-texture shadow map (no command creates one).
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cShadowMap {
public:
    cEngine* engine;
    int32_t size;                    // pixels, side of the depth texture
    float color[4] = {1, 1, 1, 1};
    int32_t texture = 0;
    uint8_t active = 0;

    cShadowMap(cEngine* engine, int size);
    ~cShadowMap();
    cShadowMap(const cShadowMap&) = delete;
    cShadowMap& operator=(const cShadowMap&) = delete;
};
