#include "effects/deform.h"

#include "engine/engine.h"

cDeform::cDeform(cEngine* engine)
    : engine(engine) {}

cDeform::~cDeform() {}

void cDeform::Update() {
    if (!active) return;
}

// ---- script setters ----

void cDeform::SetObject(int16_t object, int16_t period) {}

void cDeform::SetSpeed(int16_t period) {}

void cDeform::SetSpin(float x, float y, float z) {}

void cDeform::SetPosition(float x, float y, float z) {}

void cDeform::SetBlend(float r, float g, float b, float a) {}

void cDeform::SetScale(float x, float y, float z, float increment) {}
