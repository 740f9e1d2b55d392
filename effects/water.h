// cWater: water surface, a height simulation on a square grid mesh of an object.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cWater {
public:
    uint8_t active = 0;              // simulated only while set
    int32_t object = 0;              // object slot whose mesh is the surface
    int32_t mesh = 0;                // mesh index in that object
    cEngine* engine;

    explicit cWater(cEngine* engine);
    ~cWater();
    cWater(const cWater&) = delete;
    cWater& operator=(const cWater&) = delete;
    void SetObject(int object, int mesh);
    void Update();

    // Script setters (the water command words).
    int SetSpeed(int step, int drop);
    int SetWave(int16_t shape, float height, float factor);
    int SetCoord(int column, int row);
    int SortTriangles();
};
