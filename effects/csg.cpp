/*
 * Draws a pair of objects as one solid by stencil CSG. SetActive checks both slots and marks the
 * objects owned and dirty; Draw then runs two counting passes through StencilPass. The pair's
 * state lives in the objects themselves, so Draw rewrites their winding, test and depth-mask
 * fields for the passes and puts the saved values back afterwards. The destructor clears the
 * objects' ownership again.
 */
#include "effects/csg.h"

#include <epoxy/gl.h>

#include "engine/engine.h"
#include "scene/object.h"

cCSG::cCSG(cEngine* engine, int16_t object1, int object2, uint8_t opmode)
    : object1(object1), object2(object2), opmode(opmode), engine(engine) {}

cCSG::~cCSG() {
    if (cObject* a = engine->objects[object1]) a->csgOwned = 0;
    if (cObject* b = engine->objects[object2]) b->csgOwned = 0;
}

int cCSG::SetActive(int flag) {
    (void)flag;
    cEngine* e = engine;
    if (!e->stencilEffects) return 0;
    if (object1 < 0 || object1 >= e->objectCount || object2 < 0 || object2 >= e->objectCount) return 0;
    cObject* a = e->objects[object1];
    cObject* b = e->objects[object2];
    if (!a || !b) return 0;
    a->csgOwned = b->csgOwned = 1;
    // Their visible lists must be rebuilt without culling for the pair's draw.
    a->dirty = b->dirty = 1;
    active = 1;
    return 1;
}

int cCSG::SetSettings(int16_t first, int second, int mode) {
    object1 = first;
    object2 = second;
    opmode = mode != 0;
    active = 0;
    return 1;
}

// With back faces culled, the winding picks which of X's faces lay down the depth. Worked parity
// for a convex Y: at a point of X inside Y, one front face of Y lies before it (count 1, odd) and
// Y's back face lies behind it. At a point outside, a front face and a back face both lie before
// it (1, then 0, even).
void cCSG::StencilPass(int x, int y, int winding, int function) {
    cObject& X = *engine->objects[x];
    cObject& Y = *engine->objects[y];
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

    X.depthMask = 1;
    X.frontFace = winding;
    X.Draw(0);

    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    Y.frontFace = GL_CCW;
    Y.depthMask = 0;
    Y.Draw(0);

    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    Y.frontFace = GL_CW;
    Y.Draw(0);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Passes where the reference 0, compared by `function` with the count's lowest bit, holds:
    // GL_NOTEQUAL keeps odd counts and GL_EQUAL keeps even ones.
    glStencilFunc(GLenum(function), 0, 1);
    glDisable(GL_DEPTH_TEST);

    X.depthMask = 1;
    Y.depthMask = 1;
    X.frontFace = winding;
    X.Draw(0);

    glDisable(GL_STENCIL_TEST);
}

void cCSG::Draw() {
    if (!active) return;
    cObject* a = engine->objects[object1];
    cObject* b = engine->objects[object2];
    if (!a || !b) return;

    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);

    const int32_t faceA = a->frontFace, faceB = b->frontFace;
    const uint8_t testA = a->test, testB = b->test;
    const uint8_t maskA = a->depthMask, maskB = b->depthMask;
    a->test = 0;
    b->test = 0;
    // Object 2 is switched on for the passes and switched off again after them.
    b->active = 1;

    StencilPass(object2, object1, opmode ? GL_CCW : GL_CW, GL_NOTEQUAL);

    // Colour writes are off and the depth test always passes, so object 1 rewrites the depth
    // buffer with the winding the first pass left on it (GL_CW) before the second pass counts
    // against it.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    a->Draw(0);
    glDepthFunc(GL_LESS);

    StencilPass(object1, object2, GL_CCW, opmode ? GL_NOTEQUAL : GL_EQUAL);

    a->frontFace = faceA;
    b->frontFace = faceB;
    a->test = testA;
    b->test = testB;
    a->depthMask = maskA;
    b->depthMask = maskB;
    b->active = 0;

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CW);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
}
