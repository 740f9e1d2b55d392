// cBlur: motion trails; the last captured frame drawn, tinted, under the next one.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cBlur {
public:
    cEngine* engine;
    int32_t duration = 0;     // frames: a capture at every duration-th call; 0 and 1 every frame
    int32_t counter = 0;      // capture calls since the last capture
    int32_t texture = 0;      // texture slot of the last captured frame; 0 none
    float scale[2] = {1, 1};  // half width and height of the background quad, device units
    float color[4];           // RGBA tint of the background quad
    uint8_t active = 0;       // runs only while set

    cBlur(cEngine* engine, float grey);
    ~cBlur();
    cBlur(const cBlur&) = delete;
    cBlur& operator=(const cBlur&) = delete;

    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetDuration(int frames);
    int SetScale(float sx, float sy);
    int SetScale(float s);

    void DrawBackground();
    void Capture();
};
