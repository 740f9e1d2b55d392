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
};
