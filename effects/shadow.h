// cShadow: Stencil shadow volume cast by one object's meshes from the lights.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cShadow {
public:
    cEngine* engine;
    uint8_t active = 0;              // drawn only while set
    int32_t geometry;                // object whose meshes give the triangles
    int32_t caster;                  // object whose matrix places the volume
    uint8_t singlePass;
    float extrusion;
    float color[4] = {0, 0, 0, 0.6f};

    cShadow(cEngine* engine, int caster, int16_t geometry, int flag, int singlePass, float extrusion);
    ~cShadow();
    cShadow(const cShadow&) = delete;
    cShadow& operator=(const cShadow&) = delete;
    void DrawVolume();
    void Darken();

    // Script setters (the shadow command words).
    int SetActive(int flag);  // 1 when switched on, 0 refused
    int SetColor(float r, float g, float b, float a);
    int SetNoLight(int flag);
    int SetVolume(int flag);
};
