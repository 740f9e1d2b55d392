// Object geometry: model matrix, bounding boxes, normals and tangents.
//
// Everything here is derived from the placement and the vertices and is
// overwritten on every call. The model matrix is built on the CPU with the
// same products glTranslatef and glRotatef form (translate · Rx · Ry · Rz,
// column-major), so no GL context is needed. Vertex normals are the mean of
// the face normals of the triangles that use a vertex (or any vertex that
// shares its normal, cMesh::normalShare), gathered in one pass
// over the triangles in group and index order (the order a per-vertex scan
// would add them in, so the sums are the same); they are not normalised.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "scene/object.h"
#include "scene/work_stop.h"

namespace {

constexpr int kCw = 0x900;
constexpr int kCcw = 0x901;
constexpr float kBoxLimit = 65535.0f;

// out := a · b, column-major.
void Multiply(const float a[16], const float b[16], float out[16]) {
    float r[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r[col * 4 + row] = a[row] * b[col * 4] + a[4 + row] * b[col * 4 + 1] +
                               a[8 + row] * b[col * 4 + 2] + a[12 + row] * b[col * 4 + 3];
    std::memcpy(out, r, sizeof r);
}

// m := m · rotation of `degrees` about the unit axis (axis 0 x, 1 y, 2 z).
void Rotate(float m[16], float degrees, int axis) {
    if (degrees == 0.0f) return;
    double radians = degrees * (M_PI / 180.0);
    float s = (float)std::sin(radians), c = (float)std::cos(radians);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int i = (axis + 1) % 3, j = (axis + 2) % 3;  // the plane the rotation turns
    r[i * 4 + i] = c;
    r[j * 4 + j] = c;
    r[i * 4 + j] = s;  // image of axis i gains +s along j
    r[j * 4 + i] = -s;
    Multiply(m, r, m);
}

// Per-axis running minimum and maximum.
void FoldMin(Vec3& lo, const Vec3& p) {
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
}
void FoldMax(Vec3& hi, const Vec3& p) {
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
}

void WriteBox(Vec3 box[8], const Vec3& lo, const Vec3& hi) {
    box[0] = {lo.x, hi.y, hi.z};
    box[1] = {hi.x, hi.y, hi.z};
    box[2] = {hi.x, lo.y, hi.z};
    box[3] = {lo.x, lo.y, hi.z};
    box[4] = {lo.x, hi.y, lo.z};
    box[5] = {hi.x, hi.y, lo.z};
    box[6] = {hi.x, lo.y, lo.z};
    box[7] = {lo.x, lo.y, lo.z};
}

// Per-axis centre of a box: min + (max - min) / 2, or 0 for a flat axis.
Vec3 BoxCentre(const Vec3 box[8]) {
    Vec3 lo = box[7], hi = box[1];
    auto centre = [](float a, float b) { return b - a != 0.0f ? a + (b - a) * 0.5f : 0.0f; };
    return {centre(lo.x, hi.x), centre(lo.y, hi.y), centre(lo.z, hi.z)};
}

bool DotThreeWanted(const cObject* object) {
    return object->engine && object->engine->dot3Bump && object->wantsTangents;
}

}  // namespace

void cObject::UpdateMatrix() {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x, position.y, position.z, 1};
    Rotate(m, rotation.x, 0);
    Rotate(m, rotation.y, 1);
    Rotate(m, rotation.z, 2);
    std::memcpy(matrix, m, sizeof m);
    for (int i = 0; i < 8; ++i) worldBox[i] = TransformPoint(matrix, localBox[i]);
    for (int k = 0; k < meshCount; ++k)
        for (int i = 0; i < 8; ++i) meshes[k].worldBox[i] = TransformPoint(matrix, meshes[k].localBox[i]);
}

void cObject::ComputeBounds() {
    Vec3 objectLo = {kBoxLimit, kBoxLimit, kBoxLimit}, objectHi = {-kBoxLimit, -kBoxLimit, -kBoxLimit};
    for (int k = 0; k < meshCount; ++k) {
        cMesh& mesh = meshes[k];
        Vec3 lo = {kBoxLimit, kBoxLimit, kBoxLimit}, hi = {-kBoxLimit, -kBoxLimit, -kBoxLimit};
        for (int v = 0; v < mesh.vertexCount; ++v) {
            FoldMin(lo, mesh.positions[v]);
            FoldMax(hi, mesh.positions[v]);
        }
        WriteBox(mesh.localBox, lo, hi);
        FoldMin(objectLo, lo);
        FoldMax(objectHi, hi);
    }
    WriteBox(localBox, objectLo, objectHi);
}

namespace {

// The face normals of a mesh's triangles, each added to the normal sums of
// its vertices' slots (a vertex's slot: share[v] - first with a share list,
// else v), once per distinct slot of the triangle.
bool AddFaceNormals(cMesh& mesh, int32_t frontFace, const int32_t* share, int32_t first,
                    std::vector<Vec3>& sums, std::vector<int32_t>& counts, cWorkStop* stop) {
    const int32_t vertexCount = mesh.vertexCount;
    auto slot = [&](uint16_t v) { return share ? share[v] - first : (int32_t)v; };
    for (int g = 0; g < mesh.groupCount; ++g) {
        cFaceGroup& group = mesh.groups[g];
        for (int t = 0; t < group.faceCount; ++t) {
            if ((t & 0xFFFF) == 0xFFFF && stop && stop->Count(0x10000)) return false;
            const uint16_t* corner = group.indices + 3 * t;
            uint16_t a = corner[0], b = corner[1], c = corner[2];
            Vec3 n = {0, 0, 0};
            bool inside = a < vertexCount && b < vertexCount && c < vertexCount;
            if (inside) {
                n = Normalized(
                    Cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]));
                if (frontFace == kCw) n = n * -1.0f;
            }
            if (group.faceNormals) group.faceNormals[t] = n;
            if (!inside) continue;
            // A triangle counts once per distinct vertex (per distinct slot).
            int32_t distinct[3] = {slot(a), slot(b), slot(c)};
            int distinctCount = 1;
            if (distinct[1] != distinct[0]) distinct[distinctCount++] = distinct[1];
            if (distinct[2] != distinct[0] && distinct[2] != distinct[1])
                distinct[distinctCount++] = distinct[2];
            for (int i = 0; i < distinctCount; ++i) {
                Vec3& sum = sums[distinct[i]];
                sum.x += n.x;
                sum.y += n.y;
                sum.z += n.z;
                ++counts[distinct[i]];
            }
        }
        if (stop && stop->Count(group.faceCount & 0xFFFF)) return false;
    }
    return true;
}

// Every vertex normal of a mesh: its slot's sum / count.
void WriteVertexNormals(cMesh& mesh, const int32_t* share, int32_t first, const std::vector<Vec3>& sums,
                        const std::vector<int32_t>& counts) {
    if (!mesh.normals) return;
    if (mesh.groupCount == 0) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int v = 0; v < mesh.vertexCount; ++v) mesh.normals[v] = {nan, nan, nan};
        return;
    }
    for (int v = 0; v < mesh.vertexCount; ++v) {
        const int32_t s = share ? share[v] - first : v;
        float count = (float)counts[s];  // 0 gives 0 / 0, NaN: an unused vertex
        mesh.normals[v] = {sums[s].x / count, sums[s].y / count, sums[s].z / count};
    }
}

}  // namespace

void ComputeMeshNormals(cMesh* meshes, int32_t count, int32_t frontFace, cNormalSums* scratch,
                        cWorkStop* stop) {
    cNormalSums own;
    std::vector<Vec3>& sums = (scratch ? *scratch : own).sums;
    std::vector<int32_t>& counts = (scratch ? *scratch : own).counts;
    // Meshes whose vertices each have a normal of their own, one at a time;
    // then together those whose vertices share normals, across meshes.
    int32_t first = INT32_MAX, last = -1;
    for (int k = 0; k < count; ++k) {
        cMesh& mesh = meshes[k];
        if (stop && stop->Count(mesh.vertexCount)) return;
        if (mesh.normalShare) {
            for (int v = 0; v < mesh.vertexCount; ++v) {
                first = std::min(first, mesh.normalShare[v]);
                last = std::max(last, mesh.normalShare[v]);
            }
            continue;
        }
        sums.assign(mesh.vertexCount, Vec3{0, 0, 0});
        counts.assign(mesh.vertexCount, 0);
        if (!AddFaceNormals(mesh, frontFace, nullptr, 0, sums, counts, stop)) return;
        WriteVertexNormals(mesh, nullptr, 0, sums, counts);
    }
    if (last < first) return;
    const size_t slots = (size_t)last - first + 1;
    if (stop) {
        if (!stop->Fill(sums, slots, Vec3{0, 0, 0}) || !stop->Fill(counts, slots, 0)) return;
    } else {
        sums.assign(slots, Vec3{0, 0, 0});
        counts.assign(slots, 0);
    }
    for (int k = 0; k < count; ++k)
        if (meshes[k].normalShare &&
            !AddFaceNormals(meshes[k], frontFace, meshes[k].normalShare, first, sums, counts, stop))
            return;
    for (int k = 0; k < count; ++k) {
        if (stop && stop->Count(meshes[k].vertexCount)) return;
        if (meshes[k].normalShare) WriteVertexNormals(meshes[k], meshes[k].normalShare, first, sums, counts);
    }
}

void cObject::ComputeNormals() {
    ComputeMeshNormals(meshes, meshCount, frontFace);
    normalsFront = frontFace == kCw ? kCw : kCcw;
    if (DotThreeWanted(this)) ComputeTangents();
}

void ComputeCornerTangent(const cObject* object, const Vec3& p, const Vec3& q, const Vec3& r,
                          const TexCoord& tp, const TexCoord& tq, const TexCoord& tr, Vec3* tangent,
                          Vec3* binormal, const Vec3& normalQ) {
    Vec3 e1 = p - q, e2 = r - q;
    float du1 = tp.u - tq.u, du2 = tr.u - tq.u;
    float dv1 = tp.v - tq.v, dv2 = tr.v - tq.v;
    Vec3 t0 = Normalized(e1 * dv2 - e2 * dv1);
    Vec3 b0 = Normalized(e1 * du2 - e2 * du1);
    Vec3 t, b;
    if (object->frontFace == kCw) {
        t = t0;
        b = b0 * -1.0f;
    } else {
        t = t0 * -1.0f;
        b = b0;
    }
    if (Dot(normalQ, Cross(t, b)) < 0.0f) {
        t = t * -1.0f;
        b = b * -1.0f;
    }
    *tangent = t;
    *binormal = b;
}

void cObject::ComputeTangents() {
    if (!DotThreeWanted(this)) return;
    for (int k = 0; k < meshCount; ++k) {
        cMesh& mesh = meshes[k];
        for (int g = 0; g < mesh.groupCount; ++g) {
            cFaceGroup& group = mesh.groups[g];
            delete[] group.tangents;
            delete[] group.binormals;
            group.tangents = new Vec3[3 * (size_t)group.faceCount]();
            group.binormals = new Vec3[3 * (size_t)group.faceCount]();
            for (int t = 0; t < group.faceCount; ++t) {
                const uint16_t* corner = group.indices + 3 * t;
                int a = corner[0], b = corner[1], c = corner[2];
                if (a >= mesh.vertexCount || b >= mesh.vertexCount || c >= mesh.vertexCount) continue;
                // Coordinates are indexed by vertex; a mesh with fewer reads zeros.
                auto uv = [&](int v) { return v < mesh.texCoordCount ? mesh.texCoords[v] : TexCoord{0, 0}; };
                const Vec3* p = mesh.positions;
                const Vec3* n = mesh.normals;
                ComputeCornerTangent(this, p[a], p[b], p[c], uv(a), uv(b), uv(c), &group.tangents[3 * t + 1],
                                     &group.binormals[3 * t + 1], n[b]);
                ComputeCornerTangent(this, p[b], p[c], p[a], uv(b), uv(c), uv(a), &group.tangents[3 * t + 2],
                                     &group.binormals[3 * t + 2], n[c]);
                ComputeCornerTangent(this, p[c], p[a], p[b], uv(c), uv(a), uv(b), &group.tangents[3 * t],
                                     &group.binormals[3 * t], n[a]);
            }
        }
    }
}

void cObject::CentreGeometry() {
    Vec3 centre = BoxCentre(localBox);
    for (int k = 0; k < meshCount; ++k)
        for (int v = 0; v < meshes[k].vertexCount; ++v) {
            Vec3& p = meshes[k].positions[v];
            p = p - centre;
        }
    // The vertex translation's own follow-up, then normals and bounds again.
    ComputeBounds();
    UpdateMatrix();
    ComputeNormals();
    dirty = 1;
    ComputeNormals();
    ComputeBounds();
}

namespace {

// The copy index of mesh m (cMesh::copyStart, cMesh::copies) over every
// vertex of the object that is a copy of one of its own positions. An own
// position is found by its number: directly when the numbers run on by one
// (as a reader hands them out), else by a search of them sorted.
void BuildCopyIndex(cObject& o, int32_t m) {
    cMesh& mesh = o.meshes[m];
    const int32_t own = mesh.OwnPositions();
    const int32_t* number = mesh.positionOf;
    bool consecutive = true;
    for (int32_t i = 1; i < own && consecutive; ++i) consecutive = int64_t(number[i]) == int64_t(number[0]) + i;
    std::vector<std::pair<int32_t, int32_t>> sorted;
    if (!consecutive) {
        sorted.reserve(size_t(own));
        for (int32_t i = 0; i < own; ++i) sorted.push_back({number[i], i});
        std::sort(sorted.begin(), sorted.end());
    }
    auto find = [&](int32_t n) -> int32_t {
        if (consecutive) {
            const int64_t i = int64_t(n) - (own > 0 ? number[0] : 0);
            return i >= 0 && i < own ? int32_t(i) : -1;
        }
        auto at = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(n, INT32_MIN));
        return at != sorted.end() && at->first == n ? at->second : -1;
    };
    // Each vertex that is no own position of mesh m, with the own position it copies.
    auto each = [&](auto visit) {
        for (int32_t k = 0; k < o.meshCount; ++k) {
            const cMesh& other = o.meshes[k];
            if (!other.positionOf || !other.positions) continue;
            for (int32_t v = k == m ? own : 0; v < other.vertexCount; ++v) {
                const int32_t i = find(other.positionOf[v]);
                if (i >= 0) visit(i, k, v);
            }
        }
    };
    mesh.copyStart = new int32_t[size_t(own) + 1]();
    each([&](int32_t i, int32_t, int32_t) { ++mesh.copyStart[i + 1]; });
    for (int32_t i = 0; i < own; ++i) mesh.copyStart[i + 1] += mesh.copyStart[i];
    mesh.copies = new int32_t[2 * size_t(mesh.copyStart[own]) + 2];
    std::vector<int32_t> next(mesh.copyStart, mesh.copyStart + own);
    each([&](int32_t i, int32_t k, int32_t v) {
        const int32_t at = next[i]++;
        mesh.copies[2 * at] = k;
        mesh.copies[2 * at + 1] = v;
    });
}

}  // namespace

void cObject::SyncCopies(int32_t m, int32_t from, int32_t to, bool normals) {
    if (!meshes || m < 0 || m >= meshCount) return;
    cMesh& mesh = meshes[m];
    if (!mesh.positionOf || !mesh.positions) return;
    if (!mesh.copyStart) BuildCopyIndex(*this, m);
    const int32_t own = mesh.OwnPositions();
    if (from < 0) from = 0;
    if (to > own) to = own;
    for (int32_t i = from; i < to; ++i)
        for (int32_t k = mesh.copyStart[i]; k < mesh.copyStart[i + 1]; ++k) {
            cMesh& other = meshes[mesh.copies[2 * k]];
            const int32_t v = mesh.copies[2 * k + 1];
            other.positions[v] = mesh.positions[i];
            if (normals && other.normals && mesh.normals) other.normals[v] = mesh.normals[i];
        }
}

/* Not called by the engine itself. */

Vec3 cObject::Centre() const { return BoxCentre(localBox); }

void FaceNormal(Vec3* a, Vec3* b, Vec3* c, Vec3* out) {
    Vec3 n = Normalized(Cross(*b - *a, *c - *a));
    *out = n;
    *a = n;
    *b = n;
    *c = n;
}
