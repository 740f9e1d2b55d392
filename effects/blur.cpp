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

// ---- script setters ----

void cBlur::SetActive(int flag) {}

void cBlur::SetColor(float r, float g, float b, float a) {}

void cBlur::SetDuration(int frames) {}

void cBlur::SetScale(float sx, float sy) {}
