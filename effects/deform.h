// cDeform: moves the vertices of an object's meshes over time.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cDeform {
public:
    uint8_t active = 0;              // updated only while set
    cEngine* engine;
    int16_t object = 0;              // object slot that is changed

    explicit cDeform(cEngine* engine);
    ~cDeform();
    cDeform(const cDeform&) = delete;
    cDeform& operator=(const cDeform&) = delete;
    void Update();

    // Script setters (the deform command words).
    int SetObject(int16_t object, int16_t period);
    int SetSpeed(int16_t period);
    int SetSpin(float x, float y, float z);
    int SetPosition(float x, float y, float z);
    int SetBlend(float r, float g, float b, float a);
    int SetScale(float x, float y, float z, float increment);
};
