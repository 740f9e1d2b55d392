/*
 * Finds a grid mesh on an object, works out its side length, computes per-vertex normals from
 * neighbouring points, and rewrites a triangle index list into the grid's quad order. Callers pass
 * GridSide's result as n to the other two.
 */
#include "effects/grid.h"

#include <cmath>

#include "engine/engine.h"
#include "scene/object.h"

cMesh* GridMesh(cEngine* engine, int32_t object, int32_t mesh, int32_t points) {
    cObject* o = engine->objects[object];
    if (!o || !o->meshes || mesh < 0 || mesh >= o->meshCount) return nullptr;
    cMesh* m = &o->meshes[mesh];
    if (!m->positions || m->vertexCount < 0) return nullptr;
    // A caller that passes its earlier point count gets nullptr once the mesh's own positions
    // differ from it.
    if (points >= 0 && m->OwnPositions() != points) return nullptr;
    return m;
}

int32_t GridSide(int32_t points) {
    if (points <= 0) return 0;
    return int32_t(std::sqrt(double(points)));
}

void ComputeGridNormals(const Vec3* p, Vec3* normals, int32_t n) {
    if (!p || !normals) return;
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            // j is the row and i the column, so with n = 4, i = 1, j = 2 gives k = 9.
            const int32_t k = j * n + i;
            const Vec3& l = i > 0 ? p[k - 1] : p[k];
            const Vec3& r = i < n - 1 ? p[k + 1] : p[k];
            const Vec3& u = j > 0 ? p[k - n] : p[k];
            const Vec3& d = j < n - 1 ? p[k + n] : p[k];
            // At a border the point stands in for its missing neighbour, so the difference there
            // is one-sided.
            normals[k] = Normalized(Cross(r - l, d - u));
        }
    }
}

void SortGridTriangles(uint16_t* indices, int32_t faceCount, int32_t n, int32_t vertexCount) {
    if (!indices || n < 1) return;
    for (int32_t t = 0; t < faceCount; t += 2) {
        const int32_t q = t / 2;
        // q + n + 1 is the highest vertex the quad names; with n = 3 and 9 vertices, q = 5 names 9
        // and stops the sort.
        if (q + n + 1 >= vertexCount) break;
        // Triangle t starts at index 3 * t, so each pair of triangles writes six indices.
        uint16_t* out = indices + 3 * t;
        out[0] = uint16_t(q);
        out[1] = uint16_t(q + 1);
        out[2] = uint16_t(q + n + 1);
        if (t + 1 >= faceCount) break;
        out[3] = uint16_t(q);
        out[4] = uint16_t(q + n + 1);
        out[5] = uint16_t(q + n);
    }
}
