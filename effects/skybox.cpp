#include "effects/skybox.h"

#include "engine/engine.h"

cSkybox::cSkybox(cEngine* engine)
    : engine(engine) {}

cSkybox::~cSkybox() {}

void cSkybox::Draw() {
    if (!active) return;
}

// ---- script setters ----

void cSkybox::SetSize(int edge) {}

void cSkybox::SetRotation(float x, float y, float z) {}

void cSkybox::SetColor(float r, float g, float b, float a) {}

int cSkybox::LoadFaces(const char* baseName) { return 0; }
