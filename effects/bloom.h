// cBloom: the bright scene or screen blurred and added to the frame.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cBloom {
public:
    cEngine* engine;
    int32_t size;                    // pixels, side of the bloom texture
    int32_t passes;                  // shifted copies per direction
    int32_t spread;                  // distance between copies, half texels
    float alpha;                     // alpha of every blur copy
    uint8_t active = 0;              // runs only while set
    uint8_t fullscreen;              // 0 scene mode, 1 screen mode

    cBloom(cEngine* engine, int size, int passes, int fullscreen, float spread, float alpha);
    ~cBloom();
    cBloom(const cBloom&) = delete;
    cBloom& operator=(const cBloom&) = delete;
    void Prepare();
    void Draw();

    // Script setters (the bloom command words).
    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetFullscreen(int flag);
    int SetSettings(int size, int passes, float spread);
};
