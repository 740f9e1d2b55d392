#include "effects/bloom.h"

#include "engine/engine.h"

cBloom::cBloom(cEngine* engine, int size, int passes, int fullscreen, float spread, float alpha)
    : engine(engine), size(size), passes(passes), spread(int32_t(spread)), alpha(alpha), fullscreen(uint8_t(fullscreen)) {}

cBloom::~cBloom() {}

void cBloom::Prepare() {
    if (!active) return;
}

void cBloom::Draw() {
    if (!active) return;
}

// ---- script setters ----

int cBloom::SetActive(int flag) { return 0; }

int cBloom::SetColor(float r, float g, float b, float a) { return 0; }

int cBloom::SetFullscreen(int flag) { return 0; }

int cBloom::SetSettings(int size, int passes, float spread) { return 0; }
