#include "effects/texgfx.h"

#include "engine/engine.h"

cTexgfx::cTexgfx(cEngine* engine)
    : engine(engine) {}

cTexgfx::~cTexgfx() {}

void cTexgfx::Update() {
    if (!active) return;
}

void cTexgfx::RenderCubeMap() {
    if (!active) return;
}

void cTexgfx::RenderToTexture() {
    if (!active) return;
}

// ---- script setters ----

void cTexgfx::SetObject(int object, int mesh, int group) {}

void cTexgfx::SetShift(float u, float v, int16_t period) {}

void cTexgfx::AddTexture(int slot) {}

void cTexgfx::SetChange(int period) {}

void cTexgfx::SetPosition(float x, float y, float z) {}

void cTexgfx::SetAngle(float x, float y, float z) {}

void cTexgfx::SetReflect(int16_t interval, int fov) {}

void cTexgfx::SetTarget(int target) {}
