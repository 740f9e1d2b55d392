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
};
