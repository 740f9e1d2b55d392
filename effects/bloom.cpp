// Bloom: bright pass, two-direction blur, added over the frame.
//
// Scene mode draws the scene once more at the bloom texture's size before the
// frame's clear, keeps what is brighter than the threshold ((texel -
// threshold) x 2 in the texture combiner) and blurs it in the texture; the
// composite stretches the texture over the window. Screen mode copies the
// finished frame before the swap (adding the bloom of the previous frame) and
// builds the next bloom from that copy after the swap, one frame behind.
// Nothing is read back; every step copies the frame buffer into a texture.
// The blur's clears are black, so the clear colour never blooms.
#include "effects/bloom.h"

#include <epoxy/gl.h>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "engine/gl_setup.h"

namespace {

// The threshold subtracted from the bound texture, doubled, over the screen quad.
void BrightPass(const float threshold[4], float tx, float ty) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, threshold);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    DrawScreenQuad(1, 1, tx, ty);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPopAttrib();
}

// The state every preparation leaves behind.
void EndPreparation() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

cBloom::cBloom(cEngine* engine, int size, int passes, int fullscreen, float spread, float alpha)
    : engine(engine),
      size(size),
      threshold{0.5f, 0.5f, 0.5f, 1.0f},
      passes(passes),
      spread(TruncateToInt(spread)),
      alpha(alpha),
      fullscreen(fullscreen != 0 ? 1 : 0) {}

cBloom::~cBloom() {
    active = 0;
    if (bloomTexture != 0) engine->DeleteTexture(bloomTexture);
    if (screenTexture != 0) engine->DeleteTexture(screenTexture);
    bloomTexture = screenTexture = 0;
}

// On only with the texture combiner the bright pass needs.
int cBloom::SetActive(int flag) {
    active = flag != 0 && engine->HasExtension("GL_ARB_multitexture") &&
                     engine->HasExtension("GL_ARB_texture_env_combine")
                 ? 1
                 : 0;
    return 1;
}

int cBloom::SetColor(float r, float g, float b, float a) {
    threshold[0] = r;
    threshold[1] = g;
    threshold[2] = b;
    threshold[3] = a;
    return 1;
}

int cBloom::SetFullscreen(int flag) {
    fullscreen = flag != 0 ? 1 : 0;
    return 1;
}

int cBloom::SetSettings(int newSize, int newPasses, float newSpread) {
    return SetBlurSettings(*this, newSize, newPasses, newSpread);
}

void cBloom::Prepare() {
    if (fullscreen)
        PrepareFullscreen();
    else
        PrepareScene();
}

void cBloom::Draw() {
    if (fullscreen)
        DrawFullscreen();
    else
        DrawScene();
}

void cBloom::PrepareScene() {
    if (!active) return;
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    if (!FitEffectTexture(*engine, &bloomTexture, size)) return;
    const cTextureSlot& t = engine->textures[bloomTexture];
    {
        cTextureSizedView view(*engine, t.width, t.height);
        DrawSceneIntoTexture(*engine, view, bloomTexture, [](cEngine& e) {
            e.RenderScene();
            e.RenderAdditivePass();
        });
        {
            cScreenMatrices screen;
            cBlackClear black;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glDisable(GL_BLEND);
            UseScreenPassState();
            glFrontFace(GL_CW);
            glColor4f(1, 1, 1, 1);
            glBindTexture(GL_TEXTURE_2D, EffectTextureName(*engine, bloomTexture));
            BrightPass(threshold, 1, 1);
            CopyScreenToTexture(*engine, bloomTexture);
            BlurTexture(*engine, bloomTexture, passes, spread, alpha);
        }
        EndPreparation();
    }
}

void cBloom::DrawScene() {
    if (!active) return;
    const GLuint name = EffectTextureName(*engine, bloomTexture);
    if (!name) return;
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    AddTextureOverScreen(name);
}

void cBloom::DrawFullscreen() {
    if (!active) return;
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    // A screen texture that fits is kept; the bloom texture as in scene mode.
    const int covered = CoverViewTexture(*engine, &screenTexture, GL_CLAMP);
    if (covered < 0) {
        active = 0;
        return;
    }
    FitEffectTexture(*engine, &bloomTexture, size);
    if (!covered || !bloomTexture) return;
    glDisable(GL_BLEND);
    CopyScreenToTexture(*engine, screenTexture);
    AddTextureOverScreen(EffectTextureName(*engine, bloomTexture));
}

void cBloom::PrepareFullscreen() {
    if (!active) return;
    const GLuint screenName = EffectTextureName(*engine, screenTexture);
    if (!screenName || !EffectTextureName(*engine, bloomTexture)) return;
    cMultisampleOff multisample(*engine);
    glEnable(GL_TEXTURE_2D);
    const cTextureSlot& b = engine->textures[bloomTexture];
    const cTextureSlot& s = engine->textures[screenTexture];
    {
        cScreenMatrices screen;
        cBlackClear black;
        glColor4f(1, 1, 1, 1);
        glViewport(0, 0, b.width, b.height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        UseScreenPassState();  // after the swap: the frame's last pass left its state
        glFrontFace(GL_CW);
        // Only the window's part of the copy, squeezed into the bloom texture.
        glBindTexture(GL_TEXTURE_2D, screenName);
        BrightPass(threshold, float(engine->viewWidth) / float(s.width),
                   float(engine->viewHeight) / float(s.height));
        CopyScreenToTexture(*engine, bloomTexture);
        BlurTexture(*engine, bloomTexture, passes, spread, alpha);
    }
    EndPreparation();
    glViewport(0, 0, engine->viewWidth, engine->viewHeight);
}
