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
