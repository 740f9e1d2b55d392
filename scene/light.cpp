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
    const Vec3 p = o->position;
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
    diffuse[0] = r, diffuse[1] = g, diffuse[2] = b, diffuse[3] = 1;
    glLightfv(GLenum(glLight), GL_DIFFUSE, diffuse);
    return 1;
}

int cLight::SetAmbient(float r, float g, float b) {
    ambient[0] = r, ambient[1] = g, ambient[2] = b, ambient[3] = 1;
    glLightfv(GLenum(glLight), GL_AMBIENT, ambient);
    return 1;
}

int cLight::SetSpecular(float r, float g, float b) {
    specular[0] = r, specular[1] = g, specular[2] = b, specular[3] = 1;
    glLightfv(GLenum(glLight), GL_SPECULAR, specular);
    return 1;
}

// A free-standing light stores z negated; an attached one keeps it (and
// its object's position replaces it at the next update that sees the object).
int cLight::SetPosition(float x, float y, float z) {
    if (!Follows()) z = -z;
    const bool changed = !(x == position.x && y == position.y && z == position.z);
    position = {x, y, z};
    glPosition[0] = x;
    glPosition[1] = y;
    glPosition[2] = z;
    glPosition[3] = 1;
    glLightfv(GLenum(glLight), GL_POSITION, glPosition);
    if (changed) engine->MarkObjectsDirty();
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
