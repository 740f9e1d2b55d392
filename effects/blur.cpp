#include "effects/blur.h"

#include "engine/engine.h"

cBlur::cBlur(cEngine* engine, float grey)
    : engine(engine), grey(grey) {}

cBlur::~cBlur() {}

void cBlur::DrawBackground() {
    if (!active) return;
}

void cBlur::Capture() {
    if (!active) return;
}
