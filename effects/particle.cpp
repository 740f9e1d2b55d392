#include "effects/particle.h"

#include "engine/engine.h"

cParticle::cParticle(cEngine* engine)
    : engine(engine) {}

cParticle::~cParticle() {}

void cParticle::Draw() {
    if (!active) return;
}
