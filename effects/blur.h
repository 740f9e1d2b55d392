// cBlur: the last frame blended under the next one.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cBlur {
public:
    cEngine* engine;
    float grey;
    uint8_t active = 0;              // runs only while set

    cBlur(cEngine* engine, float grey);
    ~cBlur();
    cBlur(const cBlur&) = delete;
    cBlur& operator=(const cBlur&) = delete;
    void DrawBackground();
    void Capture();

    // Script setters (the blur command words).
    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetDuration(int frames);
    int SetScale(float sx, float sy);
};
