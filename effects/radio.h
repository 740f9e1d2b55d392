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
    void Calc();
    void SetLitPower(float power);
    void SetLmSize(int size);
    void SetScrSize(int size);
    void SetLmAngle(int angle);
    void SetObjectLmAngle(int object, int angle);
    void SetPolyDiv(int div);
    void SetObjectPolyDiv(int object, int div);
    void SetLowShadow(int level);
    void SetSaveMode(int flag);
    void TexReset();
};
