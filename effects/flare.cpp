#include "effects/flare.h"

#include "engine/engine.h"

cFlare::cFlare(cEngine* engine)
    : engine(engine) {}

cFlare::~cFlare() {}

void cFlare::Draw() {
    if (!active) return;
}
