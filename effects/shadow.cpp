/*
 * Builds and draws stencil shadow volumes. FindNeighbours finds the triangle across each edge by
 * hashing the edge's exact end positions. MarkFacing then flags the triangles that face a light,
 * and AppendSilhouette pushes each edge between a facing triangle and a non-facing or missing
 * neighbour away from the light as a quad. cShadow keeps the neighbours on each face group and
 * compiles all lights' quads into one display list. DrawVolume writes counts into the stencil
 * buffer, and Darken blends its colour only where those counts are not 0.
 */
#include "effects/shadow.h"

#include <epoxy/gl.h>

#include <cstring>

#include "effects/screen_pass.h"
#include "engine/engine.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// The coordinates are compared exactly: -0 equals +0, and a NaN coordinate never matches.
bool SamePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// An edge's end points in a fixed order, -0 read as +0, so that equal
// unordered pairs give equal keys.
struct EdgeKey {
    Vec3 lo, hi;
};

// The order is x first, then y, then z. It is used only to put an edge's two end points in a fixed
// order.
bool Less(const Vec3& a, const Vec3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// Any NaN coordinate makes this answer false and leaves key untouched, so the caller skips that
// edge. Example: the edges (0,1,0)-(-0,0,0) and (0,0,0)-(0,1,0) both give lo (0,0,0) and hi
// (0,1,0), with identical bits.
bool MakeKey(Vec3 a, Vec3 b, EdgeKey* key) {
    for (float* f : {&a.x, &a.y, &a.z, &b.x, &b.y, &b.z}) {
        if (*f != *f) return false;  // NaN equals nothing
        *f += 0.0f;                  // -0 -> +0
    }
    if (Less(b, a)) std::swap(a, b);
    *key = {a, b};
    return true;
}

// This is a 64-bit FNV-1a over the six coordinates' bit patterns. The final shift folds high bits
// into the low ones, which are the only bits EdgeTable's mask keeps.
uint64_t Hash(const EdgeKey& k) {
    uint32_t bits[6];
    std::memcpy(bits, &k, sizeof bits);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Per distinct edge: the highest and the second-highest triangle using it.
struct EdgeSlot {
    EdgeKey key;
    int32_t first = -1;   // highest triangle, -1: slot unused
    int32_t second = -1;  // highest triangle below first, -1 none
};

// The table uses open addressing with linear probing and is sized once for a known number of
// edges. Entries are never removed.
class EdgeTable {
public:
    // n is a power of two, at least 16 and at least twice the edges, so the table stays at most
    // half full and probing always reaches a free slot. Example: 10 triangles give 30 edges, and n
    // goes 16, 32, 64.
    explicit EdgeTable(size_t edges) {
        size_t n = 16;
        while (n < 2 * edges) n *= 2;
        slots.resize(n);
        mask = n - 1;
    }
    // A free slot receives the key but stays unused (first -1) until the caller sets first.
    // FindNeighbours does this at once, because its t is never -1.
    EdgeSlot& Find(const EdgeKey& k) {
        for (size_t i = Hash(k) & mask;; i = (i + 1) & mask) {
            EdgeSlot& s = slots[i];
            if (s.first < 0) {
                s.key = k;
                return s;
            }
            if (SamePoint(s.key.lo, k.lo) && SamePoint(s.key.hi, k.hi)) return s;
        }
    }

private:
    std::vector<EdgeSlot> slots;
    size_t mask;
};

}  // namespace

// The last write wins. A triangle's matches as l come from lower k first, and its matches as k
// come from higher l later, so each edge ends with the highest other triangle.
void FindNeighboursPairwise(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                            EdgeAdjacency* adjacency) {
    for (int32_t k = 0; k < faceCount; k++) {
        const uint16_t* tk = indices + 3 * k;
        for (int32_t l = k + 1; l < faceCount; l++) {
            const uint16_t* tl = indices + 3 * l;
            for (int m = 0; m < 3; m++) {
                const Vec3& a = positions[tk[m]];
                const Vec3& b = positions[tk[(m + 1) % 3]];
                for (int n = 0; n < 3; n++) {
                    const Vec3& c = positions[tl[n]];
                    const Vec3& d = positions[tl[(n + 1) % 3]];
                    if ((SamePoint(a, c) && SamePoint(b, d)) || (SamePoint(a, d) && SamePoint(b, c))) {
                        adjacency[k].neighbour[m] = l;
                        adjacency[l].neighbour[n] = k;
                    }
                }
            }
        }
    }
}

// The first pass records, for each distinct edge, its two highest triangles and each triangle
// edge's slot. The second pass picks the other triangle. The slot pointers stay valid because the
// table never grows after construction.
void FindNeighbours(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                    EdgeAdjacency* adjacency) {
    if (faceCount <= 0) return;
    EdgeTable table(3 * size_t(faceCount));
    std::vector<EdgeSlot*> slotOf(3 * size_t(faceCount), nullptr);
    for (int32_t t = 0; t < faceCount; t++) {
        const uint16_t* tri = indices + 3 * t;
        for (int e = 0; e < 3; e++) {
            EdgeKey key;
            if (!MakeKey(positions[tri[e]], positions[tri[(e + 1) % 3]], &key)) continue;
            EdgeSlot& s = table.Find(key);
            // A triangle that repeats an edge (repeated positions) enters it once. Otherwise the
            // previous highest triangle drops to second.
            if (s.first != t) {  // triangles arrive in ascending order
                s.second = s.first;
                s.first = t;
            }
            slotOf[3 * size_t(t) + e] = &s;
        }
    }
    for (int32_t t = 0; t < faceCount; t++) {
        for (int e = 0; e < 3; e++) {
            const EdgeSlot* s = slotOf[3 * size_t(t) + e];
            if (!s) continue;
            // For the highest user, the other triangle is second, which may be -1; every lower
            // user gets the highest. Example: if triangles 2, 5 and 7 share an edge, 7 gets 5,
            // while 2 and 5 both get 7.
            const int32_t other = s->first != t ? s->first : s->second;
            if (other >= 0) adjacency[t].neighbour[e] = other;
        }
    }
}

void MarkFacing(const Vec3* faceNormals, int32_t faceCount, const Vec3& light, EdgeAdjacency* adjacency) {
    for (int32_t t = 0; t < faceCount; t++) {
        const Vec3& n = faceNormals[t];
        // Only the sign matters, so the face normals need not be unit length.
        adjacency[t].facing = Dot(n, light) > 0 ? 1 : 0;
    }
}

int AppendSilhouette(const Vec3* positions, const uint16_t* indices, int32_t faceCount,
                     const EdgeAdjacency* adjacency, const Vec3& light, float extrusion,
                     std::vector<Vec3>* quads) {
    int added = 0;
    // A vertex moves along the ray from the light through it. Example: with the light at the
    // origin, p (1,0,0) and extrusion 100 give (101,0,0).
    auto pushed = [&](const Vec3& v) {
        return Vec3{v.x + (v.x - light.x) * extrusion, v.y + (v.y - light.y) * extrusion,
                    v.z + (v.z - light.z) * extrusion};
    };
    for (int32_t k = 0; k < faceCount; k++) {
        if (!adjacency[k].facing) continue;
        const uint16_t* tri = indices + 3 * k;
        for (int e = 0; e < 3; e++) {
            const int32_t n = adjacency[k].neighbour[e];
            // An index outside 0..faceCount-1 counts as no neighbour, so the open borders of
            // facing triangles also become silhouette edges.
            if (n >= 0 && n < faceCount && adjacency[n].facing) continue;
            const Vec3& p = positions[tri[e]];
            const Vec3& q = positions[tri[(e + 1) % 3]];
            quads->insert(quads->end(), {p, pushed(p), pushed(q), q});
            added++;
        }
    }
    return added;
}

cShadow::cShadow(cEngine* engine, int caster, int16_t geometry, int flag, int singlePass, int extrusion)
    : engine(engine),
      singlePass(uint8_t(singlePass)),
      geometry(geometry < 0 ? caster : geometry),
      caster(caster),
      extrusion(extrusion) {
    (void)flag;
    // active is still 0 here, so the BuildVolume at the end of BuildAdjacency returns at once; the
    // first volume comes from DrawVolume.
    BuildAdjacency();
}

cShadow::~cShadow() {
    if (displayList != 0) glDeleteLists(displayList, 1);
}

int cShadow::SetActive(int flag) {
    (void)flag;
    cEngine* e = engine;
    // When any condition fails, this answers 0 and leaves active unchanged. flag is never read.
    if (!e->stencilEffects || geometry < 0 || geometry >= e->objectCount || e->lightCount == 0) return 0;
    if (!e->objects[geometry]) return 0;
    active = 1;
    return 1;
}

int cShadow::SetColor(float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
    return 1;
}

int cShadow::SetNoLight(int flag) {
    allLights = flag != 0;
    return 1;
}

int cShadow::SetVolume(int flag) {
    singlePass = flag != 0;
    return 1;
}

// Triangles of different groups or meshes are never paired, so an edge between groups counts as a
// silhouette edge wherever its triangle faces the light.
void cShadow::BuildAdjacency() {
    cObject* o = engine->objects[geometry];
    if (!o) return;
    for (int m = 0; m < o->meshCount; m++) {
        cMesh& mesh = o->meshes[m];
        if (!mesh.positions) continue;
        for (int g = 0; g < mesh.groupCount; g++) {
            cFaceGroup& group = mesh.groups[g];
            if (!group.indices || group.faceCount <= 0) continue;
            if (!group.adjacency) {
                group.adjacency = new EdgeAdjacency[group.faceCount];
                // Every byte is set to 0xFF, so each neighbour starts at -1. Later calls reuse
                // these records, and FindNeighbours overwrites only the edges it pairs.
                std::memset(group.adjacency, 0xFF, sizeof(EdgeAdjacency) * size_t(group.faceCount));
            }
            FindNeighbours(mesh.positions, group.indices, group.faceCount, group.adjacency);
        }
    }
    BuildVolume();
}

void cShadow::BuildVolume() {
    if (!active) return;
    cEngine* e = engine;
    cObject* shape = e->objects[geometry];
    cObject* placed = e->objects[caster];
    if (!shape || !placed) return;

    if (displayList != 0) glDeleteLists(displayList, 1);
    displayList = glGenLists(1);
    // One GL_QUADS block spans every light, mesh and group, so the list holds all the volumes
    // together.
    glNewList(displayList, GL_COMPILE);
    glBegin(GL_QUADS);
    std::vector<Vec3> quads;
    for (int i = 0; i < e->lightCount; i++) {
        const cLight* l = e->lights[i];
        if (!l || (!l->enabled && !allLights) || shape->meshCount <= 0) continue;
        // The light is taken into the caster's object space because the list is drawn under the
        // caster's transform.
        const Vec3 light = placed->ToObjectSpace(l->position);
        for (int k = 0; k < shape->meshCount; k++) {
            const cMesh& mesh = shape->meshes[k];
            if (!mesh.positions) continue;
            for (int g = 0; g < mesh.groupCount; g++) {
                cFaceGroup& group = mesh.groups[g];
                if (group.faceCount <= 0 || !group.adjacency || !group.indices || !group.faceNormals)
                    continue;
                // facing is stored in the group's records, so after the loop it holds the last
                // light's result.
                MarkFacing(group.faceNormals, group.faceCount, light, group.adjacency);
                quads.clear();
                const int n = AppendSilhouette(mesh.positions, group.indices, group.faceCount,
                                               group.adjacency, light, float(extrusion), &quads);
                for (const Vec3& v : quads) glVertex3f(v.x, v.y, v.z);
                // Each quad counts as two triangles in the polygon statistics.
                e->polygonCount += 2 * n;
            }
        }
    }
    glEnd();
    glEndList();
}

void cShadow::DrawVolume() {
    cEngine* e = engine;
    if (!active || !e->stencilEffects) return;
    cObject* placed = e->objects[caster];
    if (!placed || !e->objects[geometry]) return;
    // Also built when none exists yet: a shadow switched on while nothing moves.
    if (placed->dirty || displayList == 0) BuildVolume();

    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    // The caster's transform places the object-space quads of the list.
    placed->PushTransform();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    // Colour writes are off, so only the stencil changes. In the first pass, counter-clockwise
    // faces that pass the depth test add 1.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glCallList(displayList);
    // Setting the front face to clockwise, with back culling kept, draws the faces the first pass
    // culled. Where they pass the depth test, they subtract 1.
    if (!singlePass) {
        glFrontFace(GL_CW);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        glCallList(displayList);
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    placed->PopTransform();
    glPopAttrib();
}

void cShadow::Darken() {
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT, GL_FILL);
    glEnable(GL_STENCIL_TEST);
    // The quad draws only where the stencil count is not 0, and the count itself is left as it is.
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4fv(color);
    // DrawScreenQuad's corners run clockwise on screen, so with clockwise front faces and back
    // culling the quad is not culled.
    glFrontFace(GL_CW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    {
        cScreenMatrices screen;
        DrawScreenQuad();
    }

    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_STENCIL_TEST);
    glPopAttrib();
}
