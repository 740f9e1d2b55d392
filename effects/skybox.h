// cSkybox: six textured faces drawn around the eye as the scene's background.
//
// Turned with the camera (and by its own rotation) but never moved by it, and
// drawn before the objects with depth test and depth writes off. The faces are
// slots of the engine's texture table, loaded by base name ("%s_top" ..
// "%s_front"); they stay in the table when the skybox goes.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cSkybox {
public:
    uint8_t active = 0;             // drawn only while set
    float rotation[3] = {0, 0, 0};  // degrees about x, y, z, after the camera's rotation
    cEngine* engine;
    int16_t firstFace = 0;          // slot of the top face, 0 when it did not load
    int32_t halfSize;               // half the cube's edge: the far plane / 2 at construction
    float color[4] = {1, 1, 1, 1};  // modulates the faces
    // Slots of the faces top, bottom, left, right, back, front; 0 where an
    // image did not load (that face is not drawn).
    int16_t faces[6] = {};

    explicit cSkybox(cEngine* engine);
    ~cSkybox();
    cSkybox(const cSkybox&) = delete;
    cSkybox& operator=(const cSkybox&) = delete;

    int SetActive(int flag);  // low 8 bits
    int SetSize(int edge);    // halfSize = edge / 2
    int SetRotation(float x, float y, float z);
    int SetColor(float r, float g, float b, float a);
    // Loads the six faces of the base name; answers the top face's slot, 0 when it did not load.
    int LoadFaces(const char* baseName);
    void Draw();
};
