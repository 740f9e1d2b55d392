#include "effects/framer.h"

#include "engine/engine.h"

cFramer::cFramer(cEngine* engine)
    : engine(engine) {}

cFramer::~cFramer() {}

int cFramer::Step(Vec3* position, Vec3* rotation) {
    if (!playing) return 0;
    return 0;
}

void cFramer::DrawPath() {
    if (!playing) return;
}

// ---- script setters ----

void cFramer::SetObject(int target) {}

void cFramer::SetSpeed(int ms) {}

void cFramer::SetLoop(int flag) {}

void cFramer::Start() {}

void cFramer::AddKeys(int count, int step) {}

void cFramer::AddKey(int n) {}

void cFramer::SetFrame(int key, int frame) {}

void cFramer::SetPosition(int key, float x, float y, float z) {}

void cFramer::SetRotation(int key, float x, float y, float z) {}

void cFramer::SetTrimAngle(float angle) {}

void cFramer::SetTrimPos(float pos) {}

void cFramer::SetFreeAngle(int flag) {}
