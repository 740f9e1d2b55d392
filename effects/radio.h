// cRadio: Radiosity lightmap baker; its destructor finishes the bake's output.
// Placeholder of the kind: the fields the object table and the frame use.
#pragma once

#include <cstdint>

#include "engine/types.h"

class cEngine;

class cRadio {
public:
    uint8_t saveMode = 1;            // the finish writes lightmaps and re-saves models
    cEngine* engine;

    explicit cRadio(cEngine* engine);
    ~cRadio();
    cRadio(const cRadio&) = delete;
    cRadio& operator=(const cRadio&) = delete;

    // Script setters (the radio command words).
    int Calc();
    int SetLitPower(float power);
    int SetLmSize(int size);
    int SetScrSize(int size);
    int SetLmAngle(int angle);
    int SetObjectLmAngle(int object, int angle);
    int SetPolyDiv(int div);
    int SetObjectPolyDiv(int object, int div);
    int SetLowShadow(int level);
    int SetSaveMode(int flag);
    int TexReset();
};
