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

int cBlur::SetActive(int flag) { return 0; }

int cBlur::SetColor(float r, float g, float b, float a) { return 0; }

int cBlur::SetDuration(int frames) { return 0; }

int cBlur::SetScale(float sx, float sy) { return 0; }
