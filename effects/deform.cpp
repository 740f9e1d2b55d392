#include "effects/deform.h"

#include "engine/engine.h"

cDeform::cDeform(cEngine* engine)
    : engine(engine) {}

cDeform::~cDeform() {}

void cDeform::Update() {
    if (!active) return;
}
