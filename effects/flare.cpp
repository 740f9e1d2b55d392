// Flares: additive camera-facing sprites with a screen-space lens.
//
// Each draw picks the visibility per depth mode: mode 0 draws without any
// test, mode 1 with the depth test, mode 2 probes the depth buffer at the
// flare's point (cEngine::PointVisible) and fades a visibility of 0..255 in
// or out by fadeStep at most once per fadePeriod of the engine's clock; the
// sprite's alpha is that visibility. While a render-to-texture pass draws,
// mode 2 acts as mode 1 and no lens is drawn. An attached flare draws one
// sprite (and lens) per element, a vertex of one of its object's meshes plus
// a whole-number offset; elements whose object, mesh or vertex does not exist
// (any longer) are skipped, and texture slots outside the table bind slot 0.
#include "effects/flare.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "scene/object.h"

namespace {

// One lens circle of a preset: position factor along the centre-flare line,
// radius (times k), colour (own, or the flare's) and style.
struct LensCircle {
    // The circle's centre is the flare's normalised screen position times `factor`, so 1 lies on
    // the flare, 0 at the screen centre, and negative values across the centre from it; `radius`
    // is scaled by the lens strength k.
    float factor, radius;
    float r, g, b;
    bool flareColour;
    int8_t style;  // -1 the flare's `filled`, 0 ring, 1 disc
};

// The four makers differ only in colour source and style: F and S take the flare's colour, C and
// CS their own; F and C follow the flare's `filled`, while S and CS fix ring or disc.
constexpr LensCircle F(float factor, float radius) { return {factor, radius, 0, 0, 0, true, -1}; }
constexpr LensCircle C(float factor, float radius, float r, float g, float b) {
    return {factor, radius, r, g, b, false, -1};
}
constexpr LensCircle S(float factor, float radius, int8_t style) {
    return {factor, radius, 0, 0, 0, true, style};
}
constexpr LensCircle CS(float factor, float radius, float r, float g, float b, int8_t style) {
    return {factor, radius, r, g, b, false, style};
}

const LensCircle kType4[] = {F(0.7f, 0.2f),  F(0.4f, 0.4f),  F(0.2f, 0.5f), F(-0.2f, 0.3f),
                             F(-0.6f, 0.4f), F(-0.8f, 0.6f), F(-1.2f, 0.3f)};
const LensCircle kType1[] = {C(0.6f, 0.3f, 1.0f, 0.3f, 0.3f),  C(0.3f, 0.6f, 0.8f, 0.8f, 0.3f),
                             C(-0.1f, 0.4f, 0.3f, 1.0f, 0.3f), C(-0.4f, 0.2f, 0.3f, 0.8f, 0.8f),
                             C(-0.7f, 0.5f, 0.3f, 0.3f, 1.0f), C(-0.9f, 0.5f, 0.8f, 0.3f, 0.8f),
                             C(1.4f, 0.2f, 0.3f, 0.3f, 0.8f),  C(1.8f, 0.4f, 0.3f, 0.3f, 0.8f)};
const LensCircle kType2[] = {
    C(0.5f, 0.6f, 0.2f, 0.8f, 1.0f),  C(-0.1f, 0.3f, 0.2f, 0.8f, 1.0f), C(-0.5f, 0.3f, 0.2f, 0.8f, 1.0f),
    C(-0.9f, 0.6f, 0.2f, 0.8f, 1.0f), C(1.2f, 0.3f, 0.2f, 0.8f, 1.0f),  C(1.4f, 0.6f, 0.2f, 0.8f, 1.0f),
    C(0.7f, 0.3f, 1.0f, 1.0f, 0.5f),  C(-1.1f, 0.3f, 1.0f, 1.0f, 0.5f), C(-1.0f, 1.0f, 1.0f, 1.0f, 0.4f)};
const LensCircle kType3[] = {S(-1.0f, 0.6f, 0), S(-0.8f, 0.4f, 0), S(-0.6f, 0.6f, 1), S(0.4f, 0.6f, 0),
                             S(0.2f, 0.8f, 0),  S(0.3f, 0.6f, 1),  S(1.2f, 0.4f, 0)};
const LensCircle kType5[] = {CS(-1.0f, 1.0f, 0.4f, 0.4f, 0.6f, 0), CS(-0.6f, 0.5f, 0.3f, 0.5f, 0.2f, 0),
                             CS(-0.3f, 0.4f, 0.0f, 0.0f, 1.0f, 1), CS(-0.25f, 0.2f, 0.3f, 0.5f, 0.2f, 0),
                             CS(0.0f, 0.4f, 0.7f, 0.5f, 0.2f, 0),  CS(0.1f, 0.6f, 0.7f, 0.5f, 0.2f, 1),
                             CS(0.2f, 0.1f, 0.7f, 0.5f, 0.2f, 0),  CS(0.5f, 0.2f, 0.7f, 0.5f, 0.2f, 0),
                             CS(0.7f, 0.1f, 0.2f, 0.5f, 0.7f, 0),  CS(1.7f, 0.3f, 0.4f, 0.4f, 0.6f, 0)};

// One run of circles. An empty run ({nullptr, 0}) draws nothing, because its loop makes no passes.
struct Span {
    const LensCircle* circles;
    int count;
};
template <size_t N>
constexpr Span Of(const LensCircle (&a)[N]) {
    return {a, int(N)};
}
// Circles of each preset as runs of the tables above (type 0 is type 4 then type 1).
const Span kPresets[6][2] = {
    {Of(kType4), Of(kType1)},   {Of(kType1), {nullptr, 0}}, {Of(kType2), {nullptr, 0}},
    {Of(kType3), {nullptr, 0}}, {Of(kType4), {nullptr, 0}}, {Of(kType5), {nullptr, 0}},
};

}  // namespace

// The first flipbook change and the first fade step fall 10 ms after construction. The probing
// mode 2 is the default only when the engine offers the depth probe.
cFlare::cFlare(cEngine* owner)
    : engine(owner),
      nextChange(owner->now + 10),
      nextFade(owner->now + 10),
      depthMode(owner->flareDepthProbe ? 2 : 1) {}

cFlare::~cFlare() {}

void cFlare::BindFrameTexture() {
    // With no textures, slot 0 is bound; otherwise `frame` picks the flipbook's current slot.
    const int slot = textureCount > 0 ? textures[frame] : 0;
    glBindTexture(GL_TEXTURE_2D, engine->GlTexture(slot));
}

void cFlare::ScreenAxes(Vec3* right, Vec3* up) const {
    float m[16];
    // The first two rows of the column-major modelview are the view's right and up directions in
    // the current model space, when the modelview holds no scaling. A quad spanned by them
    // therefore faces the camera, and each axis is scaled to `size`.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    *right = {m[0] * size, m[4] * size, m[8] * size};
    *up = {m[1] * size, m[5] * size, m[9] * size};
}

void cFlare::StepVisibility(int element, int seen) {
    // Clamped to 0..255: with fadeStep 25, a visibility of 240 that is seen becomes 255, and a
    // visibility of 10 that is unseen becomes 0.
    int v = elementVisibility[element] + (seen ? fadeStep : -fadeStep);
    elementVisibility[element] = int16_t(v > 255 ? 255 : (v < 0 ? 0 : v));
}

// Sprite (and lens) at `position` with the visibility factor as alpha.
void cFlare::DrawAt(float factor) {
    // Alpha is replaced by the visibility factor, and DrawLens reads color[3], so the lens fades
    // with the sprite. The alpha set by SetColor lasts only until the first draw.
    color[3] = factor;
    glColor4fv(color);
    Vec3 right, up;
    ScreenAxes(&right, &up);
    DrawSprite(right, up);
    if (lensIntensity != 0) DrawLens();
}

int cFlare::Draw() {
    if (!active) return 0;
    // Only an unattached flare in mode 1 or 2 is culled by the frustum; mode 0 and attached flares
    // always go on.
    if (object == -1 && depthMode != 0 && !engine->PointInFrustum(position)) return 0;
    const int mode = (depthMode == 2 && engine->offscreenPass) ? 1 : depthMode;
    const int64_t t = engine->ReadClock();  // the fade's clock; the flipbook runs on the frame's now

    // The flipbook wraps after the last texture; with no textures, frame stays 0.
    if (changePeriod != 0 && engine->now > nextChange) {
        frame = int16_t(frame + 1 >= textureCount ? 0 : frame + 1);
        nextChange = engine->now + changePeriod;
    }
    // Modes 0 and 2 draw without the depth test, since mode 2 has already decided visibility by
    // its probe.
    if (mode != 1) glDisable(GL_DEPTH_TEST);
    BindFrameTexture();

    if (object != -1) {
        cObject* o = engine->objects[object];
        if (o && o->visible && o->active) {
            o->PushTransform();
            // The fade timer is tested for each element but moves on at the first element that
            // finds it due. `due` carries that verdict to every later element of the same draw, so
            // each of them steps once.
            bool due = false;
            for (int i = 0; i < elementCount; i++) {
                const ElementRef& ref = elementRefs[i];
                if (ref.mesh < 0 || ref.mesh >= o->meshCount || !o->meshes) continue;
                const cMesh& mesh = o->meshes[ref.mesh];
                if (!mesh.visible || !mesh.positions || ref.vertex < 0 || ref.vertex >= mesh.vertexCount)
                    continue;
                const Vec3& v = mesh.positions[ref.vertex];
                const Vec3& off = elementOffsets[i];
                // The position is the vertex plus its offset in the object's space, under the
                // transform pushed above.
                position = {v.x + off.x, v.y + off.y, v.z + off.z};
                float factor = 1;
                if (mode == 2) {
                    const int seen = engine->PointVisible(position);
                    if (t > nextFade) {
                        nextFade = t + fadePeriod;
                        due = true;
                    }
                    if (due) StepVisibility(i, seen);
                    factor = elementVisibility[i] / 255.0f;
                    // A fully faded element is still stepped above, so it can fade back in, but it
                    // draws nothing.
                    if (factor == 0) continue;
                }
                DrawAt(factor);
            }
            o->PopTransform();
        }
    } else {
        float factor = 1;
        if (mode == 2) {
            const int seen = engine->PointVisible(position);
            if (t > nextFade) {
                nextFade = t + fadePeriod;
                StepVisibility(0, seen);
            }
            factor = elementVisibility[0] / 255.0f;
        }
        if (factor != 0) DrawAt(factor);
    }
    glEnable(GL_DEPTH_TEST);
    return 1;
}

void cFlare::DrawSprite(const Vec3& right, const Vec3& up) {
    const Vec3& p = position;
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    // spinAngle grows with every sprite drawn, so an attached flare with three elements turns by
    // three spinSteps per Draw.
    spinAngle += spinStep;
    // The rotation is about the z axis through the flare's point, in the current model space.
    glRotatef(spinAngle, 0, 0, 1);
    glTranslatef(-p.x, -p.y, -p.z);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(p.x - right.x + up.x, p.y - right.y + up.y, p.z - right.z + up.z);
    glTexCoord2f(1, 0);
    glVertex3f(p.x + right.x + up.x, p.y + right.y + up.y, p.z + right.z + up.z);
    glTexCoord2f(1, 1);
    glVertex3f(p.x + right.x - up.x, p.y + right.y - up.y, p.z + right.z - up.z);
    glTexCoord2f(0, 1);
    glVertex3f(p.x - right.x - up.x, p.y - right.y - up.y, p.z - right.z - up.z);
    glEnd();
    engine->polygonCount += 2;
    glPopMatrix();
}

void cFlare::DrawLens() {
    if (engine->offscreenPass) return;
    double mv[16], proj[16], wx, wy, wz;
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    const int32_t* vp = engine->viewport;
    // A point that gluProject cannot map gets no lens.
    if (!gluProject(position.x, position.y, position.z, mv, proj, vp, &wx, &wy, &wz)) return;
    // Converts window coordinates to -1..1 across the viewport: with viewport 0, 0, 800, 600 and
    // wx 600, nx is 600 / 800 × 2 − 1 = 0.5.
    const float nx = float((wx - vp[0]) / vp[2] * 2 - 1);
    const float ny = float((wy - vp[1]) / vp[3] * 2 - 1);
    // Lens strength falls with distance from the screen centre. At the centre, k is 1.2 × alpha ×
    // intensity; at nx 0.6, ny 0.8 (distance 1), it is 0.2 × alpha × intensity.
    const float k = (1.2f - std::sqrt(nx * nx + ny * ny)) * color[3] * lensIntensity;

    // The sprite's depth state comes back afterwards, so later elements draw alike.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    {
        cScreenMatrices screen;
        // The glare is a full-screen quad in the flare's colour with alpha glare × k.
        if (glare != 0) {
            glColor4f(color[0], color[1], color[2], glare * k);
            DrawScreenQuad();
        }
        // Lens types outside 0..5 draw only the glare.
        if (lensType >= 0 && lensType <= 5) {
            for (const Span& span : kPresets[lensType]) {
                for (int i = 0; i < span.count; i++) {
                    const LensCircle& c = span.circles[i];
                    const float r = c.flareColour ? color[0] : c.r;
                    const float g = c.flareColour ? color[1] : c.g;
                    const float b = c.flareColour ? color[2] : c.b;
                    DrawLensCircle(nx, ny, c.factor, c.radius, r, g, b, k, c.style);
                }
            }
        }
    }
    glShadeModel(GL_FLAT);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    BindFrameTexture();
}

void cFlare::DrawLensCircle(float nx, float ny, float factor, float radius, float r, float g, float b,
                            float k, int style) {
    // Fewer than one segment would divide by zero in the angle below, so nothing is drawn.
    if (segments < 1) return;
    const bool disc = style < 0 ? filled != 0 : style != 0;
    const float cx = nx * factor, cy = ny * factor, rim = radius * k;
    glBegin(GL_TRIANGLE_FAN);
    // A disc is bright at the centre and clear at the rim; a ring is the reverse, clear inside and
    // bright at the rim. Both peak at alpha k / 2.
    if (disc)
        glColor4f(r, g, b, k / 2);
    else
        glColor4f(0, 0, 0, 0);
    glVertex2f(cx, cy);
    if (disc)
        glColor4f(0, 0, 0, 0);
    else
        glColor4f(r, g, b, k / 2);
    const double turn = 2 * 3.14159265358979323846;
    // The fan has segments + 1 rim points; the last repeats the first angle and closes it. With
    // sin on x and cos on y, it starts at (cx, cy + rim).
    for (int i = 0; i <= segments; i++) {
        const double a = i * turn / segments;
        glVertex2f(cx + float(std::sin(a)) * rim, cy + float(std::cos(a)) * rim);
    }
    glEnd();
}

// ---- script words ----

int cFlare::SetTest(int mode) {
    // A mode outside 0..2 leaves the current one in place; mode 2 falls back to 1 when the engine
    // has no probe.
    if (mode >= 0 && mode <= 2) depthMode = mode;
    if (depthMode == 2 && !engine->flareDepthProbe) depthMode = 1;
    return 1;
}

int cFlare::SetSpeed(int16_t period) {
    fadePeriod = period;
    // A period of 0 or less steps at once; a long one still steps by 1.
    const int step = period <= 0 ? 255 : 255 / period;
    // With period 50 the step is 5, so a full fade takes 51 steps of at least 50 ms each.
    fadeStep = int16_t(step < 1 ? 1 : step);
    return 1;
}

int cFlare::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    return 1;
}

int cFlare::SetSize(float s) {
    size = s;
    return 1;
}

int cFlare::AddTexture(int slot) {
    if (textureCount >= kMaxEntries || engine->HoldsCubeMap(slot)) return 0;  // sprites are 2D
    textures[textureCount++] = int16_t(slot);
    // A new texture restarts the flipbook at its first texture.
    frame = 0;
    return 1;
}

int cFlare::SetChange(int period) {
    changePeriod = int16_t(period);
    return 1;
}

int cFlare::SetPosition(float x, float y, float z) {
    position = {x, y, -z};
    return 1;
}

int cFlare::AddElement(int objectSlot, int mesh, int vertex, const Vec3& offset) {
    if (elementCount >= kMaxEntries) return 0;
    // All elements share one object: each call replaces it with the latest slot.
    object = objectSlot;
    elementRefs[elementCount] = {int16_t(mesh), int16_t(vertex)};
    elementOffsets[elementCount] = offset;
    // Returns the new count, so the first element added answers 1 and is index 0 for SetOffset.
    return ++elementCount;
}

int cFlare::SetOffset(int element, int16_t x, int16_t y, int16_t z) {
    if (element < 0 || element >= kMaxEntries) return 0;
    elementOffsets[element] = {float(x), float(y), float(z)};
    return 1;
}

int cFlare::SetLens(float intensity, float glareFactor, int16_t segmentCount, int filledFlag) {
    // An intensity of 0 switches the lens off in DrawAt; a segment count below 1 leaves only the
    // glare.
    lensIntensity = intensity;
    glare = glareFactor;
    segments = segmentCount;
    filled = filledFlag != 0;
    return 1;
}

int cFlare::SetLensType(int type) {
    lensType = int16_t(type);
    return 1;
}

// ---- operations without a script word ----

int cFlare::SetActive(int flag) {
    active = flag != 0;
    return 1;
}

int cFlare::SetSpin(float step) {
    spinStep = step;
    return 1;
}

int cFlare::SetTextureByName(const char* name) {
    // Replaces the first texture without changing textureCount.
    textures[0] = int16_t(engine->LoadTexture(name, GL_CLAMP));
    return 1;
}

int cFlare::AddTextureByName(int period, const char* name) {
    // changePeriod changes even when the table is full and the texture is refused.
    changePeriod = int16_t(period);
    if (textureCount >= kMaxEntries) return 0;
    textures[textureCount++] = int16_t(engine->LoadTexture(name, GL_CLAMP));
    return 1;
}

int cFlare::SetAppearance(float r, float g, float b, float a, float s, int mode, int period) {
    SetColor(r, g, b, a);
    size = s;
    // The mode is taken as given, apart from the probe fallback; fadeStep stays as SetSpeed last
    // left it.
    depthMode = (mode == 2 && !engine->flareDepthProbe) ? 1 : mode;
    fadePeriod = int16_t(period);
    return 1;
}

int cFlare::SetColorPairs(const float rg[2], const float ba[2]) {
    // rg holds red and green; ba holds blue and alpha.
    return SetColor(rg[0], rg[1], ba[0], ba[1]);
}
