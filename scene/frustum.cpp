// View frustum and culling.
//
// The six planes come from the product of the current projection and
// modelview matrices, so with an object's transform pushed they are in that
// object's model space and no vertex is transformed. Culling goes object box,
// mesh box, then triangle by triangle: a triangle is dropped when one plane
// has all three corners outside it, or when its stored face normal turns away
// from the eye. The eye is taken from the modelview in force (with the
// draw-time scale), so camera-relative and eye-space objects and passes with
// a view of their own face the right way. Survivors go to each group's
// preallocated visible list in index order; only dirty objects are re-culled.
#include <epoxy/gl.h>

#include <cmath>

#include "engine/engine.h"
#include "scene/object.h"

namespace {

// The eye for the facing test, in model space: a point (w 1) for a
// perspective view, the direction towards the viewer (w 0) for a parallel one.
struct Eye {
    Vec3 p;
    bool point;
};

inline float PlaneDistance(const float* plane, const Vec3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// Inverse of the upper 3x3 of a column-major 4x4 matrix applied to v;
// answers false for a singular matrix.
bool SolveLinear(const float* m, const Vec3& v, Vec3* out) {
    // Columns of A: (m0 m1 m2), (m4 m5 m6), (m8 m9 m10).
    const float a = m[0], b = m[4], c = m[8];
    const float d = m[1], e = m[5], f = m[9];
    const float g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    if (!(std::fabs(det) > 1e-30f)) return false;
    const float inv = 1.0f / det;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    out->x = (A * v.x + D * v.y + G * v.z) * inv;
    out->y = (B * v.x + E * v.y + H * v.z) * inv;
    out->z = (C * v.x + F * v.y + I * v.z) * inv;
    return true;
}

Eye EyeInModelSpace(const cObject& object) {
    float mv[16], proj[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    Eye eye = {{0, 0, 0}, true};
    // A parallel projection has no eye point: every ray runs along -z in eye space.
    const bool parallel = proj[11] == 0.0f && proj[15] != 0.0f;
    Vec3 v = parallel ? Vec3{0, 0, 1} : Vec3{-mv[12], -mv[13], -mv[14]};
    if (!SolveLinear(mv, v, &eye.p)) {
        // Degenerate view (a zero scale): keep everything facing.
        eye.p = v;
    }
    eye.point = !parallel;
    // The draw-time scale follows the culling; facing is tested in the drawn frame.
    if (object.useScale) {
        if (object.scale.x != 0.0f) eye.p.x /= object.scale.x;
        if (object.scale.y != 0.0f) eye.p.y /= object.scale.y;
        if (object.scale.z != 0.0f) eye.p.z /= object.scale.z;
    }
    return eye;
}

}  // namespace

void cEngine::ExtractFrustum() {
    float m[16], p[16], f[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    // f = p * m, column-major.
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            f[c * 4 + r] = p[r] * m[c * 4] + p[4 + r] * m[c * 4 + 1] + p[8 + r] * m[c * 4 + 2] +
                           p[12 + r] * m[c * 4 + 3];
    auto row = [&](int i, int k) { return f[4 * k + i]; };
    // right, left, bottom, top, far, near: r3 -+ r0, r3 +- r1, r3 -+ r2.
    static const int kRow[6] = {0, 0, 1, 1, 2, 2};
    static const float kSign[6] = {-1, 1, 1, -1, -1, 1};
    for (int n = 0; n < 6; n++) {
        for (int k = 0; k < 4; k++) frustum[n][k] = row(3, k) + kSign[n] * row(kRow[n], k);
        const float len = std::sqrt(frustum[n][0] * frustum[n][0] + frustum[n][1] * frustum[n][1] +
                                    frustum[n][2] * frustum[n][2]);
        for (int k = 0; k < 4; k++) frustum[n][k] /= len;
    }
}

int cEngine::PointInFrustum(const Vec3& p) const {
    for (int n = 0; n < 6; n++)
        if (!(PlaneDistance(frustum[n], p) > 0)) return 0;
    return 1;
}

int cObject::BoxVisible(const Vec3 corners[8]) const {
    for (int n = 0; n < 6; n++) {
        const float* plane = engine->frustum[n];
        int inside = 0;
        for (int k = 0; k < 8 && !inside; k++) inside = PlaneDistance(plane, corners[k]) > 0;
        if (!inside) return 0;
    }
    return 1;
}

void cObject::Cull() {
    if (!test) {
        visible = 1;
        for (int m = 0; m < meshCount; m++) {
            cMesh& mesh = meshes[m];
            mesh.visible = 1;
            for (int g = 0; g < mesh.groupCount; g++) {
                cFaceGroup& group = mesh.groups[g];
                if (!group.indices || group.faceCount <= 0) {
                    group.visibleCount = 0;
                    continue;
                }
                if (!group.visibleIndices) group.visibleIndices = new uint16_t[3 * (size_t)group.faceCount];
                for (int k = 0; k < 3 * group.faceCount; k++) group.visibleIndices[k] = group.indices[k];
                group.visibleCount = group.faceCount;
            }
        }
        return;
    }

    const Eye eye = EyeInModelSpace(*this);
    engine->ExtractFrustum();
    visible = BoxVisible(localBox);
    if (!visible) return;
    const float(*planes)[4] = engine->frustum;

    for (int m = 0; m < meshCount; m++) {
        cMesh& mesh = meshes[m];
        mesh.visible = BoxVisible(mesh.localBox);
        if (!mesh.visible) continue;
        const Vec3* pos = mesh.positions;
        for (int g = 0; g < mesh.groupCount; g++) {
            cFaceGroup& group = mesh.groups[g];
            group.visibleCount = 0;
            if (!pos || !group.indices || !group.faceNormals || group.faceCount <= 0) continue;
            if (!group.visibleIndices) group.visibleIndices = new uint16_t[3 * (size_t)group.faceCount];
            const uint16_t* idx = group.indices;
            uint16_t* out = group.visibleIndices;
            int kept = 0;
            for (int t = 0; t < group.faceCount; t++, idx += 3) {
                const Vec3& a = pos[idx[0]];
                const Vec3& b = pos[idx[1]];
                const Vec3& c = pos[idx[2]];
                bool outside = false;
                for (int n = 0; n < 6 && !outside; n++)
                    outside = !(PlaneDistance(planes[n], a) > 0) && !(PlaneDistance(planes[n], b) > 0) &&
                              !(PlaneDistance(planes[n], c) > 0);
                if (outside) continue;
                const Vec3& fn = group.faceNormals[t];
                const float facing =
                    eye.point ? (eye.p.x - a.x) * fn.x + (eye.p.y - a.y) * fn.y + (eye.p.z - a.z) * fn.z
                              : eye.p.x * fn.x + eye.p.y * fn.y + eye.p.z * fn.z;
                if (!(facing > 0) && !group.twoSided) continue;
                out[3 * kept] = idx[0];
                out[3 * kept + 1] = idx[1];
                out[3 * kept + 2] = idx[2];
                kept++;
            }
            group.visibleCount = kept;
        }
    }
}

/* Not called by the engine itself. */

int cEngine::TriangleInFrustum(const Vec3& a, const Vec3& b, const Vec3& c) const {
    for (int n = 0; n < 6; n++)
        if (!(PlaneDistance(frustum[n], a) > 0) && !(PlaneDistance(frustum[n], b) > 0) &&
            !(PlaneDistance(frustum[n], c) > 0))
            return 0;
    return 1;
}
