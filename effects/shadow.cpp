#include "effects/shadow.h"

#include "engine/engine.h"

cShadow::cShadow(cEngine* engine, int caster, int16_t geometry, int flag, int singlePass, float extrusion)
    : engine(engine), geometry(geometry < 0 ? caster : geometry), caster(caster), singlePass(uint8_t(singlePass)), extrusion(extrusion) {}

cShadow::~cShadow() {}

void cShadow::DrawVolume() {
    if (!active) return;
}

void cShadow::Darken() {
    if (!active) return;
}

// ---- script setters ----

int cShadow::SetActive(int flag) { return 0; }

int cShadow::SetColor(float r, float g, float b, float a) { return 0; }

int cShadow::SetNoLight(int flag) { return 0; }

int cShadow::SetVolume(int flag) { return 0; }
