// The shadow-map record: its setters, the extension test behind its active
// flag and the destructor that frees its texture slot.
#include "effects/shadow_map.h"

#include "engine/engine.h"

namespace {
const char* const kNeeded[] = {"GL_ARB_depth_texture", "GL_ARB_shadow"};
}

cShadowMap::cShadowMap(cEngine* engine, int size) : engine(engine), size(size) {}

cShadowMap::~cShadowMap() {
    active = 0;
    if (texture != 0 && engine) engine->DeleteTexture(texture);
    texture = 0;
}

int cShadowMap::SetActive(int flag) {
    int supported = 1;
    for (const char* name : kNeeded) supported &= engine->HasExtension(name);
    active = uint8_t(supported && flag != 0);
    return 1;
}

int cShadowMap::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    return 1;
}

int cShadowMap::SetSize(int s) {
    size = s;
    return 1;
}

void cShadowMap::Update() {}

void cShadowMap::Draw() {}
