#include "effects/particle.h"

#include "engine/engine.h"

cParticle::cParticle(cEngine* engine)
    : engine(engine) {}

cParticle::~cParticle() {}

void cParticle::Draw() {
    if (!active) return;
}

// ---- script setters ----

int cParticle::SetTotal(int16_t n) { return 0; }

int cParticle::SetRgb1(float r, float g, float b, float a) { return 0; }

int cParticle::SetRgb2(float r, float g, float b, float a) { return 0; }

int cParticle::SetSize(float s) { return 0; }

int cParticle::SetTest(int mode) { return 0; }

int cParticle::SetBlend(int flag) { return 0; }

int cParticle::SetTexture(int slot) { return 0; }

int cParticle::SetLife(int16_t ticks) { return 0; }

int cParticle::SetDead(int flag) { return 0; }

int cParticle::SetDirect(float x, float y, float z) { return 0; }

int cParticle::SetAccel(float x, float y, float z) { return 0; }

int cParticle::SetRadius(float r) { return 0; }

int cParticle::SetSpeed(int16_t ms) { return 0; }

int cParticle::SetVolume(float x, float y, float z) { return 0; }

int cParticle::SetCasual(int flag) { return 0; }

int cParticle::PlaceSingle(int i, float x, float y, float z) { return 0; }

int cParticle::SetSpace(int flag) { return 0; }

int cParticle::AddPoint(int object, int mesh, int vertex, Vec3 offset) { return 0; }

int cParticle::SetOffset(int point, int16_t x, int16_t y, int16_t z) { return 0; }

int cParticle::SetPosition(float x, float y, float z) { return 0; }

int cParticle::SetRotation(float x, float y, float z) { return 0; }
