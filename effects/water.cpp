/*
 * Simulates ripples on a square grid mesh. SetObject attaches the mesh through GridMesh and sizes
 * the velocity and force arrays to its own positions; Configure stores numbers only and attaches
 * nothing. Surface looks the mesh up again on every call and returns nullptr once its vertex count
 * differs, which idles Update, Drop, ComputeNormals and SortTriangles. Update runs one step per
 * stepInterval: an optional drop, spring forces between neighbours, integration with damping, then
 * normals and the object's copies.
 */
#include "effects/water.h"

#include <cstdlib>

#include "effects/grid.h"
#include "engine/engine.h"
#include "scene/object.h"

cWater::cWater(cEngine* engine) : engine(engine), nextDrop(engine->now + 10), nextStep(engine->now + 10) {}

cWater::~cWater() {
    delete[] velocity;
    delete[] force;
    velocity = force = nullptr;
}

// An empty slot or a missing mesh attaches nothing: the water keeps the
// slot and mesh numbers but stays idle until "object" names a mesh. The same
// mesh again keeps the velocities while it is still the mesh the arrays were
// made for.
void cWater::SetObject(int o, int m) {
    if (attached && o == object && m == mesh && Surface()) return;
    object = o;
    mesh = m;
    // Intervals that are not positive become 10 ms, so the timers always move forward.
    if (stepInterval <= 0) stepInterval = 10;
    if (dropInterval <= 0) dropInterval = 10;
    delete[] velocity;
    delete[] force;
    velocity = force = nullptr;
    vertexCount = 0;
    attached = 0;
    cMesh* surface = GridMesh(engine, o, m);
    if (!surface) return;
    vertexCount = surface->OwnPositions();
    gridSize = int16_t(GridSide(vertexCount));
    // Zero-initialised, so an attached surface starts at rest.
    velocity = new float[vertexCount]();
    force = new float[vertexCount]();
    attached = 1;
}

int cWater::SetActive(int flag) {
    active = flag ? 1 : 0;
    return 1;
}

int cWater::SetSpeed(int stepMs, int dropMs) {
    stepInterval = int16_t(stepMs);
    dropInterval = int16_t(dropMs);
    // Both timers restart from now, so a new speed applies from this moment.
    nextStep = engine->now + stepInterval;
    nextDrop = engine->now + dropInterval;
    return 1;
}

int cWater::SetWave(int16_t shape, float height, float f) {
    dropShape = shape;
    dropHeight = height;
    factor = f;
    return 1;
}

int cWater::SetCoord(int column, int row) {
    dropColumn = int16_t(column);
    dropRow = int16_t(row);
    return 1;
}

void cWater::Configure(int o, int m, int stepMs, int dropMs, int16_t shape, float height, float f, int column,
                       int row) {
    object = o;
    mesh = m;
    stepInterval = int16_t(stepMs);
    dropInterval = int16_t(dropMs);
    SetWave(shape, height, f);
    SetCoord(column, row);
}

cMesh* cWater::Surface() const {
    if (!attached || !velocity || !force) return nullptr;
    return GridMesh(engine, object, mesh, vertexCount);
}

void cWater::Update() {
    if (!active) return;
    cObject* o = engine->objects[object];
    if (!o || !o->active) return;
    cMesh* surface = Surface();
    if (!surface) return;

    const int64_t t = engine->now;
    if (t < nextStep) return;
    nextStep = t + stepInterval;
    if (t > nextDrop) {
        Drop();
        // Uses the same time as t; the drop runs before the step reads the heights.
        nextDrop = engine->now + dropInterval;
    }

    Vec3* p = surface->positions;
    const int32_t n = gridSize;
    // Cleared each step because forces are accumulated with += and -=.
    for (int32_t j = 0; j < vertexCount; j++) force[j] = 0.0f;
    if (n >= 3) {
        const float diagonal = 0.70710677f;
        // Only interior vertices pull, but the border vertices still receive the opposite force
        // from them.
        for (int32_t row = 1; row <= n - 2; row++) {
            for (int32_t column = 1; column <= n - 2; column++) {
                const int32_t k = row * n + column;
                const int32_t neighbours[8] = {k - 1,     k - n,     k + 1,     k + n,
                                               k - n - 1, k - n + 1, k + n - 1, k + n + 1};
                for (int e = 0; e < 8; e++) {
                    const int32_t m = neighbours[e];
                    float d = p[k].y - p[m].y;
                    // Diagonal neighbours pull with 1/sqrt(2) of the height difference.
                    if (e >= 4) d *= diagonal;
                    force[k] -= d;
                    force[m] += d;
                }
            }
        }
    }
    const float side = float(gridSize);
    for (int32_t j = 0; j < vertexCount; j++) {
        velocity[j] = velocity[j] + force[j] * factor;
        // Each height loses 1/N of itself per step: with N 16, height 32 and velocity 0 it becomes
        // 30.
        p[j].y = p[j].y + velocity[j] - p[j].y / side;
    }
    ComputeNormals();
    // Hands the changed vertex range to the object so its copies match.
    o->SyncCopies(mesh, 0, vertexCount, true);
}

// Drops are clipped to the grid; a random place needs N >= 2.
void cWater::Drop() {
    cMesh* surface = Surface();
    if (!surface) return;
    const int32_t n = gridSize;
    int32_t c = dropColumn, r = dropRow;
    if (c < 0) {
        if (n <= 1) return;
        // rand() % (n - 1) gives 0..n-2 (0..14 for N 16), so a 2 x 2 block stays on the grid.
        c = std::rand() % (n - 1);
    }
    if (r < 0) {
        if (n <= 1) return;
        r = std::rand() % (n - 1);
    }
    Vec3* p = surface->positions;
    // Writes outside the grid are dropped.
    auto set = [&](int32_t row, int32_t column) {
        if (row < 0 || row >= n || column < 0 || column >= n) return;
        p[row * n + column].y = dropHeight;
    };
    switch (dropShape) {
        case 0:
            set(r, c);
            set(r, c + 1);
            set(r + 1, c);
            set(r + 1, c + 1);
            break;
        case 1:
            // Runs from column c to n - 2; the last column is never set.
            for (int32_t column = c; column < n - 1; column++) set(r, column);
            break;
        case 2: set(r, c); break;
        default: break;
    }
}

void cWater::ComputeNormals() {
    cMesh* surface = Surface();
    if (!surface || !surface->normals) return;
    ComputeGridNormals(surface->positions, surface->normals, gridSize);
}

// Reorders group 0's indices for the grid; answers 0 when there is no surface or group.
int cWater::SortTriangles() {
    cMesh* surface = Surface();
    if (!surface || surface->groupCount < 1 || !surface->groups) return 0;
    cFaceGroup& g = surface->groups[0];
    SortGridTriangles(g.indices, g.faceCount, gridSize, vertexCount);
    return 1;
}
