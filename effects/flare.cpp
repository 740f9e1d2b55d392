#include "effects/flare.h"

#include "engine/engine.h"

cFlare::cFlare(cEngine* engine)
    : engine(engine) {}

cFlare::~cFlare() {}

void cFlare::Draw() {
    if (!active) return;
}

// ---- script setters ----

void cFlare::SetTest(int mode) {}

void cFlare::SetSpeed(int16_t ms) {}

void cFlare::SetColor(float r, float g, float b, float a) {}

void cFlare::SetSize(float s) {}

void cFlare::AddTexture(int slot) {}

void cFlare::SetChange(int ms) {}

void cFlare::SetPosition(float x, float y, float z) {}

int cFlare::AddElement(int object, int mesh, int vertex, Vec3 offset) { return 0; }

int cFlare::SetOffset(int element, int16_t x, int16_t y, int16_t z) { return 0; }

void cFlare::SetLens(float intensity, float glare, int16_t segments, int filled) {}

void cFlare::SetLensType(int type) {}
