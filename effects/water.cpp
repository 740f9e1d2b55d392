#include "effects/water.h"

#include "engine/engine.h"

cWater::cWater(cEngine* engine)
    : engine(engine) {}

cWater::~cWater() {}

void cWater::SetObject(int object, int mesh) {
    this->object = object;
    this->mesh = mesh;
}

void cWater::Update() {
    if (!active) return;
}
