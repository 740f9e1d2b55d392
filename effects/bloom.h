// cBloom: the bright parts of the picture blurred and added over the frame.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cBloom {
public:
    cEngine* engine;
    int32_t size;               // pixels, side of the bloom texture made when none exists
    float threshold[4];         // RGBA subtracted by the bright pass; alpha unused
    int32_t passes;             // shifted copies per blur direction
    int32_t spread;             // distance between copies, half texels (1 / width in device units)
    float alpha;                // alpha of every blur copy
    uint8_t active = 0;         // runs only while set
    uint8_t fullscreen;         // 0 scene mode, 1 screen mode
    int32_t bloomTexture = 0;   // texture slot of the bright, blurred image; 0 none
    int32_t screenTexture = 0;  // screen mode: texture slot of the finished frame; 0 none

    cBloom(cEngine* engine, int size, int passes, int fullscreen, float spread, float alpha);
    ~cBloom();
    cBloom(const cBloom&) = delete;
    cBloom& operator=(const cBloom&) = delete;

    int SetActive(int flag);
    int SetColor(float r, float g, float b, float a);
    int SetFullscreen(int flag);
    int SetSettings(int size, int passes, float spread);

    void Prepare();
    void Draw();
    void PrepareScene();
    void DrawScene();
    void PrepareFullscreen();
    void DrawFullscreen();
};
