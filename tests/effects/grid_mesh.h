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

// How an exported grid's corners name texture coordinates and normals.
enum class GridCorners {
    shared,   // one vt per position and one vn: every position is one vertex
    seam,     // the faces right of the middle column take vts of their own
              // for its positions (an unwrap cut there, as Blender writes it)
    perFace,  // every quad maps the whole texture and names a vn of its own for
              // each corner, as Maya writes them: a vertex per quad around a position
};

// The grid of GridObj written as exporters write a plane: a header, `o`, the
// v lines row by row (y = hill at the centre falling off to the border, 0 for
// a flat grid), vt and vn lines, `s off` and quads of a/t/n corners in the
// order (r, c), (r, c + 1), (r + 1, c + 1), (r + 1, c). Only the corners'
// texture coordinates and normal numbers differ between the forms, so every
// form draws as the shared one when no texture is bound.
inline std::string ExportedGridObj(int n, float spacing, GridCorners corners, float hill = 0) {
    std::string s = "# exported plane\no Grid\n";
    char line[128];
    const float half = (n - 1) * spacing * 0.5f;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const float x = c * spacing - half, z = half - r * spacing;
            const float d = half > 0 ? (x * x + z * z) / (half * half) : 0;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, d < 1 ? hill * (1 - d) : 0.0f, z);
            s += line;
        }
    const int seam = n / 2;
    if (corners == GridCorners::perFace) {
        s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        for (int k = 0; k < 4 * (n - 1) * (n - 1); k++) s += "vn 0.000000 1.000000 0.000000\n";
    } else {
        const float step = n > 1 ? 1.0f / float(n - 1) : 0.0f;
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", c * step, r * step);
                s += line;
            }
        if (corners == GridCorners::seam)
            for (int r = 0; r < n; r++) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", 0.5f + seam * step, r * step);
                s += line;
            }
        s += "vn 0.0000 1.0000 0.0000\n";
    }
    s += "s off\n";
    int face = 0;
    for (int r = 0; r + 1 < n; r++)
        for (int c = 0; c + 1 < n; c++, face++) {
            const int rows[4] = {r, r, r + 1, r + 1}, columns[4] = {c, c + 1, c + 1, c};
            s += "f";
            for (int k = 0; k < 4; k++) {
                const int p = rows[k] * n + columns[k] + 1;
                int t = p, normal = 1;
                if (corners == GridCorners::perFace) {
                    t = k + 1;
                    normal = 4 * face + k + 1;
                } else if (corners == GridCorners::seam && columns[k] == seam && c == seam) {
                    t = n * n + rows[k] + 1;
                }
                std::snprintf(line, sizeof line, " %d/%d/%d", p, t, normal);
                s += line;
            }
            s += "\n";
        }
    return s;
}

}  // namespace effectstest
