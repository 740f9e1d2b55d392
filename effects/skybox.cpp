#include "effects/skybox.h"

#include "engine/engine.h"

cSkybox::cSkybox(cEngine* engine)
    : engine(engine) {}

cSkybox::~cSkybox() {}

void cSkybox::Draw() {
    if (!active) return;
}
