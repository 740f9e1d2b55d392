#include "effects/particle.h"

#include "engine/engine.h"

cParticle::cParticle(cEngine* engine)
    : engine(engine) {}

cParticle::~cParticle() {}

void cParticle::Draw() {
    if (!active) return;
}

// ---- script setters ----

void cParticle::SetTotal(int16_t n) {}

void cParticle::SetRgb1(float r, float g, float b, float a) {}

void cParticle::SetRgb2(float r, float g, float b, float a) {}

void cParticle::SetSize(float s) {}

void cParticle::SetTest(int mode) {}

void cParticle::SetBlend(int flag) {}

void cParticle::SetTexture(int slot) {}

void cParticle::SetLife(int16_t ticks) {}

void cParticle::SetDead(int flag) {}

void cParticle::SetDirect(float x, float y, float z) {}

void cParticle::SetAccel(float x, float y, float z) {}

void cParticle::SetRadius(float r) {}

void cParticle::SetSpeed(int16_t ms) {}

void cParticle::SetVolume(float x, float y, float z) {}

void cParticle::SetCasual(int flag) {}

void cParticle::PlaceSingle(int i, float x, float y, float z) {}

void cParticle::SetSpace(int flag) {}

int cParticle::AddPoint(int object, int mesh, int vertex, Vec3 offset) { return 0; }

int cParticle::SetOffset(int point, int16_t x, int16_t y, int16_t z) { return 0; }

void cParticle::SetPosition(float x, float y, float z) {}

void cParticle::SetRotation(float x, float y, float z) {}
