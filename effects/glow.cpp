#include "effects/glow.h"

#include "engine/engine.h"

cGlow::cGlow(cEngine* engine, int size, int passes, float spread, float alpha)
    : engine(engine), alpha(alpha), size(size), passes(passes), spread(int32_t(spread)) {}

cGlow::~cGlow() {}

void cGlow::Prepare() {
    if (!active) return;
}

void cGlow::Draw() {
    if (!active) return;
}

// ---- script setters ----

int cGlow::SetActive(int flag) { return 0; }

int cGlow::SetColor(float r, float g, float b, float a) { return 0; }

int cGlow::SetSettings(int size, int passes, float spread) { return 0; }
