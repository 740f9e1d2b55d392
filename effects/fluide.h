// cFluide: wave surface, travelling waves on a square grid mesh of an object.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cFluide {
public:
    cEngine* engine;
    int32_t object = 0;
    int32_t mesh = 0;
    uint8_t active = 0;              // simulated only while set

    explicit cFluide(cEngine* engine);
    ~cFluide();
    cFluide(const cFluide&) = delete;
    cFluide& operator=(const cFluide&) = delete;
    void DefineObject(int object, int mesh);
    void Update();

    // Script setters (the fluide command words).
    int SetActive(int flag);
    int SetSpeed(int period);
    int SetDuration(int ms);
    int SetWaveTime(float time);
    int SetWaveWeight(float weight);
    int AddImpulse(int row, int column, float amplitude, float frequency);
    int AddPerturb(int row, int column, float value);
    int SortFaces();
};
