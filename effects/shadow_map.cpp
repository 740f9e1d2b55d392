#include "effects/shadow_map.h"

#include "engine/engine.h"

cShadowMap::cShadowMap(cEngine* engine, int size)
    : engine(engine), size(size) {}

cShadowMap::~cShadowMap() {}
