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
