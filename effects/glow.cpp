// Glow: every object drawn at the glow texture's size with its glow maps
// alone (the lightmap slot of its face groups; a group without one draws
// black, so plain objects hide what glows behind them), blurred in two
// directions and added over the finished frame. The clears of this pass are
// black whatever the scene's clear colour, so only glow maps ever glow.
#include "effects/glow.h"

#include <epoxy/gl.h>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "scene/object.h"

cGlow::cGlow(cEngine* engine, int size, int passes, float spread, float alpha)
    : engine(engine), alpha(alpha), size(size), passes(passes), spread(TruncateToInt(spread)) {}

cGlow::~cGlow() {
    active = 0;
    if (texture != 0) engine->DeleteTexture(texture);
    texture = 0;
}

int cGlow::SetActive(int flag) {
    active = flag != 0 ? 1 : 0;
    return 1;
}

int cGlow::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    alpha = a;
    return 1;
}

int cGlow::SetSettings(int newSize, int newPasses, float newSpread) {
    return SetBlurSettings(*this, newSize, newPasses, newSpread);
}

void cGlow::Prepare() {
    if (!active) return;
    cMultisampleOff multisample(*engine);
    int side = size;
    if (engine->maxTextureSize > 0 && engine->maxTextureSize < side) side = engine->maxTextureSize;
    if (!FitEffectTexture(*engine, &texture, side)) return;
    const cTextureSlot& t = engine->textures[texture];
    {
        cTextureSizedView view(*engine, t.width, t.height);
        cBlackClear black;
        DrawSceneIntoTexture(*engine, view, texture, [](cEngine& e) {
            for (int i = 0; i < e.objectCount; i++)
                if (cObject* o = e.objects[i]) o->DrawTextureSlot(2);
        });
        glDisable(GL_BLEND);
        glFrontFace(GL_CW);
        glColor4f(1, 1, 1, 1);
        {
            cScreenMatrices screen;
            BlurTexture(*engine, texture, passes, spread, alpha);
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
}

void cGlow::Draw() {
    if (!active) return;
    const GLuint name = EffectTextureName(*engine, texture);
    if (!name) return;
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    AddTextureOverScreen(name);
    engine->polygonCount += 2;
}
