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

int cTexgfx::SetObject(int object, int mesh, int group) { return 0; }

int cTexgfx::SetShift(float u, float v, int16_t period) { return 0; }

int cTexgfx::AddTexture(int slot) { return 0; }

int cTexgfx::SetChange(int period) { return 0; }

int cTexgfx::SetPosition(float x, float y, float z) { return 0; }

int cTexgfx::SetAngle(float x, float y, float z) { return 0; }

int cTexgfx::SetReflect(int16_t interval, int fov) { return 0; }

int cTexgfx::SetTarget(int target) { return 0; }
