// Object settings: what scripts, deformers, key-frame paths and the mouse
// change on a cObject.
//
// Positions and rotations store their z negated (the script's (x, y, z)
// becomes (x, y, -z)). Placement changes rebuild the matrix and world boxes
// and mark the object dirty; flag and colour setters do not. A texture slot
// is taken only when it lies in 0..254 and the table's slot is in use.
// Mesh and group indices from a script are checked against the object
// before anything is written.
// Every operation answers 1 for done and 0 for refused.
#include <epoxy/gl.h>

#include "engine/engine.h"
#include "scene/object.h"

namespace {

// Every slot a group holds is drawn as a 2D texture; a cube map is refused.
bool ValidTexture(const cEngine* engine, int slot) { return engine && engine->Holds2DTexture(slot); }

template <class F>
void ForEachGroup(cObject* o, F f) {
    for (int m = 0; m < o->meshCount; m++) {
        cMesh& mesh = o->meshes[m];
        for (int g = 0; g < mesh.groupCount; g++) f(mesh, mesh.groups[g]);
    }
}

cFaceGroup* GroupAt(cObject* o, int mesh, int group) {
    if (mesh < 0 || mesh >= o->meshCount) return nullptr;
    cMesh& m = o->meshes[mesh];
    if (group < 0 || group >= m.groupCount || !m.groups) return nullptr;
    return &m.groups[group];
}

// Writes r, g, b of one colour (ambient, diffuse or specular) of every group.
void SetGroupsRgb(cObject* o, float (cFaceGroup::*colour)[4], float r, float g, float b) {
    ForEachGroup(o, [&](cMesh&, cFaceGroup& gr) {
        float* c = gr.*colour;
        c[0] = r;
        c[1] = g;
        c[2] = b;
    });
}

// Every position of every mesh through edit(position); then boxes, matrix and
// normals follow and the object is dirty.
template <class F>
int EditPositions(cObject* o, F edit) {
    for (int m = 0; m < o->meshCount; m++) {
        cMesh& mesh = o->meshes[m];
        if (!mesh.positions) continue;
        for (int v = 0; v < mesh.vertexCount; v++) edit(mesh.positions[v]);
    }
    o->ComputeBounds();
    o->UpdateMatrix();
    o->ComputeNormals();
    o->MaterialsChanged();
    o->dirty = 1;
    return 1;
}

// Marks a group (and the object) transparent for an alpha below 1.
void MarkAlpha(cObject* o, cFaceGroup& group, float a) {
    if (a < 1.0f) {
        group.transparent = 1;
        o->hasTransparent = 1;
    }
}

}  // namespace

void cObject::MaterialsChanged() {
    ForEachGroup(this, [](cMesh&, cFaceGroup& g) { g.drawPath = 0; });
}

int cObject::SetDiffuse(float r, float g, float b) {
    SetGroupsRgb(this, &cFaceGroup::diffuse, r, g, b);
    return 1;
}

int cObject::SetAmbient(float r, float g, float b) {
    SetGroupsRgb(this, &cFaceGroup::ambient, r, g, b);
    return 1;
}

int cObject::SetSpecular(float r, float g, float b) {
    SetGroupsRgb(this, &cFaceGroup::specular, r, g, b);
    return 1;
}

// Diffuse alpha of every group; below 1 marks them transparent.
int cObject::SetAlpha(float a) {
    ForEachGroup(this, [&](cMesh&, cFaceGroup& gr) {
        gr.diffuse[3] = a;
        MarkAlpha(this, gr, a);
    });
    if (a < 1.0f) hasTransparent = 1;
    return 1;
}

int cObject::SetTransparent(int flag) {
    hasTransparent = flag ? 1 : 0;
    return 1;
}

int cObject::SetLighted(int flag) {
    unlit = flag ? 0 : 1;
    return 1;
}

int cObject::SetSmooth(int flag) {
    smooth = flag ? 1 : 0;
    return 1;
}

int cObject::SetFog(int flag) {
    fog = flag ? 1 : 0;
    return 1;
}

int cObject::SetDrawMode(int flag) {
    primitive = (flag ? 1 : 0) * 3 + 1;
    return 1;
}

int cObject::SetLightmapMode(int flag) {
    lmMode = flag ? 1 : 0;
    return 1;
}

int cObject::SetEnvMode(int flag) {
    envMode = flag ? 1 : 0;
    return 1;
}

int cObject::SetBumpLevel(float level) {
    bumpLevel = level;
    return 1;
}

// Base texture of every group of every mesh with texture coordinates.
int cObject::SetTexture(int slot) { return SetTextureSlot(slot, 0); }

// One texture kind of every group of every mesh with texture coordinates:
// 1 environment map, 2 lightmap, 3 emboss map (its inverse stays), 4 normal
// map, anything else the base texture.
int cObject::SetTextureSlot(int slot, int kind) {
    if (!ValidTexture(engine, slot)) return 0;
    const int16_t s = int16_t(slot);
    for (int m = 0; m < meshCount; m++) {
        cMesh& mesh = meshes[m];
        if (mesh.texCoordCount == 0) continue;
        for (int g = 0; g < mesh.groupCount; g++) {
            cFaceGroup& gr = mesh.groups[g];
            switch (kind) {
                case 1: gr.envMap = s; break;
                case 2: gr.lightmap = s; break;
                case 3: gr.bumpTexture = s; break;
                case 4: gr.normalMap = s; break;
                default: gr.baseTexture = s; break;
            }
            gr.drawPath = 0;
        }
    }
    return 1;
}

int cObject::SetGroupTexture(int mesh, int group, int slot) {
    cFaceGroup* gr = GroupAt(this, mesh, group);
    if (!gr || !ValidTexture(engine, slot)) return 0;
    gr->baseTexture = int16_t(slot);
    gr->drawPath = 0;
    return 1;
}

// Writes each component that is not exactly -1; the alpha marks transparency.
int cObject::SetGroupColor(int mesh, int group, float r, float g, float b, float a) {
    cFaceGroup* gr = GroupAt(this, mesh, group);
    if (!gr) return 0;
    if (r != -1.0f) gr->diffuse[0] = r;
    if (g != -1.0f) gr->diffuse[1] = g;
    if (b != -1.0f) gr->diffuse[2] = b;
    if (a != -1.0f) {
        MarkAlpha(this, *gr, a);
        gr->diffuse[3] = a;
    }
    return 1;
}

// 0 turns a non-CCW object CCW, 1 a non-CW object CW (normals recomputed);
// anything else, the current winding included, switches culling off.
int cObject::SetCull(int n) {
    if (n == 0 && frontFace != GL_CCW) {
        frontFace = GL_CCW;
        ComputeNormals();
    } else if (n == 1 && frontFace != GL_CW) {
        frontFace = GL_CW;
        ComputeNormals();
    } else {
        test = 0;
        frontFace = 2;
    }
    MaterialsChanged();  // the tangents may have been rebuilt
    return 1;
}

int cObject::SetTest(int flag) {
    test = flag ? 1 : 0;
    return 1;
}

int cObject::SetDepthMask(int flag) {
    depthMask = flag ? 1 : 0;
    return 1;
}

int cObject::SetAlphaTest(int flag) {
    alphaTest = flag ? 1 : 0;
    return 1;
}

// Blend mode of one mesh, or of every mesh for -1; mode 9 is refused.
int cObject::SetBlendMode(int mesh, int mode) {
    if (mode == 9) return 0;
    if (mesh == -1) {
        for (int m = 0; m < meshCount; m++) meshes[m].blendMode = mode;
        return 1;
    }
    if (mesh < 0 || mesh >= meshCount) return 0;
    meshes[mesh].blendMode = mode;
    return 1;
}

// Morph range of the linked deformer; no deformer is ever linked to an
// object, so there is nothing to forward to.
int cObject::SetDeformRange(int first, int last, int speed) { return 0; }

int cObject::SetPosition(float x, float y, float z) {
    position = {x, y, -z};
    UpdateMatrix();
    dirty = 1;
    return 1;
}

int cObject::SetRotation(float x, float y, float z) {
    rotation = {x, y, -z};
    UpdateMatrix();
    dirty = 1;
    return 1;
}

int cObject::SetScale(float s) { return ScaleVertices(s, s, s); }

int cObject::SetScaleMatrix(int flag, float x, float y, float z) {
    useScale = flag ? 1 : 0;
    scale = {x, y, z};
    return 1;
}

int cObject::SetFixed(int16_t n) {
    fixed = n;
    return 1;
}

// Stores a program id when that program kind is on and the id is 0 or more.
int cObject::SetProgram(int vertex, int id) {
    if (id < 0 || !engine) return 0;
    // An id that names no program of this kind would draw nothing.
    if (!engine->IsProgram(vertex, id)) return 0;
    if (vertex) {
        if (!engine->vertexPrograms) return 0;
        vertexProgram = id;
    } else {
        if (!engine->fragmentPrograms) return 0;
        fragmentProgram = id;
    }
    return 1;
}

int cObject::SetActive(int flag) {
    active = flag ? 1 : 0;
    return 1;
}

int cObject::MoveTo(const Vec3& p) { return SetPosition(p.x, p.y, p.z); }

int cObject::SetPose(const Vec3& p, const Vec3& r) { return SetPlacement(p.x, p.y, p.z, r.x, r.y, r.z); }

int cObject::SetPlacement(float px, float py, float pz, float rx, float ry, float rz) {
    position = {px, py, -pz};
    rotation = {rx, ry, -rz};
    UpdateMatrix();
    dirty = 1;
    return 1;
}

// Diffuse colour and alpha of every group; an alpha below 1 marks transparency.
int cObject::SetColor(float r, float g, float b, float a) {
    SetDiffuse(r, g, b);
    return SetAlpha(a);
}

// All four diffuse components, without marking transparency.
int cObject::SetDiffuseAll(float r, float g, float b, float a) {
    SetDiffuse(r, g, b);
    ForEachGroup(this, [&](cMesh&, cFaceGroup& gr) { gr.diffuse[3] = a; });
    return 1;
}

// Cumulative component-wise scale of every position; boxes, matrix and
// normals follow.
int cObject::ScaleVertices(float sx, float sy, float sz) {
    return EditPositions(this, [&](Vec3& p) {
        p.x *= sx;
        p.y *= sy;
        p.z *= sz;
    });
}

int cObject::TranslateVertices(float dx, float dy, float dz) {
    return EditPositions(this, [&](Vec3& p) {
        p.x += dx;
        p.y += dy;
        p.z += dz;
    });
}

Vec3* cObject::FirstMeshPosition(int i) {
    if (meshCount <= 0 || !meshes) return nullptr;
    cMesh& m = meshes[0];
    if (!m.positions || i < 0 || i >= m.OwnPositions()) return nullptr;
    return &m.positions[i];
}

int cObject::SetVertex(int i, float x, float y, float z) {
    Vec3* p = FirstMeshPosition(i);
    if (!p) return 0;
    *p = Vec3{x, y, z};
    SyncCopies(0, i, i + 1);
    return 1;
}

int cObject::SetVertexComponent(int i, int c, float value) {
    Vec3* p = FirstMeshPosition(i);
    if (!p || c < 0 || c > 2) return 0;
    (&p->x)[c] = value;
    SyncCopies(0, i, i + 1);
    return 1;
}

int cObject::SetVertexRange(int from, int to, int c, float value) {
    if (meshCount <= 0 || !meshes || !meshes[0].positions || c < 0 || c > 2) return 0;
    cMesh& m = meshes[0];
    const int32_t first = from < 0 ? 0 : from;
    const int32_t end = to > m.OwnPositions() ? m.OwnPositions() : to;
    for (int32_t i = first; i < end; i++) (&m.positions[i].x)[c] = value;
    if (first < end) SyncCopies(0, first, end);
    return 1;
}
