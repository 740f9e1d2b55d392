#include "effects/deform.h"

#include "engine/engine.h"

cDeform::cDeform(cEngine* engine)
    : engine(engine) {}

cDeform::~cDeform() {}

void cDeform::Update() {
    if (!active) return;
}

// ---- script setters ----

int cDeform::SetObject(int16_t object, int16_t period) { return 0; }

int cDeform::SetSpeed(int16_t period) { return 0; }

int cDeform::SetSpin(float x, float y, float z) { return 0; }

int cDeform::SetPosition(float x, float y, float z) { return 0; }

int cDeform::SetBlend(float r, float g, float b, float a) { return 0; }

int cDeform::SetScale(float x, float y, float z, float increment) { return 0; }
