// cFramer: moves an object or the camera along timed points.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cFramer {
public:
    uint8_t playing = 0;             // the path is played
    int32_t target = -1;             // object slot; negative = the camera
    cEngine* engine;
    uint8_t freeAngle = 0;           // position only, no rotation

    explicit cFramer(cEngine* engine);
    ~cFramer();
    cFramer(const cFramer&) = delete;
    cFramer& operator=(const cFramer&) = delete;
    int Step(Vec3* position, Vec3* rotation);
    void DrawPath();

    // Script setters (the framer command words).
    int SetObject(int target);
    int SetSpeed(int ms);
    int SetLoop(int flag);
    int Start();
    int AddKeys(int count, int step);
    int AddKey(int n);
    int SetFrame(int key, int frame);
    int SetPosition(int key, float x, float y, float z);
    int SetRotation(int key, float x, float y, float z);
    int SetTrimAngle(float angle);
    int SetTrimPos(float pos);
    int SetFreeAngle(int flag);
};
