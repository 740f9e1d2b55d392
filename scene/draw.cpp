// Object drawing and texture paths.
//
// cObject::Draw draws one object in one pass (0 opaque groups, 1 transparent
// ones): placement, per-object GL state, then each group of the pass through
// DrawFaceGroup, ending in one draw of the group's visible list.
// A group's stages (DOT3, emboss, baked lightmap, lightmap unit, sphere or
// cube environment map) are chosen from its material once, when the material
// changes (`cFaceGroup::drawPath`), and filtered at draw time by what the
// engine and light 0 allow. A stage that lacks something it reads (tangents,
// the inverse emboss map, a program, a light) is not taken and the group
// falls back to the ordinary path; texture slot 0 is never bound as a
// material. A group that a bake holds shows only the lightmap it is baked
// with, through its lightmap coordinates. Each group's draw leaves unit 0 active with GL_TEXTURE_2D on, the
// alpha blend function and GL_MODULATE, units 1 and 2 off.
#include <epoxy/gl.h>

#include <cmath>

#include "engine/engine.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

enum : uint8_t {
    kPathDot3 = 0x01,
    kPathDot3Specular = 0x02,
    kPathEmboss = 0x04,
    kPathBakedLightmap = 0x08,
    kPathLightmapUnit = 0x10,
    kPathEnvMap = 0x20,
    kPathChosen = 0x80,
};

// GL name of a material slot, 0 for "none" (slot 0, out of range or free).
GLuint TextureName(const cEngine* e, int slot) {
    if (slot <= 0 || slot >= kMaxTextures || !e->textures[slot].used) return 0;
    return e->textures[slot].glName;
}

bool HasTexture(const cEngine* e, int slot) { return TextureName(e, slot) != 0; }

// Light 0 when it exists and is switched on.
const cLight* LitLight0(const cEngine* e) {
    if (e->lightCount == 0) return nullptr;
    const cLight* l = e->lights.Get(0);
    return (l && l->enabled) ? l : nullptr;
}

// Stages this group's material asks for and can feed.
uint8_t ChoosePath(const cEngine* e, const cObject& o, const cMesh& mesh, const cFaceGroup& g) {
    uint8_t path = kPathChosen;
    const bool coords = mesh.texCoords && mesh.texCoordCount > 0;
    if (HasTexture(e, g.normalMap) && g.tangents && g.binormals && coords && mesh.normals) {
        path |= kPathDot3;
        if (g.specularMap != 0) path |= kPathDot3Specular;
    }
    if (HasTexture(e, g.bumpTexture) && HasTexture(e, g.bumpInverse) && coords) path |= kPathEmboss;
    if (HasTexture(e, g.lightmap)) {
        if (g.lightmapCoords)
            path |= kPathBakedLightmap;
        else if (coords)
            path |= kPathLightmapUnit;
    }
    if (g.envMap != 0) path |= kPathEnvMap;
    return path;
}

bool Dot3Allowed(const cEngine* e) {
    return e->dot3Bump && e->vertexPrograms && e->diffuseProgram != -1 && LitLight0(e);
}

bool Dot3SpecularAllowed(const cEngine* e) {
    return e->dot3Bump && e->vertexPrograms && e->specularProgram != -1 && LitLight0(e);
}

void ApplyBlendMode(int mode) {
    GLenum src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    switch (mode) {
        case 2:
            src = GL_DST_COLOR;
            dst = GL_SRC_COLOR;
            break;
        case 3:
            src = GL_DST_COLOR;
            dst = GL_ONE;
            break;
        case 4:
            src = GL_SRC_ALPHA;
            dst = GL_DST_COLOR;
            break;
        case 5:
            src = GL_SRC_ALPHA;
            dst = GL_ONE;
            break;
        case 6:
            src = GL_ONE;
            dst = GL_ONE;
            break;
        case 7:
            src = GL_SRC_COLOR;
            dst = GL_DST_COLOR;
            break;
        case 8:
            src = GL_DST_COLOR;
            dst = GL_SRC_ALPHA;
            break;
        case 10:
            src = GL_SRC_COLOR;
            dst = GL_ZERO;
            break;
        default: break;
    }
    glBlendFunc(src, dst);
}

void SetEnv(GLint mode) { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode); }

// GL_COMBINE on the active unit: combine(source0, source1), both as colours.
void SetCombine(GLint combine, GLint source0, GLint source1) {
    SetEnv(GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, combine);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
}

// Makes unit active with texture `name` bound, or its 2D texturing off for 0.
void BindOrDisable2D(GLenum unit, GLuint name) {
    glActiveTexture(unit);
    if (name) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

// Unit 0 of both DOT3 passes: the dot product of the primary colour (the
// vector the program puts in tangent space) with the normal-map texel.
void SetDot3Unit0(GLuint normalMap) {
    BindOrDisable2D(GL_TEXTURE0, normalMap);
    SetCombine(GL_DOT3_RGB, GL_PRIMARY_COLOR, GL_TEXTURE);
}

// Unit 1 of both DOT3 passes: the base texture (or none) and a combine of
// the previous stage with source 1.
void SetDot3Unit1(GLuint base, GLint combine, GLint source1) {
    BindOrDisable2D(GL_TEXTURE1, base);
    SetCombine(combine, GL_PREVIOUS, source1);
}

// The normal map of a group that the DOT3 passes can draw, else 0.
GLuint Dot3NormalMap(const cEngine* e, const cMesh& mesh, const cFaceGroup& g) {
    if (!g.tangents || !g.binormals || !mesh.texCoords || !mesh.normals || !g.indices) return 0;
    return TextureName(e, g.normalMap);
}

// Face culling of an object: none for frontFace 2, else back faces of that winding.
void SetFaceCulling(int frontFace) {
    glDisable(GL_CULL_FACE);
    if (frontFace == 2) return;
    glFrontFace(GLenum(frontFace));
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
}

void ApplyAlphaTest(const cObject& o) {
    if (!o.alphaTest) return;
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, o.engine->alphaRef);
}

// The mesh's client arrays; an array the mesh lacks is switched off until
// RestoreMeshArrays.
void SetMeshArrays(const cMesh& mesh) {
    if (mesh.texCoords)
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (mesh.normals)
        glNormalPointer(GL_FLOAT, 0, mesh.normals);
    else
        glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
}

void RestoreMeshArrays(const cMesh& mesh) {
    if (!mesh.texCoords) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (!mesh.normals) glEnableClientState(GL_NORMAL_ARRAY);
}

// Blending for a transparent group or a mesh with a blend mode.
void SetGroupBlend(const cMesh& mesh, const cFaceGroup& g) {
    if (!g.transparent && mesh.blendMode == 0) return;
    glEnable(GL_BLEND);
    ApplyBlendMode(mesh.blendMode);
}

// After an emboss or baked-lightmap pass the main pass multiplies what is drawn.
void MultiplyIntoFrame() {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
}

// The object's own programs, given light 0 in its frame.
void BindObjectPrograms(const cObject& o) {
    if (o.vertexProgram < 0 && o.fragmentProgram < 0) return;
    const Vec3 l = o.LightInObjectSpace();
    if (o.vertexProgram >= 0) o.engine->BindProgram(1, o.vertexProgram, l.x, l.y, l.z, 0);
    if (o.fragmentProgram >= 0) o.engine->BindProgram(0, o.fragmentProgram, l.x, l.y, l.z, 0);
}

void UnbindObjectPrograms(const cObject& o) {
    if (o.vertexProgram >= 0) o.engine->UnbindProgram(1);
    if (o.fragmentProgram >= 0) o.engine->UnbindProgram(0);
}

// The DOT3 passes' immediate triangles over the whole group. Their programs
// give the back of a face its light reversed: a two-sided group's backs
// show it, lit as their fronts would be.
void Dot3Triangles(const cMesh& mesh, const cFaceGroup& g) {
    if (g.twoSided)
        glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
    else
        glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < g.faceCount; t++) {
        for (int c = 0; c < 3; c++) {
            const int k = 3 * t + c;
            const uint16_t v = g.indices[k];
            glMultiTexCoord2fv(GL_TEXTURE0, &mesh.texCoords[v].u);
            glMultiTexCoord3fv(GL_TEXTURE1, &g.tangents[k].x);
            glSecondaryColor3fv(&g.binormals[k].x);
            glNormal3fv(&mesh.normals[v].x);
            glVertex3fv(&mesh.positions[v].x);
        }
    }
    glEnd();
    glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
}

// The lightmap on unit 1 with the mesh's texture coordinates: added to a base
// texture (lmMode 0) or multiplied with it (1); alone it modulates the colour.
void BeginLightmapUnit(const cEngine* e, const cObject& o, const cMesh& mesh, const cFaceGroup& g,
                       GLuint base) {
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords);
    glBindTexture(GL_TEXTURE_2D, TextureName(e, g.lightmap));
    glEnable(GL_TEXTURE_2D);
    SetEnv(GL_MODULATE);
    if (base && o.lmMode == 0) SetEnv(GL_ADD);
}

void EndLightmapUnit() {
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    SetEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

// What an environment unit was given: a cube map or a sphere map (GL names).
struct EnvironmentMap {
    GLuint cube = 0, sphere = 0;
    explicit operator bool() const { return cube || sphere; }
};

// The environment map on `unit`: the object's cube map, else the engine's,
// reflected in world directions; else the group's own map as a sphere map.
EnvironmentMap BeginEnvironmentUnit(GLenum unit, const cEngine* e, const cObject& o, const cFaceGroup& g,
                                    GLuint base) {
    EnvironmentMap map;
    map.cube = TextureName(e, o.cubeMap);
    if (!map.cube) map.cube = TextureName(e, e->envCubeMap);
    if (!map.cube) map.sphere = TextureName(e, g.envMap);
    if (!map) return map;
    glActiveTexture(unit);
    if (base) SetEnv(o.envMode ? GL_ADD : GL_MODULATE);
    if (map.cube) {
        glPushMatrix();
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glRotatef(-e->cameraRotation.z, 0, 0, 1);
        glRotatef(-e->cameraRotation.y, 0, 1, 0);
        glRotatef(-e->cameraRotation.x, 1, 0, 0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_CUBE_MAP);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_R);
        glBindTexture(GL_TEXTURE_CUBE_MAP, map.cube);
    } else {
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glBindTexture(GL_TEXTURE_2D, map.sphere);
    }
    return map;
}

void EndEnvironmentUnit(GLenum unit, const EnvironmentMap& map) {
    if (!map) return;
    glActiveTexture(unit);
    glDisable(GL_TEXTURE_2D);
    SetEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    if (map.cube) {
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}

// Every group's draw ends on unit 0 with its texture on, alpha blending and GL_MODULATE.
void EndGroupUnits() {
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetEnv(GL_MODULATE);
}

}  // namespace

// The index range spares the driver a scan of the list for its bounds at every
// draw. The lines mode outlines the same triangles, culled as filled ones.
void cObject::DrawTriangles(const cMesh& mesh, int triangles, const uint16_t* list) const {
    const bool lines = primitive == GL_LINES;
    if (lines) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDrawRangeElements(GL_TRIANGLES, 0, GLuint(mesh.vertexCount - 1), triangles * 3, GL_UNSIGNED_SHORT, list);
    if (lines) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

Vec3 cObject::LightInObjectSpace() const {
    const cLight* l = engine->lights.Get(0);
    return l ? ToObjectSpace(l->position) : Vec3{0, 0, 0};
}

Vec3 cObject::ToObjectSpace(const Vec3& p) const {
    const float* m = matrix;
    const Vec3 d = {p.x - m[12], p.y - m[13], p.z - m[14]};
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
}

void cObject::PushTransform() {
    glPushMatrix();
    if (fixed >= 2)
        glLoadIdentity();
    else if (fixed != 0)
        glTranslatef(-engine->cameraPosition.x, -engine->cameraPosition.y, -engine->cameraPosition.z);
    glTranslatef(position.x, position.y, position.z);
    glRotatef(rotation.x, 1, 0, 0);
    glRotatef(rotation.y, 0, 1, 0);
    glRotatef(rotation.z, 0, 0, 1);
}

void cObject::PopTransform() { glPopMatrix(); }

int cObject::Draw(int pass) {
    if (!active) return 0;
    PushTransform();
    if (pass == 0 && dirty) Cull();
    if (useScale) glScalef(scale.x, scale.y, scale.z);
    if (!visible) {
        glPopMatrix();
        return 0;
    }
    cEngine* e = engine;

    if (unlit)
        glDisable(GL_LIGHTING);
    else if (e->lightCount != 0)
        glEnable(GL_LIGHTING);
    SetFaceCulling(frontFace);
    if (fog && e->fogOn)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
    ApplyAlphaTest(*this);
    BindObjectPrograms(*this);

    for (int m = 0; m < meshCount; m++) {
        cMesh& mesh = meshes[m];
        if (!mesh.visible || !mesh.positions || mesh.groupCount <= 0) continue;
        SetMeshArrays(mesh);
        for (int g = 0; g < mesh.groupCount; g++) {
            cFaceGroup& group = mesh.groups[g];
            if (group.transparent != pass || group.diffuse[3] == 0.0f) continue;
            SetGroupBlend(mesh, group);
            // A two-sided material's faces show both sides, the back lit as
            // the front: the same material, the normal turned towards it.
            const GLenum sides = group.twoSided ? GL_FRONT_AND_BACK : GL_FRONT;
            glMaterialfv(sides, GL_AMBIENT, group.ambient);
            glMaterialfv(sides, GL_DIFFUSE, group.diffuse);
            glMaterialfv(sides, GL_SPECULAR, group.specular);
            glColor4fv(group.diffuse);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, group.twoSided ? GL_TRUE : GL_FALSE);
            if (group.twoSided) {
                glDisable(GL_CULL_FACE);
                glFrontFace(GLenum(frontFace == 2 ? normalsFront : frontFace));
            }
            DrawFaceGroup(m, g);
            if (group.twoSided) {
                SetFaceCulling(frontFace);
                glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
            }
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_BLEND);
        }
        RestoreMeshArrays(mesh);
    }

    UnbindObjectPrograms(*this);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glPopMatrix();
    return 1;
}

void cObject::DrawFaceGroup(int meshIndex, int groupIndex) {
    cEngine* e = engine;
    cMesh& mesh = meshes[meshIndex];
    cFaceGroup& g = mesh.groups[groupIndex];
    if (!g.visibleIndices && !g.indices) return;
    if (g.baking) {
        DrawBakingGroup(meshIndex, groupIndex);
        return;
    }
    // Arrays that others add or free (the baker, "lmreset", tangents) also re-choose.
    const uint8_t chosen = g.drawPath;
    if (!(chosen & kPathChosen) ||
        bool(chosen & kPathBakedLightmap) != (g.lightmapCoords != nullptr && g.lightmap) ||
        ((chosen & kPathDot3) && !g.tangents) || (!(chosen & kPathDot3) && g.tangents && g.normalMap))
        g.drawPath = ChoosePath(e, *this, mesh, g);
    const uint8_t path = g.drawPath;

    const bool lit0 = LitLight0(e) != nullptr;
    const bool dot3 = (path & kPathDot3) && Dot3Allowed(e);
    const bool emboss = (path & kPathEmboss) && e->embossBump && lit0;
    const bool baked = (path & kPathBakedLightmap) && e->lightmaps && g.lightmapCoords;
    const bool lightmapUnit = (path & kPathLightmapUnit) && e->lightmaps && mesh.texCoords;
    const bool env = (path & kPathEnvMap) && e->envMaps;

    SetEnv(GL_MODULATE);

    // The object's own programs stay off while the bump passes run theirs.
    const bool ownPrograms = dot3 || emboss;
    if (ownPrograms) UnbindObjectPrograms(*this);

    if (dot3) {
        DrawDot3Diffuse(meshIndex, groupIndex);
        if ((path & kPathDot3Specular) && Dot3SpecularAllowed(e)) DrawDot3Specular(meshIndex, groupIndex);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        SetEnv(GL_MODULATE);
        BindObjectPrograms(*this);
        return;
    }
    if (emboss) {
        DrawEmboss(meshIndex, groupIndex);
        MultiplyIntoFrame();
        BindObjectPrograms(*this);
    }
    if (baked) {
        const GLboolean arrays = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        if (arrays) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        DrawBakedLightmap(meshIndex, groupIndex);
        if (arrays) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        MultiplyIntoFrame();
    }

    const GLuint base = TextureName(e, g.baseTexture);
    BindOrDisable2D(GL_TEXTURE0, base);

    if (lightmapUnit) BeginLightmapUnit(e, *this, mesh, g, base);
    const EnvironmentMap envUsed =
        env ? BeginEnvironmentUnit(GL_TEXTURE2, e, *this, g, base) : EnvironmentMap{};

    const uint16_t* list = g.visibleIndices ? g.visibleIndices : g.indices;
    if (g.visibleCount > 0) {
        DrawTriangles(mesh, g.visibleCount, list);
        e->polygonCount += g.visibleCount;
    }

    EndEnvironmentUnit(GL_TEXTURE2, envUsed);
    if (lightmapUnit) EndLightmapUnit();
    EndGroupUnits();
}

void cObject::DrawDot3Diffuse(int meshIndex, int groupIndex) {
    cEngine* e = engine;
    if (!Dot3Allowed(e)) return;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    const GLuint normalMap = Dot3NormalMap(e, mesh, g);
    if (!normalMap) return;

    SetDot3Unit0(normalMap);
    SetDot3Unit1(TextureName(e, g.baseTexture), GL_MODULATE, GL_TEXTURE);
    e->BindProgram(1, e->diffuseProgram, 0, 0, 0, 0);
    glColor4fv(g.diffuse);

    Dot3Triangles(mesh, g);

    e->polygonCount += g.faceCount;
    e->UnbindProgram(1);
    SetEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    SetEnv(GL_MODULATE);
}

void cObject::DrawDot3Specular(int meshIndex, int groupIndex) {
    cEngine* e = engine;
    if (!Dot3SpecularAllowed(e)) return;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    const GLuint normalMap = Dot3NormalMap(e, mesh, g);
    if (!normalMap) return;

    glPushAttrib(0xFFFFF);
    SetDot3Unit0(normalMap);
    // The stage reads only the previous unit and its constant, but a unit runs
    // only with a texture enabled: without a base texture the normal map
    // keeps it on, else the raw dot product would be added unnarrowed.
    const GLuint base = TextureName(e, g.baseTexture);
    SetDot3Unit1(base ? base : normalMap, GL_SUBTRACT, GL_CONSTANT);
    static const float kHighlight[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kHighlight);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 4.0f);
    e->BindProgram(1, e->specularProgram, 0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4fv(g.diffuse);

    Dot3Triangles(mesh, g);

    e->polygonCount += g.faceCount;
    e->UnbindProgram(1);
    static const float kNone[4] = {0, 0, 0, 0};
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kNone);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    SetEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
    glActiveTexture(GL_TEXTURE0);
    SetEnv(GL_MODULATE);
}

void cObject::DrawEmboss(int meshIndex, int groupIndex) {
    cEngine* e = engine;
    if (!LitLight0(e)) return;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    const GLuint bump = TextureName(e, g.bumpTexture);
    const GLuint inverse = TextureName(e, g.bumpInverse);
    if (!bump || !inverse || !mesh.texCoords) return;

    glPushAttrib(0xFFFFF);
    glColor4fv(g.diffuse);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    SetEnv(GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, bump);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    SetEnv(GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
    glBindTexture(GL_TEXTURE_2D, inverse);

    const Vec3 l = LightInObjectSpace();
    const uint16_t* list = g.visibleIndices;
    if (e->vertexPrograms && e->embossProgram != -1 && list) {
        e->BindProgram(1, e->embossProgram, l.x, l.y, l.z, bumpLevel);
        DrawTriangles(mesh, g.visibleCount, list);
        e->UnbindProgram(1);
    } else if (list) {
        glBegin(GL_TRIANGLES);
        for (int t = 0; t < g.visibleCount; t++) {
            const uint16_t* tri = list + 3 * t;
            const Vec3& f = mesh.positions[tri[0]];
            const Vec3 d = Normalized(l - f);
            const float su = d.x * bumpLevel, sv = d.y * bumpLevel;
            for (int c = 0; c < 3; c++) {
                const TexCoord& uv = mesh.texCoords[tri[c]];
                glMultiTexCoord2fv(GL_TEXTURE0, &uv.u);
                glMultiTexCoord2f(GL_TEXTURE1, uv.u + su, uv.v + sv);
                glVertex3fv(&mesh.positions[tri[c]].x);
            }
        }
        glEnd();
    }

    e->polygonCount += g.visibleCount;
    SetEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    SetEnv(GL_MODULATE);
    glPopAttrib();
}

namespace {

// The whole group with `texture` on unit 0 through its lightmap coordinates,
// in the group's colour.
void DrawThroughLightmapCoords(const cMesh& mesh, const cFaceGroup& g, GLuint texture) {
    glEnable(GL_TEXTURE_2D);
    glColor4fv(g.diffuse);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3 * g.faceCount; k++) {
        glTexCoord4iv(g.lightmapCoords + 4 * k);
        glVertex3fv(&mesh.positions[g.indices[k]].x);
    }
    glEnd();
}

}  // namespace

void cObject::DrawBakedLightmap(int meshIndex, int groupIndex) {
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    const GLuint lightmapName = TextureName(engine, g.lightmap);
    if (!lightmapName || !g.lightmapCoords || !g.indices) return;
    DrawThroughLightmapCoords(mesh, g, lightmapName);
}

void cObject::DrawBakingGroup(int meshIndex, int groupIndex) {
    cEngine* e = engine;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    SetEnv(GL_MODULATE);
    const GLuint shown = TextureName(e, g.baseTexture);
    // A sample view averages what it sees: the lightmap is read without the
    // mipmaps and anisotropy that make grazing views of it costly.
    const GLuint sampler = e->sampleView ? e->sampleSampler : 0;
    if (sampler) glBindSampler(0, sampler);
    if (g.lightmapCoords && g.indices) {
        const GLboolean arrays = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        if (arrays) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (shown)
            DrawThroughLightmapCoords(mesh, g, shown);
        else {
            glDisable(GL_TEXTURE_2D);
            glBegin(GL_TRIANGLES);
            for (int k = 0; k < 3 * g.faceCount; k++) glVertex3fv(&mesh.positions[g.indices[k]].x);
            glEnd();
        }
        if (arrays) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        e->polygonCount += g.faceCount;
    } else {
        // A first bake's black lightmap: any coordinates show it.
        BindOrDisable2D(GL_TEXTURE0, shown);
        const uint16_t* list = g.visibleIndices ? g.visibleIndices : g.indices;
        if (g.visibleCount > 0) {
            DrawTriangles(mesh, g.visibleCount, list);
            e->polygonCount += g.visibleCount;
        }
    }
    if (sampler) glBindSampler(0, 0);
    EndGroupUnits();
}

int cObject::DrawTextureSlot(int kind) {
    if (!active) return 0;
    PushTransform();
    Cull();
    if (!visible) {
        glPopMatrix();
        return 0;
    }
    cEngine* e = engine;
    SetFaceCulling(frontFace);
    glDisable(GL_FOG);
    glShadeModel(GL_FLAT);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
    ApplyAlphaTest(*this);
    for (int m = 0; m < meshCount; m++) {
        cMesh& mesh = meshes[m];
        if (!mesh.visible || !mesh.positions) continue;
        SetMeshArrays(mesh);
        for (int gi = 0; gi < mesh.groupCount; gi++) {
            cFaceGroup& g = mesh.groups[gi];
            SetGroupBlend(mesh, g);
            int s;
            switch (kind) {
                case 1: s = g.envMap; break;
                case 2: s = g.lightmap; break;
                case 3: s = g.bumpTexture; break;
                case 4: s = g.normalMap; break;
                default: s = g.baseTexture; break;
            }
            const GLuint name = TextureName(e, s);
            if (name && !g.lightmapCoords) {
                glColor4fv(g.diffuse);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, name);
            } else {
                glDisable(GL_TEXTURE_2D);
                glColor4f(0, 0, 0, g.diffuse[3]);
                const GLuint base = TextureName(e, g.baseTexture);
                if (g.transparent && base) {
                    glEnable(GL_TEXTURE_2D);
                    glBindTexture(GL_TEXTURE_2D, base);
                }
            }
            if (g.visibleIndices && g.visibleCount > 0) {
                if (g.twoSided) glDisable(GL_CULL_FACE);  // both sides, as the scene shows them
                DrawTriangles(mesh, g.visibleCount, g.visibleIndices);
                if (g.twoSided) SetFaceCulling(frontFace);
                e->polygonCount += g.visibleCount;
            }
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_BLEND);
        }
        RestoreMeshArrays(mesh);
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
    glPopMatrix();
    return 1;
}

/* Not called by the engine itself. */

// One group with its base texture on unit 0 and its lightmap on unit 1, as the
// lightmap stage of DrawFaceGroup; 0 for a group that does not exist.
int cObject::DrawLightmapStage(int meshIndex, int groupIndex) {
    if (meshIndex < 0 || meshIndex >= meshCount || groupIndex < 0 ||
        groupIndex >= meshes[meshIndex].groupCount)
        return 0;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    if (!g.visibleIndices || !mesh.texCoords) return 0;
    const GLuint base = TextureName(engine, g.baseTexture);
    BindOrDisable2D(GL_TEXTURE0, base);
    BeginLightmapUnit(engine, *this, mesh, g, base);
    if (g.visibleCount > 0) {
        DrawTriangles(mesh, g.visibleCount, g.visibleIndices);
        engine->polygonCount += g.visibleCount;
    }
    EndLightmapUnit();
    EndGroupUnits();
    return 1;
}

// One group with its base texture on unit 0 and the environment map of
// DrawFaceGroup on unit 1; 0 for a group that does not exist.
int cObject::DrawEnvironmentStage(int meshIndex, int groupIndex) {
    if (meshIndex < 0 || meshIndex >= meshCount || groupIndex < 0 ||
        groupIndex >= meshes[meshIndex].groupCount)
        return 0;
    const cMesh& mesh = meshes[meshIndex];
    const cFaceGroup& g = mesh.groups[groupIndex];
    if (!g.visibleIndices) return 0;
    const GLuint base = TextureName(engine, g.baseTexture);
    BindOrDisable2D(GL_TEXTURE0, base);
    const EnvironmentMap map = BeginEnvironmentUnit(GL_TEXTURE1, engine, *this, g, base);
    if (g.visibleCount > 0)
        DrawTriangles(mesh, g.visibleCount, g.visibleIndices);
    EndEnvironmentUnit(GL_TEXTURE1, map);
    EndGroupUnits();
    return 1;
}
