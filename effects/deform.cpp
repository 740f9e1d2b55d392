/*
 * Applies per-period steps to one object. Update is called each frame and acts only once engine
 * time reaches nextStep; it then moves that time on by `period` and applies, in turn, the scale,
 * colour, rotation, position and morph steps that are switched on. The setters only store a step
 * and switch its part on. Morph shapes live in the owned `frames` array, so AllocateFrames must
 * come before SetMorphRange; StepMorph does nothing without frames.
 */
#include "effects/deform.h"

#include "engine/engine.h"
#include "scene/object.h"

cDeform::cDeform(cEngine* engine) : engine(engine), nextStep(engine->now + 10) {}

cDeform::~cDeform() {
    delete[] frames;
    frames = nullptr;
}

int cDeform::SetActive(int flag) {
    active = flag ? 1 : 0;
    return 1;
}

int cDeform::SetObject(int16_t o, int16_t p) {
    object = o;
    period = p;
    return 1;
}

int cDeform::SetSpeed(int16_t p) {
    period = p;
    return 1;
}

int cDeform::SetSpin(float x, float y, float z) {
    spin[0] = x;
    spin[1] = y;
    spin[2] = z;
    spinOn = 1;
    return 1;
}

int cDeform::SetPosition(float x, float y, float z) {
    move[0] = x;
    move[1] = y;
    move[2] = z;
    moveOn = 1;
    return 1;
}

int cDeform::SetBlend(float r, float g, float b, float a) {
    colorStep[0] = r;
    colorStep[1] = g;
    colorStep[2] = b;
    colorStep[3] = a;
    blendOn = 1;
    return 1;
}

int cDeform::SetScale(float x, float y, float z, float increment) {
    scale[0] = x;
    scale[1] = y;
    scale[2] = z;
    scaleIncrement = increment;
    scaleOn = 1;
    return 1;
}

void cDeform::Update() {
    if (!active) return;
    cObject* o = engine->objects[object];
    if (!o || !o->active) return;
    if (engine->now < nextStep) return;
    nextStep = engine->now + period;

    // The factors accumulate, so scaling compounds: with factors 1 and increment 0.1, the first
    // step scales by 1.1 and the next by 1.2 on vertices that are already scaled. Factors of zero
    // never grow.
    if (scaleOn) {
        for (float& f : scale)
            if (f != 0.0f) f += scaleIncrement;
        o->ScaleVertices(scale[0], scale[1], scale[2]);
    }
    if (blendOn != 0 && o->meshCount > 0 && o->meshes && o->meshes[0].groupCount > 0 && o->meshes[0].groups) {
        // The first group's diffuse colour is read back at each step, so the step accumulates on
        // it.
        float* c = o->meshes[0].groups[0].diffuse;
        for (int i = 0; i < 4; i++) c[i] += colorStep[i];
        o->SetColor(c[0], c[1], c[2], c[3]);
    }
    if (spinOn) o->SetRotation(o->rotation.x + spin[0], o->rotation.y + spin[1], spin[2] - o->rotation.z);
    if (moveOn) o->SetPosition(o->position.x + move[0], o->position.y + move[1], move[2] - o->position.z);
    if (morphOn) StepMorph();
}

// Shapes start zeroed.
void cDeform::AllocateFrames(int32_t vertexCount, int32_t count) {
    delete[] frames;
    frames = nullptr;
    frameCount = 0;
    frameVertices = 0;
    if (vertexCount <= 0 || count <= 0) return;
    frames = new float[size_t(vertexCount) * size_t(count) * 3]();
    frameCount = count;
    frameVertices = vertexCount;
}

void cDeform::SetMorphRange(int32_t first, int32_t last, int32_t speed) {
    // Speed is a percentage of one shape per step: 25 gives 0.25, which is four steps per shape.
    // The first shape is written at once by the call below.
    morphStep = float(speed) / 100.0f;
    firstFrame = first;
    lastFrame = last < frameCount - 1 ? last : frameCount - 1;
    currentFrame = first;
    morphT = 0.0f;
    morphOn = first < lastFrame ? 1 : 0;
    StepMorph();
}

void cDeform::StepMorph() {
    cObject* o = engine->objects[object];
    if (!o || !frames || frameCount <= 0 || o->meshCount < 1 || !o->meshes) return;
    if (currentFrame < 0 || currentFrame >= frameCount) return;
    // After lastFrame the morph goes back to firstFrame. With first 0, last 2 and step 0.5, the
    // pairs run 0→1, 0→1, 1→2, 1→2, 2→0, 2→0, and then start again from 0.
    const int32_t next = currentFrame < lastFrame ? currentFrame + 1 : firstFrame;
    if (next < 0 || next >= frameCount) return;
    cMesh& m = o->meshes[0];
    const size_t stride = size_t(frameVertices) * 3;
    const float* from = frames + size_t(currentFrame) * stride;
    const float* to = frames + size_t(next) * stride;
    // Only the vertices present in both the mesh and the stored shapes are written.
    const int32_t count = m.vertexCount < frameVertices ? m.vertexCount : frameVertices;
    for (int32_t i = 0; i < count; i++) {
        float* p = &m.positions[i].x;
        for (int a = 0; a < 3; a++) p[a] = from[3 * i + a] + (to[3 * i + a] - from[3 * i + a]) * morphT;
    }
    o->SyncCopies(0, 0, count);
    morphT += morphStep;
    if (morphT >= 1.0f) {
        morphT = 0.0f;
        const int32_t old = currentFrame;
        currentFrame = currentFrame + 1;
        if (old >= lastFrame || currentFrame < firstFrame) currentFrame = firstFrame;
    }
}

void cDeform::ScaleFrames(float sx, float sy, float sz) {
    cObject* o = engine->objects[object];
    if (!o || !frames || o->meshCount < 1 || !o->meshes) return;
    // Every stored shape is scaled, not only the morph range. The object is still required,
    // although only the frames are touched.
    const size_t count = size_t(frameVertices) * size_t(frameCount);
    for (size_t i = 0; i < count; i++) {
        frames[3 * i] *= sx;
        frames[3 * i + 1] *= sy;
        frames[3 * i + 2] *= sz;
    }
}
