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
};
