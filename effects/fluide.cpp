/*
 * Runs the wave surface on an object's grid mesh. DefineObject attaches once, making one cell per
 * own mesh position; until then Surface yields nullptr, so the cell calls return 0 and Update does
 * nothing. Impulses and perturbations reach cells by row and column through CellIndex. Update
 * advances wave time on every call but runs a step only once per period, integrating heights from
 * the mesh's previous heights and then writing them back with fresh normals.
 */
#include "effects/fluide.h"

#include <cmath>

#include "effects/grid.h"
#include "engine/engine.h"
#include "scene/object.h"

cFluide::cFluide(cEngine* engine) : engine(engine) {}

cFluide::~cFluide() {
    delete[] cells;
    cells = nullptr;
}

int cFluide::SetActive(int flag) {
    active = flag ? 1 : 0;
    return 1;
}

// Attached once; an empty slot or a missing mesh attaches nothing (the
// numbers are kept), so a later "defobj" may still attach.
void cFluide::DefineObject(int o, int m) {
    if (defined) return;
    object = o;
    mesh = m;
    cMesh* surface = GridMesh(engine, o, m);
    if (!surface) return;
    vertexCount = surface->OwnPositions();
    gridSize = GridSide(vertexCount);
    cells = new FluideCell[vertexCount]();
    // A flat grid's normals all point up; Update recomputes them after each step.
    if (surface->normals)
        for (int32_t k = 0; k < surface->vertexCount; k++) surface->normals[k] = {0, 1, 0};
    engine->objects[o]->SyncCopies(m, 0, vertexCount, true);
    defined = 1;
}

int cFluide::SetSpeed(int ms) {
    period = ms;
    // The first step then waits one full period from now.
    nextStep = engine->now + period;
    return 1;
}

int cFluide::SetDuration(int ms) {
    sourcesOn = 1;
    duration = ms;
    // Zero makes the next Update restart the source window from that tick.
    sourceEnd = 0;
    return 1;
}

int cFluide::SetWaveTime(float t) {
    waveTime = t;
    return 1;
}

int cFluide::SetWaveWeight(float w) {
    waveWeight = w;
    return 1;
}

cMesh* cFluide::Surface() const {
    if (!defined || !cells) return nullptr;
    return GridMesh(engine, object, mesh, vertexCount);
}

int32_t cFluide::CellIndex(int row, int column) const {
    cMesh* m = Surface();
    if (!m || row < 0 || column < 0) return -1;
    // Row-major: with N 10, row 2 column 3 is cell 23.
    const int64_t k = int64_t(row) * gridSize + column;
    if (k >= vertexCount || k >= m->vertexCount) return -1;
    return int32_t(k);
}

int cFluide::AddImpulse(int row, int column, float amplitude, float frequency) {
    const int32_t k = CellIndex(row, column);
    if (k < 0) return 0;
    cells[k].source = 1;
    cells[k].amplitude = amplitude;
    cells[k].frequency = frequency;
    return 1;
}

int cFluide::AddPerturb(int row, int column, float value) {
    const int32_t k = CellIndex(row, column);
    if (k < 0) return 0;
    // The value goes only into the mesh: the next step reads it in the Laplacians, then overwrites
    // it with the cell's stored height.
    Surface()->positions[k].y = value;
    engine->objects[object]->SyncCopies(mesh, k, k + 1);
    return 1;
}

int cFluide::SortFaces() {
    cMesh* surface = Surface();
    if (!surface || surface->groupCount < 1 || !surface->groups) return 0;
    cFaceGroup& g = surface->groups[0];
    SortGridTriangles(g.indices, g.faceCount, gridSize, vertexCount);
    return 1;
}

void cFluide::Update() {
    if (!active) return;
    cObject* o = engine->objects[object];
    if (!o || !o->active) return;
    cMesh* surface = Surface();
    if (!surface) return;

    const int64_t now = engine->now;
    if (sourceEnd == 0) sourceEnd = now + duration;
    if (nextStep == 0) nextStep = now + period;
    // Wave time advances even on ticks that run no step.
    time = time + waveTime;
    const float t = time, dt = waveTime;
    if (now < nextStep) return;
    if (sourceEnd < now) sourcesOn = 0;

    Vec3* p = surface->positions;
    const int32_t n = gridSize;
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            const int32_t k = j * n + i;
            FluideCell& c = cells[k];
            // With k = j * N + i, j walks rows and i walks columns; border cells change only here.
            if (c.source && sourcesOn) c.height = float(std::sin(double(c.frequency * t))) * c.amplitude;
            if (i >= 1 && i <= n - 2 && j >= 1 && j <= n - 2) {
                // Neighbours are read from the mesh, which still holds the previous step's
                // heights, so updating cells in place mixes no old and new values. With N 4, only
                // i and j in 1..2 are integrated.
                const float lap = (p[k - 1].y + p[k + 1].y + p[k - n].y + p[k + n].y) - 4.0f * p[k].y;
                c.velocity = c.velocity + lap * dt / waveWeight;
                c.height = c.height + c.velocity * dt;
            }
        }
    }
    for (int32_t k = 0; k < n * n; k++) p[k].y = cells[k].height;
    if (surface->normals) ComputeGridNormals(p, surface->normals, n);
    o->SyncCopies(mesh, 0, n * n, true);
    nextStep = now + period;
}
