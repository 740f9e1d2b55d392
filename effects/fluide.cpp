#include "effects/fluide.h"

#include "engine/engine.h"

cFluide::cFluide(cEngine* engine)
    : engine(engine) {}

cFluide::~cFluide() {}

void cFluide::DefineObject(int object, int mesh) {
    this->object = object;
    this->mesh = mesh;
}

void cFluide::Update() {
    if (!active) return;
}

// ---- script setters ----

void cFluide::SetActive(int flag) {}

void cFluide::SetSpeed(int period) {}

void cFluide::SetDuration(int ms) {}

void cFluide::SetWaveTime(float time) {}

void cFluide::SetWaveWeight(float weight) {}

void cFluide::AddImpulse(int row, int column, float amplitude, float frequency) {}

void cFluide::AddPerturb(int row, int column, float value) {}

void cFluide::SortFaces() {}
