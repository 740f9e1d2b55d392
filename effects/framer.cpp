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

int cFramer::SetObject(int target) { return 0; }

int cFramer::SetSpeed(int ms) { return 0; }

int cFramer::SetLoop(int flag) { return 0; }

int cFramer::Start() { return 0; }

int cFramer::AddKeys(int count, int step) { return 0; }

int cFramer::AddKey(int n) { return 0; }

int cFramer::SetFrame(int key, int frame) { return 0; }

int cFramer::SetPosition(int key, float x, float y, float z) { return 0; }

int cFramer::SetRotation(int key, float x, float y, float z) { return 0; }

int cFramer::SetTrimAngle(float angle) { return 0; }

int cFramer::SetTrimPos(float pos) { return 0; }

int cFramer::SetFreeAngle(int flag) { return 0; }
