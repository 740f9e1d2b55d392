#include "effects/flare.h"

#include "engine/engine.h"

cFlare::cFlare(cEngine* engine)
    : engine(engine) {}

cFlare::~cFlare() {}

void cFlare::Draw() {
    if (!active) return;
}

// ---- script setters ----

int cFlare::SetTest(int mode) { return 0; }

int cFlare::SetSpeed(int16_t ms) { return 0; }

int cFlare::SetColor(float r, float g, float b, float a) { return 0; }

int cFlare::SetSize(float s) { return 0; }

int cFlare::AddTexture(int slot) { return 0; }

int cFlare::SetChange(int ms) { return 0; }

int cFlare::SetPosition(float x, float y, float z) { return 0; }

int cFlare::AddElement(int object, int mesh, int vertex, Vec3 offset) { return 0; }

int cFlare::SetOffset(int element, int16_t x, int16_t y, int16_t z) { return 0; }

int cFlare::SetLens(float intensity, float glare, int16_t segments, int filled) { return 0; }

int cFlare::SetLensType(int type) { return 0; }
