// Screen passes shared by the screen effects and the render-to-texture effects.
//
// Copies are clamped to the window: the engine's view fields give the window's
// size, and a texture larger than the window (the first frame after a large
// "settings" size, or the 64-pixel floor of a tiny view) only receives the
// window's part. Every texture a helper makes is an engine slot from 1 up.
#include "effects/screen_pass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/gl_setup.h"
#include "engine/pixels.h"

// restore records whether the engine's multisample switch was on, so the destructor re-enables
// multisampling only when this constructor turned it off.
cMultisampleOff::cMultisampleOff(const cEngine& engine) : restore(engine.multisample != 0) {
    if (restore) glDisable(GL_MULTISAMPLE);
}

cMultisampleOff::~cMultisampleOff() {
    if (restore) glEnable(GL_MULTISAMPLE);
}

cScreenMatrices::cScreenMatrices() { PushIdentityMatrices(); }

cScreenMatrices::~cScreenMatrices() { PopBothMatrices(); }

cBlackClear::cBlackClear() {
    // The current clear colour is read before black replaces it, and the destructor writes those
    // four values back.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(0, 0, 0, 0);
}

cBlackClear::~cBlackClear() { glClearColor(saved[0], saved[1], saved[2], saved[3]); }

cTextureSizedView::cTextureSizedView(cEngine& engine, int width, int height)
    : engine(engine), viewWidth(engine.viewWidth), viewHeight(engine.viewHeight) {
    // The aspect comes from the view size in force before the change, or 1 when either side is 0,
    // so the scene keeps the screen's proportions in a square texture. Example: an 800x600 window
    // drawn into 256x256 passes 1.333 to Resize.
    float aspect = viewHeight > 0 && viewWidth > 0 ? float(viewWidth) / float(viewHeight) : 1.0f;
    engine.viewWidth = int16_t(width);
    engine.viewHeight = int16_t(height);
    engine.Resize(width, height, aspect);
}

void cTextureSizedView::RestoreFields() {
    engine.viewWidth = viewWidth;
    engine.viewHeight = viewHeight;
}

// The fields are restored first, then the viewport and projection are resized back to the
// remembered size.
cTextureSizedView::~cTextureSizedView() {
    RestoreFields();
    engine.Resize(viewWidth, viewHeight, 0);
}

void DrawSceneIntoTexture(cEngine& engine, cTextureSizedView& view, int slot, void (*draw)(cEngine& engine)) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    engine.LoadCamera(0);
    UseObjectDrawState();
    draw(engine);
    // The fields go back to the window's size before the copy, so CopyScreenToTexture copies the
    // smaller of texture and window and never reads outside the pixels the window has.
    view.RestoreFields();
    glEnable(GL_TEXTURE_2D);
    CopyScreenToTexture(engine, slot);
}

void DrawScreenQuad(float sx, float sy, float tx, float ty) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, ty);
    glVertex2f(-sx, sy);
    glTexCoord2f(tx, ty);
    glVertex2f(sx, sy);
    glTexCoord2f(tx, 0);
    glVertex2f(sx, -sy);
    glTexCoord2f(0, 0);
    glVertex2f(-sx, -sy);
    glEnd();
}

void AddTextureOverScreen(unsigned name) {
    cScreenMatrices screen;
    UseScreenPassState();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, name);
    DrawScreenQuad();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

unsigned EffectTextureName(const cEngine& engine, int slot) {
    // The range check comes before indexing textures, so 0 (the font's), negative or too-large
    // slots answer 0 without touching the array.
    if (slot <= 0 || slot >= kMaxTextures) return 0;
    const cTextureSlot& t = engine.textures[slot];
    return t.used ? t.glName : 0;
}

int CopyScreenToTexture(cEngine& engine, int slot, unsigned target) {
    const GLuint name = EffectTextureName(engine, slot);
    if (!name) return 0;
    const cTextureSlot& t = engine.textures[slot];
    // Example: a 1024x1024 texture under an 800x600 window copies 800x600 from the origin, and the
    // rest of the texture keeps its old contents.
    const int w = std::min<int>(t.width, engine.viewWidth);
    const int h = std::min<int>(t.height, engine.viewHeight);
    if (w <= 0 || h <= 0) return 0;
    // Cube face targets bind the cube map texture, and GL_TEXTURE_2D binds a 2D texture.
    glBindTexture(target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, name);
    glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, w, h);
    return 1;
}

int EffectTextureSide(int size) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // A limit that is not reported, or is above kMaxEffectSide, becomes kMaxEffectSide. Example:
    // size 10000 gives 4096, and size 0 gives 1.
    if (limit <= 0 || limit > kMaxEffectSide) limit = kMaxEffectSide;
    return std::clamp(size, 1, int(limit));
}

int FitEffectTexture(cEngine& engine, int32_t* slot, int side) {
    if (*slot == 0) {
        side = EffectTextureSide(side);
        std::vector<uint8_t> zeros(size_t(side) * size_t(side) * 3, 0);
        *slot = engine.CreateTexture(zeros.data(), side, side, GL_CLAMP, 3);
        return *slot;
    }
    const cTextureSlot& t = engine.textures[*slot];
    // A texture that already fits within the view in both directions is kept whatever its size.
    if (t.width <= engine.viewWidth && t.height <= engine.viewHeight) return *slot;
    // The render texture's side for this view; a texture of that side is kept.
    const int fit = LargestPowerOfTwoAtMost(std::min(engine.viewWidth, engine.viewHeight));
    if (t.width == fit && t.height == fit) return *slot;
    if (!engine.CreateRenderTexture(*slot, 0)) *slot = 0;  // the slot was freed
    return *slot;
}

int CoverViewTexture(cEngine& engine, int32_t* slot, int wrap) {
    if (*slot != 0) {
        const cTextureSlot& t = engine.textures[*slot];
        if (t.width >= engine.viewWidth && t.height >= engine.viewHeight) return 1;
        engine.DeleteTexture(*slot);
        *slot = 0;
    }
    int w = engine.viewWidth, h = engine.viewHeight;
    // Each side is rounded up on its own, and -1 means some side has no ladder size that covers
    // it.
    if (!RoundUpToTextureSize(w, 0) || !RoundUpToTextureSize(h, 0)) return -1;
    const int16_t savedLimit = engine.maxTextureSize;
    const int savedFilter = engine.textureFilter;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // For this one creation, the engine's size limit is raised to the GPU's, capped at what
    // int16_t holds, and filter 1 is set. Both are put back right after, so the texture is not
    // shrunk below the view.
    engine.maxTextureSize = int16_t(std::min<GLint>(limit, 32767));
    engine.SetTextureFilter(1);
    std::vector<uint8_t> zeros(size_t(w) * size_t(h) * 3, 0);
    *slot = engine.CreateTexture(zeros.data(), w, h, wrap, 3);
    engine.SetTextureFilter(savedFilter);
    engine.maxTextureSize = savedLimit;
    return *slot != 0 ? 1 : 0;
}

void BlurTexture(cEngine& engine, int slot, int passes, int spread, float alpha) {
    const GLuint name = EffectTextureName(engine, slot);
    if (!name) return;
    const cTextureSlot& t = engine.textures[slot];
    passes = std::min(passes, kMaxBlurPasses);
    // The step is in device units, so a shift of spread/width is the same fraction of the quad's
    // width for any texture size.
    const float step = float(spread) * (1.0f / float(t.width));
    // The copies are centred on the original. Example: passes 5 gives half 2 and offsets of -2 to
    // +2 steps. The int64_t keeps passes - 1 from overflowing.
    const int half = int((int64_t(passes) - 1) / 2);  // passes may be INT32_MIN (a NaN stored)
    cBlackClear black;
    UseScreenPassState();
    glViewport(0, 0, t.width, t.height);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, alpha);
    // The vertical direction blurs the result that the horizontal copy-back left in the texture.
    // Each direction starts from a black clear and an identity matrix, so the translations of one
    // pass do not carry into the next.
    for (int direction = 0; direction < 2; direction++) {
        const float dx = direction == 0 ? step : 0.0f;
        const float dy = direction == 0 ? 0.0f : step;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(-half * dx, -half * dy, 0);
        glBindTexture(GL_TEXTURE_2D, name);
        for (int i = 0; i < passes; i++) {
            DrawScreenQuad();
            glTranslatef(dx, dy, 0);
        }
        CopyScreenToTexture(engine, slot);
    }
}
