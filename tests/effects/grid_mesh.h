// Square grid objects for the surface and animation tests: an n x n mesh
// (vertex k at row k / n, column k mod n, x = column * spacing,
// z = -row * spacing, y = 0), normals up, one face group whose index list
// holds exactly `faces` triangles (the grid's own 2 (n - 1)^2 by default),
// sized exactly so that a write past it is caught under ASan.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "scene/object.h"

namespace effectstest {

inline void BuildGrid(cObject& o, int n, float spacing = 1.0f, int faces = -1) {
    o.meshCount = 1;
    o.meshes = new cMesh[1];
    cMesh& m = o.meshes[0];
    const int count = n * n;
    m.vertexCount = count;
    m.texCoordCount = count;
    m.positions = new Vec3[count];
    m.normals = new Vec3[count];
    m.texCoords = new TexCoord[count];
    for (int k = 0; k < count; k++) {
        const int row = k / n, column = k % n;
        m.positions[k] = {column * spacing, 0.0f, -row * spacing};
        m.normals[k] = {0, 1, 0};
        m.texCoords[k] = {n > 1 ? float(column) / float(n - 1) : 0.0f,
                          n > 1 ? float(row) / float(n - 1) : 0.0f};
    }
    std::strcpy(m.name, "grid");
    m.groupCount = 1;
    m.groups = new cFaceGroup[1];
    cFaceGroup& g = m.groups[0];
    const int gridFaces = n > 1 ? 2 * (n - 1) * (n - 1) : 0;
    g.faceCount = faces < 0 ? gridFaces : faces;
    g.indices = new uint16_t[3 * size_t(g.faceCount)]();
    g.visibleIndices = new uint16_t[3 * size_t(g.faceCount)]();
    g.faceNormals = new Vec3[size_t(g.faceCount)]();
    int t = 0;
    for (int row = 0; row + 1 < n; row++) {
        for (int column = 0; column + 1 < n; column++) {
            const uint16_t a = uint16_t(row * n + column), b = uint16_t(a + 1), c = uint16_t(a + n),
                           d = uint16_t(c + 1);
            const uint16_t tri[6] = {a, c, b, b, c, d};  // counter-clockwise seen from above
            for (int h = 0; h < 2 && t < g.faceCount; h++, t++) {
                std::memcpy(&g.indices[3 * t], &tri[3 * h], 6);
                g.faceNormals[t] = {0, 1, 0};
            }
        }
    }
    std::memcpy(g.visibleIndices, g.indices, 6 * size_t(g.faceCount));
    g.visibleCount = g.faceCount;
    const float amb[4] = {0.2f, 0.2f, 0.2f, 1}, dif[4] = {1, 1, 1, 1}, spe[4] = {0, 0, 0, 1};
    std::memcpy(g.ambient, amb, sizeof amb);
    std::memcpy(g.diffuse, dif, sizeof dif);
    std::memcpy(g.specular, spe, sizeof spe);
    o.ComputeBounds();
    o.UpdateMatrix();
}

// A new active object in the first free slot of e, built by BuildGrid; answers its slot.
inline int AddGrid(cEngine& e, int n, float spacing = 1.0f, int faces = -1) {
    const int s = e.objects.FirstEmpty();
    cObject* o = new cObject(&e);
    BuildGrid(*o, n, spacing, faces);
    o->active = 1;
    e.objects.Put(s, o);
    return s;
}

// a and b agree to 1e-5 relative (absolute near 0).
inline ::testing::AssertionResult Close(float a, float b) {
    const float scale = std::fabs(b) > 1.0f ? std::fabs(b) : 1.0f;
    if (std::fabs(a - b) <= 1e-5f * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not " << b;
}

}  // namespace effectstest

#include <string>

namespace effectstest {

// The same grid as an OBJ file (x = column * spacing centred, z = row *
// spacing centred decreasing with the row, y = 0), faces counter-clockwise seen from +y.
inline std::string GridObj(int n, float spacing) {
    std::string s;
    char line[96];
    const float half = (n - 1) * spacing * 0.5f;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            std::snprintf(line, sizeof line, "v %g 0 %g\n", c * spacing - half, half - r * spacing);
            s += line;
        }
    for (int r = 0; r + 1 < n; r++)
        for (int c = 0; c + 1 < n; c++) {
            const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, d, b, e, d);
            s += line;
        }
    return s;
}

}  // namespace effectstest
