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

// ---- script setters ----

void cWater::SetSpeed(int step, int drop) {}

void cWater::SetWave(int16_t shape, float height, float factor) {}

void cWater::SetCoord(int column, int row) {}

void cWater::SortTriangles() {}
