// cSkybox: six faces drawn around the camera.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cSkybox {
public:
    uint8_t active = 0;              // drawn only while set
    cEngine* engine;

    explicit cSkybox(cEngine* engine);
    ~cSkybox();
    cSkybox(const cSkybox&) = delete;
    cSkybox& operator=(const cSkybox&) = delete;
    void Draw();

    // Script setters (the skybox command words).
    void SetSize(int edge);
    void SetRotation(float x, float y, float z);
    void SetColor(float r, float g, float b, float a);
    int LoadFaces(const char* baseName);  // texture slot of the first face, 0 on failure
};
