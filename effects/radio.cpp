#include "effects/radio.h"

#include "engine/engine.h"

cRadio::cRadio(cEngine* engine)
    : engine(engine) {}

cRadio::~cRadio() {}
