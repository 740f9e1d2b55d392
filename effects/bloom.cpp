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
