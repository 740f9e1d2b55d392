#include "effects/radio.h"

#include "engine/engine.h"

cRadio::cRadio(cEngine* engine)
    : engine(engine) {}

cRadio::~cRadio() {}

// ---- script setters ----

int cRadio::Calc() { return 0; }

int cRadio::SetLitPower(float power) { return 0; }

int cRadio::SetLmSize(int size) { return 0; }

int cRadio::SetScrSize(int size) { return 0; }

int cRadio::SetLmAngle(int angle) { return 0; }

int cRadio::SetObjectLmAngle(int object, int angle) { return 0; }

int cRadio::SetPolyDiv(int div) { return 0; }

int cRadio::SetObjectPolyDiv(int object, int div) { return 0; }

int cRadio::SetLowShadow(int level) { return 0; }

int cRadio::SetSaveMode(int flag) { return 0; }

int cRadio::TexReset() { return 0; }
