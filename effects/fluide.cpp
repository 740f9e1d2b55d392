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

int cFluide::SetActive(int flag) { return 0; }

int cFluide::SetSpeed(int period) { return 0; }

int cFluide::SetDuration(int ms) { return 0; }

int cFluide::SetWaveTime(float time) { return 0; }

int cFluide::SetWaveWeight(float weight) { return 0; }

int cFluide::AddImpulse(int row, int column, float amplitude, float frequency) { return 0; }

int cFluide::AddPerturb(int row, int column, float value) { return 0; }

int cFluide::SortFaces() { return 0; }
