// Screen passes: the machinery that bloom, glow, blur, fade and the
// render-to-texture effects share.
//
// A screen pass draws under identity modelview and projection matrices a quad
// from (-1, 1) to (1, -1), and copies what the frame buffer holds into a
// texture slot of the engine (level 0 at (0, 0), never read back). Only the
// window's rectangle is ever copied: the part of a texture outside the window
// keeps whatever it held. Slot 0 belongs to the font, so every helper that
// takes a slot refuses 0 and an effect whose texture could not be made simply
// skips its pass. The guards below restore their state on every way out.
#pragma once

#include <climits>
#include <cstdint>

class cEngine;

// Most shifted copies a blur draws per direction; larger counts are capped.
constexpr int kMaxBlurPasses = 256;
// Largest side of an effect texture made from a script's size.
constexpr int kMaxEffectSide = 4096;

// A float truncated toward zero; NaN and values outside 32 bits give -2147483648.
inline int32_t TruncateToInt(float v) {
    return v > -2147483649.0f && v < 2147483648.0f ? int32_t(v) : INT32_MIN;
}

// Multisampling off while the engine's switch is on, on again at the end of the scope.
struct cMultisampleOff {
    explicit cMultisampleOff(const cEngine& engine);
    ~cMultisampleOff();
    cMultisampleOff(const cMultisampleOff&) = delete;
    cMultisampleOff& operator=(const cMultisampleOff&) = delete;
    bool restore;
};

// Identity modelview and projection, both pushed; the projection matrix is
// current inside the scope. The end pops the projection, then the modelview,
// which is left current.
struct cScreenMatrices {
    cScreenMatrices();
    ~cScreenMatrices();
    cScreenMatrices(const cScreenMatrices&) = delete;
    cScreenMatrices& operator=(const cScreenMatrices&) = delete;
};

// Clear colour black inside the scope; the previous clear colour comes back at its end.
struct cBlackClear {
    cBlackClear();
    ~cBlackClear();
    cBlackClear(const cBlackClear&) = delete;
    cBlackClear& operator=(const cBlackClear&) = delete;
    float saved[4];
};

// The engine's view drawn at a texture's size: the constructor remembers the
// view size, sets the view fields to (width, height) and calls Resize with the
// screen's aspect. RestoreFields puts the remembered size back into the fields
// only; the end of the scope also resizes the viewport and projection to it.
struct cTextureSizedView {
    cTextureSizedView(cEngine& engine, int width, int height);
    ~cTextureSizedView();
    cTextureSizedView(const cTextureSizedView&) = delete;
    cTextureSizedView& operator=(const cTextureSizedView&) = delete;
    void RestoreFields();
    cEngine& engine;
    int16_t viewWidth;
    int16_t viewHeight;
};

// The scene as `draw` draws it into the effect texture in slot, under a
// cTextureSizedView of the texture's size: clear (in the clear colour in
// force), the camera without the scene scale, the vertex, texture-coordinate
// and normal arrays and 2D texturing on, blending off, draw, the view fields
// back (RestoreFields), 2D texturing on, the window's rectangle copied into
// the slot. Viewport and projection stay the texture's until `view` ends.
void DrawSceneIntoTexture(cEngine& engine, cTextureSizedView& view, int slot, void (*draw)(cEngine& engine));

// "settings" of bloom and glow: the side of the texture made when none
// exists, the shifted copies per blur direction and their spread (truncated).
template <class Effect>
int SetBlurSettings(Effect& effect, int size, int passes, float spread) {
    effect.size = size;
    effect.passes = passes;
    effect.spread = TruncateToInt(spread);
    return 1;
}

// The screen quad, texture coordinates (0, ty), (tx, ty), (tx, 0), (0, 0) at
// (-sx, sy), (sx, sy), (sx, -sy), (-sx, -sy): by default the whole texture over the whole view.
void DrawScreenQuad(float sx = 1, float sy = 1, float tx = 1, float ty = 1);

// The texture added over the whole window: screen matrices, depth test off,
// blending (GL_SRC_ALPHA, GL_ONE) in white; blending off and the depth test on afterwards.
void AddTextureOverScreen(unsigned name);

// The texture's GL name for a slot 1..254 that is in use, else 0.
unsigned EffectTextureName(const cEngine& engine, int slot);

// Copies the window's rectangle (the view's size, at most the texture's)
// from the frame buffer's origin into level 0 of the slot at (0, 0). target is
// GL_TEXTURE_2D or a cube face; the texture is bound (2D or cube map). Answers
// 1 when something was copied, 0 for slot 0, a free or foreign slot, or an empty view.
int CopyScreenToTexture(cEngine& engine, int slot, unsigned target = 0x0DE1 /* GL_TEXTURE_2D */);

// Side of a square effect texture made from a script's size: within 1 .. the
// GPU's limit and kMaxEffectSide.
int EffectTextureSide(int size);

// A square effect texture in *slot: made from zeros at side x side (GL_CLAMP,
// RGB) when the slot is 0; re-made as a render texture fitting the view when
// it is larger than the view, unless it already is the render texture's size
// (a view below 64 pixels keeps its 64-pixel texture). A failed re-make
// leaves *slot 0. Answers *slot.
int FitEffectTexture(cEngine& engine, int32_t* slot, int side);

// A texture covering the view in *slot (RGB, zero-filled, linear without
// mipmaps, no size limit): kept while at least the view's size, else made
// again at the view rounded up to the texture-size ladder. Answers 1 when
// *slot is usable, 0 when it is 0 and -1 when no side of the ladder covers
// the view. wrap is the GL wrap mode.
int CoverViewTexture(cEngine& engine, int32_t* slot, int wrap);

// The two-direction blur of bloom and glow on the texture in slot (W x H):
// passes quads per direction, each alpha and shifted by spread half texels
// (1 / W in device units, in both directions), added over a black clear and
// copied back into the texture after each direction. Blending is left on with
// (GL_SRC_ALPHA, GL_ONE); the depth test off. Passes are capped at kMaxBlurPasses.
void BlurTexture(cEngine& engine, int slot, int passes, int spread, float alpha);
