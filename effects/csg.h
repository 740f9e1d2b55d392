// cCSG: stencil CSG of two objects, drawn as their difference or common part.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cCSG {
public:
    int32_t object1;                 // the object that remains
    int32_t object2;                 // the object that cuts or intersects
    uint8_t opmode;                  // 0 difference, 1 common part
    uint8_t active = 0;
    cEngine* engine;

    cCSG(cEngine* engine, int16_t object1, int object2, uint8_t opmode);
    ~cCSG();
    cCSG(const cCSG&) = delete;
    cCSG& operator=(const cCSG&) = delete;
    void Draw();

    // Script setters (the csg command words).
    int SetActive(int flag);  // 1 when switched on, 0 refused
    int SetSettings(int16_t object1, int object2, int opmode);
};
