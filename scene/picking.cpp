// Picking, point visibility and collision tests.
//
// The "selection" query asks which object lies under the view centre. Its
// request reaches the render thread in a command drain, after the last frame's
// swap, when the back buffer's depth is undefined. Reading depth back waits for
// the frame's drawing, so it is done only while a request waits: the drain asks
// for it and the command waits (AnswerSelection); the next drawn frame keeps,
// just before its swap, the depth at the view centre with its camera matrix,
// projection and viewport (KeepPickState); the drain after that answers: PickObject
// un-projects that point and takes the first active, visible object whose world
// box (grown by 1) holds it. A stopped engine draws no frame to wait for: every
// drawn frame copies its matrices (KeepFrameView), and the request reads the
// depth that the last drawn frame left in the buffer, while nothing has drawn
// over it since. PointVisible compares a projected point with the depth buffer
// of the frame being drawn.
// The colour pick draws objects flat in their id colours and reads one pixel.
// The segment and box tests below are pure functions; the path and slide
// queries run them over the world boxes that culling left visible.
#include "scene/picking.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/host.h"
#include "scene/object.h"

namespace {

// Plane of three points: normal (p2 - p0) x (p1 - p0), normalised unless zero.
void PlaneOf(const Vec3& p0, const Vec3& p1, const Vec3& p2, Vec3* n, float* d) {
    const Vec3 v = Normalized(Cross(p2 - p0, p1 - p0));
    *n = v;
    *d = -Dot(v, p0);
}

// The six faces of a box, as corner indices (0..3 at max z, 4..7 at min z).
const int kBoxFaces[6][4] = {
    {0, 1, 2, 3},  // max z
    {4, 5, 1, 0},  // max y
    {1, 5, 6, 2},  // max x
    {5, 4, 7, 6},  // min z
    {3, 2, 6, 7},  // min y
    {4, 0, 3, 7},  // min x
};

inline bool InsideGrown(float v, float lo, float hi) { return lo - 1 < v && v < hi + 1; }

}  // namespace

// ---- geometric tests ---------------------------------------------------------

BoxExtent ExtentOfCorners(const Vec3 corners[8]) {
    BoxExtent e = {{65535.0f, 65535.0f, 65535.0f}, {-65535.0f, -65535.0f, -65535.0f}};
    for (int k = 0; k < 8; k++) {
        const float c[3] = {corners[k].x, corners[k].y, corners[k].z};
        for (int a = 0; a < 3; a++) {
            if (c[a] < e.min[a]) e.min[a] = c[a];
            if (c[a] > e.max[a]) e.max[a] = c[a];
        }
    }
    return e;
}

int SegmentCrossesPlane(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& s0, const Vec3& s1,
                        Vec3* normal, float* constant) {
    PlaneOf(p0, p1, p2, normal, constant);
    const float base = Dot(*normal, p0);
    return (Dot(*normal, s0) - base) * (Dot(*normal, s1) - base) < 0 ? 1 : 0;
}

void IntersectLinePlane(Vec3* out, const Vec3& s0, const Vec3& s1, const Vec3& normal, float constant) {
    const Vec3 u = Normalized(s1 - s0);
    const float nu = Dot(normal, u);
    if (nu == 0) {
        *out = s0;
        return;
    }
    const float t = -(Dot(normal, s0) + constant) / nu;
    *out = s0 + u * t;
}

int PointInPolygon(const Vec3* corners, int count, const Vec3& x) {
    if (!corners || count <= 0) return 0;
    float sum = 0;
    for (int i = 0; i < count; i++) {
        const Vec3 a = corners[i] - x;
        const Vec3 b = corners[(i + 1) % count] - x;
        const float la = Length(a), lb = Length(b);
        if (la == 0 || lb == 0) return 1;  // x is a corner
        float c = Dot(a, b) / (lb * la);
        c = c > 1 ? 1 : (c < -1 ? -1 : c);  // rounding must not leave acos' domain
        sum += std::acos(c);
    }
    return double(sum) >= 6.282556988649282 ? 1 : 0;
}

int SegmentHitsPolygon(const Vec3* corners, const Vec3& s0, const Vec3& s1, int count) {
    if (!corners || count < 3) return 0;
    Vec3 n;
    float d;
    if (!SegmentCrossesPlane(corners[0], corners[1], corners[2], s0, s1, &n, &d)) return 0;
    Vec3 p;
    IntersectLinePlane(&p, s0, s1, n, d);
    return PointInPolygon(corners, count, p);
}

int SegmentMissesBox(const Vec3 corners[8], const Vec3& s0, const Vec3& s1) {
    for (const auto& f : kBoxFaces) {
        const Vec3 face[4] = {corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]]};
        if (SegmentHitsPolygon(face, s0, s1, 4)) return 0;
    }
    return 1;
}

// ---- engine queries ------------------------------------------------------------

void cEngine::KeepFrameView() {
    for (int i = 0; i < 16; i++) frameModelview[i] = cameraMatrix[i];
    glGetDoublev(GL_PROJECTION_MATRIX, frameProjection);
    std::memcpy(frameViewport, viewport, sizeof frameViewport);
    frameDrawn = 1;
    pickOfLastFrame = 0;
}

void cEngine::KeepPickState() {
    std::memcpy(pickModelview, frameModelview, sizeof pickModelview);
    std::memcpy(pickProjection, frameProjection, sizeof pickProjection);
    std::memcpy(pickViewport, frameViewport, sizeof pickViewport);
    // The read-back waits for the frame's drawing: only worth it when there is
    // an object to pick. Without one nothing wrote depth (flares, particles and
    // overlays do not), so the centre holds the cleared 1.
    float depth = 1.0f;
    if (objectCount > 0) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(viewWidth / 2, viewHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }
    pickDepth = depth;
    pickKept = 1;
    pickFresh = 1;
    pickRequested = 0;
    pickOfLastFrame = 1;
}

void cEngine::RequestPick() {
    pickRequested = 1;
    pickFresh = 0;
}

int cEngine::AnswerSelection() {
    const bool stopped = !running || !context;
    // No frame is drawn to wait for: the last drawn frame answers, read once.
    if (stopped && !pickFresh && frameDrawn && frameDepthShown && !pickOfLastFrame && context &&
        context->MakeCurrent())
        KeepPickState();
    if (pickFresh || stopped) {
        pickRequested = pickFresh = 0;
        return PickObject();
    }
    RequestPick();
    commandWaits = 1;
    return -1;
}

int cEngine::PickObject() {
    if (!pickKept) return -1;  // no frame drawn yet
    double p[3];
    if (!gluUnProject(viewWidth * 0.5, viewHeight * 0.5, double(pickDepth), pickModelview, pickProjection,
                      pickViewport, &p[0], &p[1], &p[2]))
        return -1;
    for (int i = 0; i < objectCount; i++) {
        const cObject* o = objects[i];
        if (!o || !o->active || !o->visible) continue;
        const BoxExtent e = ExtentOfCorners(o->worldBox);
        bool inside = true;
        for (int a = 0; a < 3 && inside; a++) inside = e.min[a] - 1 <= p[a] && p[a] <= e.max[a] + 1;
        if (inside) return i;
    }
    return -1;
}

int cEngine::PointVisible(const Vec3& point) {
    double mv[16], proj[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    // Behind the eye (or on its plane) the projection folds over: hidden.
    const double ex = mv[0] * point.x + mv[4] * point.y + mv[8] * point.z + mv[12];
    const double ey = mv[1] * point.x + mv[5] * point.y + mv[9] * point.z + mv[13];
    const double ez = mv[2] * point.x + mv[6] * point.y + mv[10] * point.z + mv[14];
    const double ew = mv[3] * point.x + mv[7] * point.y + mv[11] * point.z + mv[15];
    const double w = proj[3] * ex + proj[7] * ey + proj[11] * ez + proj[15] * ew;
    if (!(w > 0)) return 0;
    double wx, wy, wz;
    if (!gluProject(point.x, point.y, point.z, mv, proj, viewport, &wx, &wy, &wz)) return 0;
    // Only pixels of the viewport have a depth to compare with.
    if (!(wx >= viewport[0] && wx < double(viewport[0]) + viewport[2] && wy >= viewport[1] &&
          wy < double(viewport[1]) + viewport[3]))
        return 0;
    float depth = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(int(wx), int(wy), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return double(depth) >= wz ? 1 : 0;
}

int cObject::DrawIdColor() {
    if (!active || idColor[0] == 0) return 0;
    PushTransform();
    if (frontFace == 2) {
        glDisable(GL_CULL_FACE);
    } else {
        glFrontFace(GLenum(frontFace));
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    // Flat id colour: no lighting, texture or normals may change it.
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(idColor[0], idColor[1], idColor[2], idColor[3]);
    for (int m = 0; m < meshCount; m++) {
        const cMesh& mesh = meshes[m];
        if (!mesh.positions) continue;
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
        for (int g = 0; g < mesh.groupCount; g++) {
            const cFaceGroup& group = mesh.groups[g];
            if (!group.visibleIndices || group.visibleCount <= 0) continue;
            if (group.twoSided) glDisable(GL_CULL_FACE);  // both sides drawn, both found
            DrawTriangles(mesh, group.visibleCount, group.visibleIndices);
            if (group.twoSided && frontFace != 2) glEnable(GL_CULL_FACE);
            engine->polygonCount += group.visibleCount;
        }
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    PopTransform();
    return 1;
}

int cEngine::PickByColor(int x, int y) {
    selection = -1;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLboolean fog = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(cameraRotation.x, 1, 0, 0);
    glRotatef(cameraRotation.y, 0, 1, 0);
    glRotatef(cameraRotation.z, 0, 0, 1);
    glTranslatef(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    for (int i = 0; i < objectCount - overlayCount; i++) {
        if (cObject* o = objects[i]) {
            glPushMatrix();
            o->DrawIdColor();
            glPopMatrix();
        }
    }
    if (overlayCount != 0) RenderOverlay(1);

    uint8_t pixel[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glFlush();
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (int i = 0; i < kMaxSlots; i++) {
        const cObject* o = objects[i];
        if (o && pixel[0] != 0 && pixel[0] == o->idColor[0]) selection = i;
    }
    if (fog) glEnable(GL_FOG);
    return selection;
}

int cEngine::SlideCollision(int skip, Vec3* position, const Vec3& next) {
    for (int i = 0; i < objectCount; i++) {
        const cObject* o = objects[i];
        if (i == skip || !o || !o->active || !o->visible) continue;
        for (int m = 0; m < o->meshCount; m++) {
            const cMesh& mesh = o->meshes[m];
            if (!mesh.visible) continue;
            const BoxExtent e = ExtentOfCorners(mesh.worldBox);
            const float p[3] = {-position->x, -position->y, -position->z};
            const float q[3] = {-next.x, -next.y, -next.z};
            bool held = true;
            for (int a = 0; a < 3 && held; a++) held = InsideGrown(p[a], e.min[a], e.max[a]);
            if (!held) continue;
            if (InsideGrown(q[1], e.min[1], e.max[1]) && InsideGrown(q[2], e.min[2], e.max[2]))
                position->x = next.x;
            if (!InsideGrown(q[0], e.min[0], e.max[0])) return 1;
            if (InsideGrown(q[2], e.min[2], e.max[2])) position->y = next.y;
            if (!InsideGrown(q[1], e.min[1], e.max[1])) return 1;
            position->z = next.z;
            return 1;
        }
    }
    return 0;
}

namespace {

// 0 when the segment from the eye to the point passes through a box of the
// visible objects (skipping one object's own box and one mesh index).
int PathClearOf(const cEngine& e, int skipObject, int skipMesh, bool objectBoxes, const Vec3& point) {
    const Vec3 eye = {-e.cameraPosition.x, -e.cameraPosition.y, -e.cameraPosition.z};
    for (int i = 0; i < e.objectCount; i++) {
        const cObject* o = e.objects[i];
        if (!o || !o->visible) continue;
        if (objectBoxes && i != skipObject && !SegmentMissesBox(o->worldBox, eye, point)) return 0;
        for (int m = 0; m < o->meshCount; m++) {
            const cMesh& mesh = o->meshes[m];
            if (!mesh.visible || m == skipMesh) continue;
            if (!SegmentMissesBox(mesh.worldBox, eye, point)) return 0;
        }
    }
    return 1;
}

}  // namespace

int cEngine::PathClear(int skipObject, int skipMesh, const Vec3& point) {
    return PathClearOf(*this, skipObject, skipMesh, true, point);
}

int cEngine::PathClearOfMeshes(const Vec3& point) { return PathClearOf(*this, -1, -1, false, point); }
