// Lights: the eight fixed-function OpenGL lights.
//
// Colours go to GL when they are set; the position is re-sent every frame
// after the camera transform so that it stays in world space. Spot
// parameters are not stored: they go straight to GL. Any change of position
// or activation marks every object dirty (culling and shadows depend on it).
#include "scene/light.h"

#include <epoxy/gl.h>

#include "engine/engine.h"
#include "scene/object.h"

namespace {

// Colour c := (r, g, b, 1), sent to the light as `what`.
int SendColour(int32_t light, GLenum what, float* c, float r, float g, float b) {
    c[0] = r, c[1] = g, c[2] = b, c[3] = 1;
    glLightfv(GLenum(light), what, c);
    return 1;
}

}  // namespace

cLight::cLight(cEngine* engine, int slot) : engine(engine), glLight(GL_LIGHT0 + slot) {
    const GLenum l = GLenum(glLight);
    glLightfv(l, GL_AMBIENT, ambient);
    glLightfv(l, GL_DIFFUSE, diffuse);
    glLightfv(l, GL_SPECULAR, specular);
    glLightfv(l, GL_POSITION, glPosition);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

cLight::~cLight() {}

void cLight::Disable() { glDisable(GLenum(glLight)); }

void cLight::Update() {
    if (!Follows()) {
        glLightfv(GLenum(glLight), GL_POSITION, glPosition);
        return;
    }
    const cObject* o = engine->objects.Get(object);
    if (!o || !o->active || !o->visible) return;
    Place(o->position);
}

// A NaN counts as a move.
void cLight::Place(const Vec3& p) {
    const bool changed = !(p.x == position.x && p.y == position.y && p.z == position.z);
    position = p;
    glPosition[0] = p.x;
    glPosition[1] = p.y;
    glPosition[2] = p.z;
    glPosition[3] = 1;
    glLightfv(GLenum(glLight), GL_POSITION, glPosition);
    if (changed) engine->MarkObjectsDirty();
}

int cLight::SetActive(int flag) {
    enabled = flag ? 1 : 0;
    if (enabled)
        glEnable(GLenum(glLight));
    else
        glDisable(GLenum(glLight));
    engine->MarkObjectsDirty();
    return 1;
}

int cLight::SetDiffuse(float r, float g, float b) {
    return SendColour(glLight, GL_DIFFUSE, diffuse, r, g, b);
}

int cLight::SetAmbient(float r, float g, float b) {
    return SendColour(glLight, GL_AMBIENT, ambient, r, g, b);
}

int cLight::SetSpecular(float r, float g, float b) {
    return SendColour(glLight, GL_SPECULAR, specular, r, g, b);
}

// A free-standing light stores z negated; an attached one keeps it (and
// its object's position replaces it at the next update that sees the object).
int cLight::SetPosition(float x, float y, float z) {
    if (!Follows()) z = -z;
    Place({x, y, z});
    return 1;
}

int cLight::SetObject(int n) {
    if (n != -1 && (n < 0 || n >= kMaxSlots)) return 0;
    object = n;
    return 1;
}

int cLight::SetExponent(float e) {
    glLightf(GLenum(glLight), GL_SPOT_EXPONENT, e);
    return 1;
}

int cLight::SetCutoff(float degrees) {
    glLightf(GLenum(glLight), GL_SPOT_CUTOFF, degrees);
    return 1;
}

int cLight::SetAttenuation(float a) {
    glLightf(GLenum(glLight), GL_CONSTANT_ATTENUATION, a);
    return 1;
}

int cLight::SetDirection(float x, float y, float z) {
    const float d[3] = {x, y, z};
    glLightfv(GLenum(glLight), GL_SPOT_DIRECTION, d);
    return 1;
}
