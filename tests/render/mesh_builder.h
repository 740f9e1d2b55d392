// Programmatic meshes for the rendering tests and benchmarks: a UV sphere
// (split into meshes that 16-bit indices reach), a cube with its own texture
// coordinates per face, and a quad. Every builder fills positions, unit
// normals, texture coordinates, one face group per mesh with its index list,
// a visible list copy and outward face normals, front faces counter-clockwise
// seen from outside; then boxes and matrix (a current GL context is needed).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "scene/object.h"

namespace rendertest {

struct Vertex {
    Vec3 p, n;
    TexCoord t;
};

// Fills mesh from vertices and triangles; each triangle is turned so that its
// normal agrees with `outward` (a point inside the shape) unless keep is set.
inline void FillMesh(cMesh& mesh, const std::vector<Vertex>& verts, std::vector<uint16_t> tris,
                     const Vec3* inside) {
    const int nv = int(verts.size());
    const int nf = int(tris.size() / 3);
    mesh.vertexCount = nv;
    mesh.texCoordCount = nv;
    mesh.positions = new Vec3[nv];
    mesh.normals = new Vec3[nv];
    mesh.texCoords = new TexCoord[nv];
    for (int i = 0; i < nv; i++) {
        mesh.positions[i] = verts[i].p;
        mesh.normals[i] = verts[i].n;
        mesh.texCoords[i] = verts[i].t;
    }
    mesh.groupCount = 1;
    mesh.groups = new cFaceGroup[1];
    std::strcpy(mesh.name, "built");
    cFaceGroup& g = mesh.groups[0];
    g.faceCount = nf;
    g.visibleCount = nf;
    g.indices = new uint16_t[3 * nf];
    g.visibleIndices = new uint16_t[3 * nf];
    g.faceNormals = new Vec3[nf];
    for (int t = 0; t < nf; t++) {
        uint16_t* tri = &tris[3 * t];
        Vec3 n =
            Normalized(Cross(verts[tri[1]].p - verts[tri[0]].p, verts[tri[2]].p - verts[tri[0]].p));
        if (inside && Dot(n, verts[tri[0]].p - *inside) < 0) {
            std::swap(tri[1], tri[2]);
            n = {-n.x, -n.y, -n.z};
        }
        g.faceNormals[t] = n;
    }
    std::memcpy(g.indices, tris.data(), tris.size() * 2);
    std::memcpy(g.visibleIndices, tris.data(), tris.size() * 2);
    const float amb[4] = {0, 0, 0, 1}, dif[4] = {1, 1, 1, 1}, spe[4] = {0, 0, 0, 1};
    std::memcpy(g.ambient, amb, sizeof amb);
    std::memcpy(g.diffuse, dif, sizeof dif);
    std::memcpy(g.specular, spe, sizeof spe);
}

inline void Finish(cObject& o) {
    o.ComputeBounds();
    o.UpdateMatrix();
    o.dirty = 1;
}

// UV sphere of `slices` x `stacks` quads around the origin, without
// degenerate pole triangles; about 2 * slices * (stacks - 1) triangles, in
// as many meshes as 16-bit indices (or maxVertices per mesh) need.
inline void BuildSphere(cObject& o, float radius, int slices, int stacks, int maxVertices = 65535) {
    const int maxRows = std::max(1, maxVertices / (slices + 1) - 1);  // stack bands per mesh
    std::vector<std::pair<int, int>> bands;
    for (int s = 0; s < stacks; s += maxRows) bands.push_back({s, std::min(stacks, s + maxRows)});
    o.meshCount = int(bands.size());
    o.meshes = new cMesh[o.meshCount];
    const Vec3 centre = {0, 0, 0};
    const float pi = 3.14159265358979f;
    for (size_t b = 0; b < bands.size(); b++) {
        const int s0 = bands[b].first, s1 = bands[b].second;
        std::vector<Vertex> verts;
        for (int s = s0; s <= s1; s++) {
            const float th = pi * float(s) / float(stacks);
            for (int k = 0; k <= slices; k++) {
                const float ph = 2 * pi * float(k) / float(slices);
                const Vec3 n = {std::sin(th) * std::cos(ph), std::cos(th), -std::sin(th) * std::sin(ph)};
                verts.push_back({{n.x * radius, n.y * radius, n.z * radius},
                                 n,
                                 {float(k) / float(slices), 1.0f - float(s) / float(stacks)}});
            }
        }
        std::vector<uint16_t> tris;
        for (int s = s0; s < s1; s++) {
            for (int k = 0; k < slices; k++) {
                const uint16_t a = uint16_t((s - s0) * (slices + 1) + k), bb = uint16_t(a + 1);
                const uint16_t c = uint16_t(a + slices + 1), d = uint16_t(c + 1);
                if (s != 0) tris.insert(tris.end(), {a, c, bb});
                if (s != stacks - 1) tris.insert(tris.end(), {bb, c, d});
            }
        }
        FillMesh(o.meshes[b], verts, tris, &centre);
    }
    Finish(o);
}

// Cube of side 2 * h around the origin; each face carries the whole texture.
inline void BuildCube(cObject& o, float h) {
    o.meshCount = 1;
    o.meshes = new cMesh[1];
    std::vector<Vertex> verts;
    std::vector<uint16_t> tris;
    const Vec3 axes[6][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (int f = 0; f < 6; f++) {
        const Vec3 n = axes[f][0], u = axes[f][1], v = axes[f][2];
        const uint16_t base = uint16_t(verts.size());
        for (int c = 0; c < 4; c++) {
            const float su = (c == 1 || c == 2) ? 1.0f : -1.0f, sv = (c >= 2) ? 1.0f : -1.0f;
            const Vec3 p = {h * (n.x + su * u.x + sv * v.x), h * (n.y + su * u.y + sv * v.y),
                            h * (n.z + su * u.z + sv * v.z)};
            verts.push_back({p, n, {(su + 1) * 0.5f, (sv + 1) * 0.5f}});
        }
        tris.insert(tris.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                 uint16_t(base + 3)});
    }
    const Vec3 centre = {0, 0, 0};
    FillMesh(o.meshes[0], verts, tris, &centre);
    Finish(o);
}

// Quad in the z = 0 plane from (-h, -h) to (h, h), facing +z, texture 0..1.
inline void BuildQuad(cObject& o, float h) {
    o.meshCount = 1;
    o.meshes = new cMesh[1];
    const Vec3 n = {0, 0, 1};
    std::vector<Vertex> verts = {
        {{-h, -h, 0}, n, {0, 0}}, {{h, -h, 0}, n, {1, 0}}, {{h, h, 0}, n, {1, 1}}, {{-h, h, 0}, n, {0, 1}}};
    const Vec3 behind = {0, 0, -1};
    FillMesh(o.meshes[0], verts, {0, 1, 2, 0, 2, 3}, &behind);
    Finish(o);
}

}  // namespace rendertest
