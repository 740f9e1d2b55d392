/*
 * Builds and plays key-frame paths. Keys are appended at frames spaced after the newest one, in an
 * owned array that grows on demand. Start appends a closing key once, a copy of the last, and
 * derives the Hermite tangents. Step, allowed once per speed ms, finds the segment holding the
 * current frame, evaluates the cubic there and advances the frame, calling Start itself when
 * needed. SetFrame keeps lastFrame and the closing key consistent with edited frames, and DrawPath
 * draws the keys as a labelled line strip.
 */
#include "effects/framer.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

namespace {

Vec3 Scaled(float s, const Vec3& a, const Vec3& b) {
    // A key's tangent: the trim times the difference of its two neighbours.
    return {s * (a.x - b.x), s * (a.y - b.y), s * (a.z - b.z)};
}

// ((h01 B + h00 A) + h10 tA) + h11 tB, per axis.
Vec3 Hermite(float h00, float h01, float h10, float h11, const Vec3& a, const Vec3& b, const Vec3& ta,
             const Vec3& tb) {
    return {((h01 * b.x + h00 * a.x) + h10 * ta.x) + h11 * tb.x,
            ((h01 * b.y + h00 * a.y) + h10 * ta.y) + h11 * tb.y,
            ((h01 * b.z + h00 * a.z) + h10 * ta.z) + h11 * tb.z};
}

// A frame number past the last key's, added in a wide type and held to the
// 16 bits a key stores.
int16_t FrameAfter(int16_t last, int n) {
    const int64_t f = int64_t(last) + n;
    // With last 32760 and n 100, the sum 32860 is held to 32767.
    return int16_t(f > INT16_MAX ? INT16_MAX : f < INT16_MIN ? INT16_MIN : f);
}

}  // namespace

cFramer::cFramer(cEngine* engine) : engine(engine), nextStep(engine->now) {}

cFramer::~cFramer() {
    delete[] keys;
    keys = nullptr;
    keyCount = 0;
}

int cFramer::SetObject(int t) {
    target = t;
    return 1;
}
int cFramer::SetSpeed(int ms) {
    speed = ms;
    return 1;
}
int cFramer::SetLoop(int flag) {
    loop = flag ? 1 : 0;
    return 1;
}
int cFramer::SetPlaying(int flag) {
    playing = flag ? 1 : 0;
    return 1;
}
int cFramer::SetFreeAngle(int flag) {
    freeAngle = flag ? 1 : 0;
    return 1;
}
int cFramer::SetTrimPos(float t) {
    trimPos = t;
    return 1;
}
int cFramer::SetTrimAngle(float t) {
    trimAngle = t;
    return 1;
}

void cFramer::Configure(int t, int spacing, int ms, float pos, float angle) {
    target = t;
    keySpacing = spacing;
    speed = ms;
    trimPos = pos;
    trimAngle = angle;
}

bool cFramer::Grow() {
    if (keyCount >= kMaxKeys) return false;
    if (keyCount < keyRoom) return true;
    // Capacity runs 8, 16, ... 16384, then 32767 because doubling would pass the cap; the new
    // slots are zeroed.
    const int32_t room = keyRoom < 8 ? 8 : (keyRoom * 2 > kMaxKeys ? kMaxKeys : keyRoom * 2);
    FramerKey* grown = new FramerKey[room]();
    if (keys) std::memcpy(grown, keys, sizeof(FramerKey) * size_t(keyCount));
    delete[] keys;
    keys = grown;
    keyRoom = room;
    return true;
}

// The last key slot stays free for the closing key of Start.
int cFramer::AddKey(int n) {
    if (keyCount >= kMaxKeys - 1 || !Grow()) return 0;
    // The first key always sits at frame 0: three AddKey(100) calls give frames 0, 100 and 200.
    lastFrame = keyCount == 0 ? 0 : FrameAfter(lastFrame, n);
    keys[keyCount] = FramerKey{lastFrame, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    keyCount++;
    return 1;
}

int cFramer::AddKeys(int count, int step) {
    // Returns 1 even when the path was full and nothing was added.
    for (int i = 0; i < count && keyCount < kMaxKeys - 1; i++) AddKey(step);
    return 1;
}

void cFramer::AppendKey(int n, const Vec3& position, const Vec3& rotation) {
    const int16_t before = keyCount;
    AddKey(n);
    // A full path leaves keyCount unchanged, and then nothing is written.
    if (keyCount == before) return;
    keys[keyCount - 1].position = position;
    keys[keyCount - 1].rotation = rotation;
}

void cFramer::AppendKeyAtSpacing(const Vec3& position, const Vec3& rotation) {
    AppendKey(keySpacing, position, rotation);
}

// The path runs to the latest frame of its keys; a closing key that still ends
// the list stays one frame after the others.
int cFramer::SetFrame(int key, int f) {
    if (key < 0 || key >= keyCount) return 0;
    keys[key].frame = int16_t(f);
    if (closingKey >= 0 && closingKey == keyCount - 1 && key != closingKey)
        keys[closingKey].frame = FrameAfter(LatestFrame(closingKey), 1);
    lastFrame = LatestFrame(-1);
    return 1;
}

int16_t cFramer::LatestFrame(int except) const {
    int16_t latest = INT16_MIN;
    for (int i = 0; i < keyCount; i++)
        if (i != except && keys[i].frame > latest) latest = keys[i].frame;
    return latest;
}

int cFramer::SetPosition(int key, float x, float y, float z) {
    if (key < 0 || key >= keyCount) return 0;
    keys[key].position = {x, y, z};
    return 1;
}

int cFramer::SetRotation(int key, float x, float y, float z) {
    if (key < 0 || key >= keyCount) return 0;
    keys[key].rotation = {x, y, z};
    return 1;
}

int cFramer::Start() {
    if (keyCount < 2) return 0;
    if (!prepared) {
        // AddKey stops one key short of the cap, which leaves room here for the closing key.
        if (!Grow()) return 0;
        const FramerKey& last = keys[keyCount - 1];
        lastFrame = FrameAfter(lastFrame, 1);
        keys[keyCount] = FramerKey{lastFrame, last.position, last.rotation, {0, 0, 0}, {0, 0, 0}};
        closingKey = keyCount;
        keyCount++;
    }
    const int n = keyCount;
    // The end keys take their own position and rotation as tangents, and keys 1..n-3 take scaled
    // neighbour differences. Key n-2 is in neither group and keeps the tangents it already holds.
    keys[0].positionTangent = keys[0].position;
    keys[0].rotationTangent = keys[0].rotation;
    for (int i = 1; i <= n - 3; i++) {
        keys[i].positionTangent = Scaled(trimPos, keys[i + 1].position, keys[i - 1].position);
        keys[i].rotationTangent = Scaled(trimAngle, keys[i + 1].rotation, keys[i - 1].rotation);
    }
    keys[n - 1].positionTangent = keys[n - 1].position;
    keys[n - 1].rotationTangent = keys[n - 1].rotation;
    prepared = 1;
    playing = 1;
    // Each loop reruns Start, so the tangents are recomputed with the current trims.
    frame = 0;
    return 1;
}

int cFramer::Step(Vec3* position, Vec3* rotation) {
    const int64_t now = engine->now;
    if (!playing || now < nextStep) return 0;
    // The next tick is set before Start, so the tick that prepares the path also plays its first
    // frame.
    nextStep = now + speed;
    if (!prepared) Start();

    int32_t f = frame;
    if (f >= lastFrame) {
        if (!loop || keyCount < 2) {
            playing = 0;
            return 0;
        }
        Start();
        f = 0;
    }
    // A path whose keys were edited so that none reaches f stops.
    int j = 1;
    while (j < keyCount && keys[j].frame < f) j++;
    if (j >= keyCount) {
        playing = 0;
        return 0;
    }
    const FramerKey& a = keys[j - 1];
    const FramerKey& b = keys[j];
    const int32_t length = int32_t(b.frame) - int32_t(a.frame);
    // Example: keys at 100 and 200 with f 150 give s 0.5, h00 0.5, h01 0.5, h10 0.125 and h11
    // -0.125. Equal frames give s 1, the end key.
    const float s = length <= 0 ? 1.0f : float(f - a.frame) / float(length);
    const float s2 = s * s, s3 = s * s2;
    const float h00 = (1 - 3 * s2) + 2 * s3, h01 = 3 * s2 - 2 * s3;
    const float h10 = (s - 2 * s2) + s3, h11 = s3 - s2;
    *position = Hermite(h00, h01, h10, h11, a.position, b.position, a.positionTangent, b.positionTangent);
    // With freeAngle set, the caller's rotation is left untouched.
    if (!freeAngle)
        *rotation = Hermite(h00, h01, h10, h11, a.rotation, b.rotation, a.rotationTangent, b.rotationTangent);
    frame = f + 1;
    return 1;
}

int cFramer::StepFrom(int f, Vec3* position, Vec3* rotation) {
    // The jump stands even when Step is not yet due and returns 0.
    frame = f;
    return Step(position, rotation);
}

void cFramer::DrawPath() {
    const bool camera = target == -1;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);  // the path before left the text's
    glDisable(GL_CULL_FACE);
    // Yellow for the camera path (target -1), green for an object's.
    glColor4f(camera ? 1.0f : 0.0f, 1.0f, 0.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < keyCount; i++)
        glVertex3f(keys[i].position.x, keys[i].position.y, -keys[i].position.z);
    glEnd();
    engine->UseTextState();
    char label[256];
    for (int i = 0; i < keyCount; i++) {
        if (camera)
            std::snprintf(label, sizeof label, "cam pos %d", i);
        else
            std::snprintf(label, sizeof label, "obj %d pos %d", target, i);
        const Vec3& p = keys[i].position;
        engine->DrawText(label, p.x, p.y, -p.z, 0.2f, 0.2f, 1, 1, 1, 1);
    }
    // Blending is switched off and culling back on; depth testing stays enabled.
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}
