#include "effects/radio.h"

#include "engine/engine.h"

cRadio::cRadio(cEngine* engine)
    : engine(engine) {}

cRadio::~cRadio() {}

// ---- script setters ----

void cRadio::Calc() {}

void cRadio::SetLitPower(float power) {}

void cRadio::SetLmSize(int size) {}

void cRadio::SetScrSize(int size) {}

void cRadio::SetLmAngle(int angle) {}

void cRadio::SetObjectLmAngle(int object, int angle) {}

void cRadio::SetPolyDiv(int div) {}

void cRadio::SetObjectPolyDiv(int object, int div) {}

void cRadio::SetLowShadow(int level) {}

void cRadio::SetSaveMode(int flag) {}

void cRadio::TexReset() {}
