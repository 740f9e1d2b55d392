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

int cWater::SetSpeed(int step, int drop) { return 0; }

int cWater::SetWave(int16_t shape, float height, float factor) { return 0; }

int cWater::SetCoord(int column, int row) { return 0; }

int cWater::SortTriangles() { return 0; }
