#include "effects/texgfx.h"

#include "engine/engine.h"

cTexgfx::cTexgfx(cEngine* engine)
    : engine(engine) {}

cTexgfx::~cTexgfx() {}

void cTexgfx::Update() {
    if (!active) return;
}

void cTexgfx::RenderCubeMap() {
    if (!active) return;
}

void cTexgfx::RenderToTexture() {
    if (!active) return;
}
