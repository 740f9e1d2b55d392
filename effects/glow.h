// cGlow: the objects' glow maps rendered small, blurred and added over the frame.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cGlow {
public:
    cEngine* engine;
    int32_t texture = 0;         // texture slot of the glow image; 0 none
    float color[3] = {1, 1, 1};  // set by "color"; no pass reads it
    float alpha;                 // alpha of every blur copy
    uint8_t active = 0;          // runs only while set
    int32_t size;                // pixels, side of the glow texture made when none exists
    int32_t passes;              // shifted copies per blur direction
    int32_t spread;              // distance between copies, half texels (1 / width in device units)

    cGlow(cEngine* engine, int size, int passes, float spread, float alpha);
    ~cGlow();
    cGlow(const cGlow&) = delete;
    cGlow& operator=(const cGlow&) = delete;

    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetSettings(int size, int passes, float spread);

    void Prepare();
    void Draw();
};
