#include "effects/csg.h"

#include "engine/engine.h"

cCSG::cCSG(cEngine* engine, int16_t object1, int object2, uint8_t opmode)
    : object1(object1), object2(object2), opmode(opmode), engine(engine) {}

cCSG::~cCSG() {}

void cCSG::Draw() {
    if (!active) return;
}

// ---- script setters ----

int cCSG::SetActive(int flag) { return 0; }

int cCSG::SetSettings(int16_t object1, int object2, int opmode) { return 0; }
