// cGlow: glowing objects rendered small, blurred and added to the frame.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cGlow {
public:
    cEngine* engine;
    float alpha;                     // alpha of every blur copy
    uint8_t active = 0;              // runs only while set
    int32_t size;                    // pixels, side of the glow texture
    int32_t passes;                  // shifted copies per direction
    int32_t spread;                  // distance between copies, half texels

    cGlow(cEngine* engine, int size, int passes, float spread, float alpha);
    ~cGlow();
    cGlow(const cGlow&) = delete;
    cGlow& operator=(const cGlow&) = delete;
    void Prepare();
    void Draw();

    // Script setters (the glow command words).
    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetSettings(int size, int passes, float spread);
};
