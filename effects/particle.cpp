// Particle emitters: one array of particles per emitter, advanced and drawn
// by the additive pass.
//
// Each drawing pass walks the array in index order: an emission ramp admits
// ramp + 1 more particles per pass until all are in; a living particle is
// advanced when the emitter's clock is due (every `interval` ms of the
// frame's now) and drawn as one quad; a dead one is born (not drawn in that
// pass), drawing its random numbers from rand() in a fixed order: life,
// casual colour, then position offsets x, y, z and velocity x, y, z. An
// attached emitter runs one pass per point over the same array, so with n
// points each particle advances n times per tick. An emitter that is not
// drawn does not age. Points whose object, mesh or vertex does not exist are
// skipped; texture slots outside the table bind slot 0.
#include "effects/particle.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "scene/object.h"

namespace {

Particle* NewParticles(int n) {
    if (n <= 0) return nullptr;
    Particle* p = new Particle[n];
    std::memset(p, 0, sizeof(Particle) * size_t(n));
    return p;
}

// A random component 0..1 in hundredths.
float RandomHundredths() { return float(std::rand() % 101) / 100.0f; }

// Whole-unit offset from -v / 2 within the stored (doubled) extent v (0 or
// more); an extent past the int range draws from the whole range of rand().
float RandomOffset(float v) {
    const float m = v + 1;
    return float(std::rand() % (m < 2147483648.0f ? int(m) : INT32_MAX)) - v / 2;
}

}  // namespace

cParticle::cParticle(cEngine* owner)
    : particles(NewParticles(50)), nextTick(owner->now + 10), engine(owner) {}

cParticle::~cParticle() { delete[] particles; }

void cParticle::NewLife(Particle& p) {
    p.life = std::rand() % lifeMax + 1;
    if (casual) {
        const float r = RandomHundredths();
        const float g = RandomHundredths();
        const float b = RandomHundredths();
        startColor[0] = r;
        startColor[1] = g;
        startColor[2] = b;
        startColor[3] = 1;
    }
}

void cParticle::ResetColour(Particle& p) {
    for (int c = 0; c < 4; c++) {
        p.colour[c] = startColor[c];
        p.colourStep[c] = (endColor[c] - startColor[c]) / float(p.life);
    }
    p.acceleration = {0, 0, 0};
}

void cParticle::Birth(Particle& p) {
    NewLife(p);
    if (single) return;
    ResetColour(p);
    const float x = RandomOffset(volume.x);
    const float y = RandomOffset(volume.y);
    const float z = RandomOffset(volume.z);
    p.position = {position.x + x, position.y + y, position.z + z};
    const float vx = (float(std::rand() % 100) / 50.0f - 1) * radius;
    const float vy = (float(std::rand() % 100) / 50.0f - 1) * radius;
    const float vz = (float(std::rand() % 100) / 50.0f - 1) * radius;
    p.velocity = {vx, vy, vz};
}

int cParticle::Draw() {
    if (!active) return 0;
    if (object == -1 && depthTest != 1 && !engine->PointInFrustum(position)) return 0;
    if (depthTest != 1) glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, engine->GlTexture(texture));
    if (!additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    float m[16];
    if (object == -1) {
        glPushMatrix();
        glRotatef(rotation.x, 1, 0, 0);
        glRotatef(rotation.y, 0, 1, 0);
        glRotatef(rotation.z, 0, 0, 1);
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        DrawParticles({m[0] * size, m[4] * size, m[8] * size}, {m[1] * size, m[5] * size, m[9] * size});
        glPopMatrix();
    } else if (cObject* o = engine->objects[object]; o && o->visible && o->active) {
        if (!worldSpace) o->PushTransform();
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        const Vec3 right = {m[0] * size, m[4] * size, m[8] * size};
        const Vec3 up = {m[1] * size, m[5] * size, m[9] * size};
        for (int i = 0; i < pointCount; i++) {
            const PointRef& ref = pointRefs[i];
            if (ref.mesh < 0 || ref.mesh >= o->meshCount || !o->meshes) continue;
            const cMesh& mesh = o->meshes[ref.mesh];
            if (!mesh.visible || !mesh.positions || ref.vertex < 0 || ref.vertex >= mesh.vertexCount)
                continue;
            const Vec3& v = mesh.positions[ref.vertex];
            const Vec3& off = pointOffsets[i];
            Vec3 p = v + off;
            if (worldSpace) p = TransformPoint(o->matrix, p);
            position = p;
            DrawParticles(right, up);
        }
        if (!worldSpace) o->PopTransform();
    }

    if (engine->now >= nextTick) nextTick = engine->now + interval;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    return count;
}

void cParticle::DrawParticles(const Vec3& right, const Vec3& up) {
    if (count <= 0 || !particles) return;
    const int32_t e = emitted;
    const bool due = engine->now >= nextTick;
    glBegin(GL_QUADS);
    for (int i = 0; i < count; i++) {
        Particle& p = particles[i];
        emitted = i + 1;
        if (p.life != 0) {
            if (due) {
                p.life -= lifeDecrement;
                p.position.x += direct.x + p.velocity.x + p.acceleration.x;
                p.position.y += direct.y + p.velocity.y + p.acceleration.y;
                p.position.z += direct.z + p.velocity.z + p.acceleration.z;
                p.acceleration.x += accel.x;
                p.acceleration.y += accel.y;
                p.acceleration.z += accel.z;
                for (int c = 0; c < 4; c++) p.colour[c] += p.colourStep[c];
            }
            const Vec3& q = p.position;
            glColor4fv(p.colour);
            glTexCoord2f(0, 1);
            glVertex3f(q.x - right.x + up.x, q.y - right.y + up.y, q.z - right.z + up.z);
            glTexCoord2f(1, 1);
            glVertex3f(q.x + right.x + up.x, q.y + right.y + up.y, q.z + right.z + up.z);
            glTexCoord2f(1, 0);
            glVertex3f(q.x + right.x - up.x, q.y + right.y - up.y, q.z + right.z - up.z);
            glTexCoord2f(0, 0);
            glVertex3f(q.x - right.x - up.x, q.y - right.y - up.y, q.z - right.z - up.z);
            engine->polygonCount += 2;
        } else {
            Birth(p);
        }
        if (e < count && i >= e + ramp) break;  // the ramp admits ramp + 1 more per pass
    }
    glEnd();
}

// ---- script words ----

int cParticle::SetTotal(int16_t n) {
    count = n;
    delete[] particles;
    particles = NewParticles(n);
    return 1;
}

int cParticle::SetRgb1(float r, float g, float b, float a) {
    startColor[0] = r;
    startColor[1] = g;
    startColor[2] = b;
    startColor[3] = a;
    if (lifeDecrement == 0)
        for (int i = 0; i < count; i++) std::memcpy(particles[i].colour, startColor, sizeof startColor);
    return 1;
}

int cParticle::SetRgb2(float r, float g, float b, float a) {
    endColor[0] = r;
    endColor[1] = g;
    endColor[2] = b;
    endColor[3] = a;
    return 1;
}

int cParticle::SetSize(float s) {
    size = s;
    return 1;
}

int cParticle::SetTest(int mode) {
    if (mode == 0 || mode == 1) depthTest = mode;
    return 1;
}

int cParticle::SetBlend(int flag) {
    additive = flag != 0;
    return 1;
}

int cParticle::SetTexture(int slot) {
    if (engine->HoldsCubeMap(slot)) return 0;  // the quads bind a 2D texture
    texture = int16_t(slot);
    return 1;
}

int cParticle::SetLife(int16_t ticks) {
    lifeMax = ticks < 1 ? 1 : ticks;  // births take rand() % lifeMax
    return 1;
}

int cParticle::SetDead(int flag) {
    lifeDecrement = flag ? 1 : 0;
    return 1;
}

int cParticle::SetDirect(float x, float y, float z) {
    direct = {x, y, z};
    return 1;
}

int cParticle::SetAccel(float x, float y, float z) {
    accel = {x, y, z};
    return 1;
}

int cParticle::SetRadius(float r) {
    radius = r;
    return 1;
}

int cParticle::SetSpeed(int16_t ms) {
    interval = ms;
    return 1;
}

int cParticle::SetVolume(float x, float y, float z) {
    // A negative extent has no box (births take rand() % (extent + 1)).
    auto extent = [](float v) { return v > 0 ? 2 * v : 0.0f; };
    volume = {extent(x), extent(y), extent(z)};
    return 1;
}

int cParticle::SetCasual(int flag) {
    casual = flag != 0;
    return 1;
}

int cParticle::PlaceSingle(int i, float x, float y, float z) {
    if (i < 0 || i >= count || !particles) return 1;
    single = 1;
    Particle& p = particles[i];
    p.position = {position.x + x, position.y + y, position.z + z};
    NewLife(p);
    ResetColour(p);
    return 1;
}

int cParticle::SetSpace(int flag) {
    worldSpace = flag == 0;
    return 1;
}

int cParticle::AddPoint(int objectSlot, int mesh, int vertex, const Vec3& offset) {
    if (pointCount >= kPointLimit) return 0;
    object = objectSlot;
    pointRefs[pointCount] = {int16_t(mesh), int16_t(vertex)};
    pointOffsets[pointCount] = offset;
    return ++pointCount;
}

int cParticle::SetOffset(int point, int16_t x, int16_t y, int16_t z) {
    if (point < 0 || point > kPointLimit) return 0;
    pointOffsets[point] = {float(x), float(y), float(z)};
    return 1;
}

int cParticle::SetPosition(float x, float y, float z) {
    position = {x, y, -z};
    return 1;
}

int cParticle::SetRotation(float x, float y, float z) {
    rotation = {x, y, z};
    return 1;
}

// ---- operations without a script word ----

int cParticle::SetActive(int flag) {
    active = flag != 0;
    return 1;
}

int cParticle::SetRamp(int n) {
    ramp = n;
    return 1;
}

int cParticle::RespawnAll() {
    for (int i = 0; i < count; i++) Birth(particles[i]);
    return 1;
}

int cParticle::KillAll() {
    if (count > 0) std::memset(particles, 0, sizeof(Particle) * size_t(count));
    return 1;
}

int cParticle::SetColors(float r1, float g1, float b1, float r2, float g2, float b2) {
    SetRgb1(r1, g1, b1, 1);
    return SetRgb2(r2, g2, b2, 1);
}

int cParticle::SetTextureByName(const char* name) {
    if (texture == 0) texture = int16_t(engine->LoadTexture(name, GL_REPEAT));
    return 1;
}

int cParticle::SetEmission(int16_t n, int16_t life, int16_t ms, int space, const char* name, float r,
                           int casualFlag) {
    SetTotal(n);
    SetLife(life);
    interval = ms;
    worldSpace = uint8_t(1 - space);
    radius = r;
    casual = casualFlag != 0;
    return SetTextureByName(name);
}
