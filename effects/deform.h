// cDeform: grows, tints, turns and moves an object by a constant step per
// period, through the object's own setters (bounds, matrix, normals and the
// dirty flag follow). Morphing between stored shapes of the first mesh is
// kept for objects linked to a deformer; nothing links one yet.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cDeform {
public:
    uint8_t active = 0;  // updated only while set
    cEngine* engine;
    int16_t object = 0;       // object slot that is changed
    int16_t period = 10;      // ms between steps
    int64_t nextStep = 0;     // ms of the next step
    float* frames = nullptr;  // morph shapes: frameCount x vertexCount x (x, y, z), owned
    int32_t frameCount = 0;
    int32_t firstFrame = 0;  // morph range
    int32_t lastFrame = 0;
    uint8_t morphOn = 0;
    int32_t currentFrame = 0;    // shape the morph starts from
    float morphT = 0.0f;         // 0..1 between current and next shape
    float morphStep = 0.25f;     // morphT per step
    float scale[3] = {1, 1, 1};  // factors applied at every scale step
    uint8_t scaleOn = 0;
    float scaleIncrement = 0.0f;  // added to every non-zero factor before each scale step
    int16_t blendOn = 0;
    float colorStep[4] = {1, 1, 1, 1};  // RGBA added at every colour step, unclamped
    uint8_t spinOn = 0;
    uint8_t moveOn = 0;
    float spin[3] = {0, 0, 0};  // degrees per step, script terms
    float move[3] = {0, 0, 0};  // translation per step, script terms
    int32_t frameVertices = 0;  // vertices per stored shape

    explicit cDeform(cEngine* engine);
    ~cDeform();
    cDeform(const cDeform&) = delete;
    cDeform& operator=(const cDeform&) = delete;

    int SetActive(int flag);
    int SetObject(int16_t object, int16_t period);
    int SetSpeed(int16_t period);
    int SetSpin(float x, float y, float z);
    int SetPosition(float x, float y, float z);
    int SetBlend(float r, float g, float b, float a);
    int SetScale(float x, float y, float z, float increment);
    void Update();

    // Morphing.
    void AllocateFrames(int32_t vertexCount, int32_t frameCount);
    void SetMorphRange(int32_t first, int32_t last, int32_t speed);
    void StepMorph();
    void ScaleFrames(float sx, float sy, float sz);
};
