// Scene objects: one loaded model placed in the scene.
//
// A cObject holds its placement (scale, position, rotation and the model
// matrix built from them), its geometry as meshes split into material face
// groups, the per-object drawing switches that scripts set, two ARB program
// ids, bounding boxes in model and world space and the base name it was
// loaded under. Every array hanging on a mesh or group is owned by it and
// freed by the object's destructor (or by the operation that replaces it);
// textures are referred to by slot and never owned.
//
// Positions and rotations store their z negated (the setters negate it).
// Boxes are eight corners: 0 (min x, max y, max z), 1 (max x, max y, max z),
// 2 (max x, min y, max z), 3 (min x, min y, max z), 4..7 the same with min z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/types.h"

struct cWorkStop;  // scene/work_stop.h

class cEngine;
struct cStagedFile;

// The base name of the baked lightmap of group g of mesh m of the object named `object`,
// followed by suffix ("_lite" as the baker writes it, "_LITE" as the reader looks it up):
// "%s_%d%d" while the group is below 10, as the names of older bundles are, and "%s_%d-%d"
// from group 10 on, where the digits alone would collide (mesh 1 group 10 and mesh 11
// group 0). No two groups share a name: in the first form the last digit is the group and
// the digits before it the mesh; the second has a dash before the group.
// Answers the length, -1 when it does not fit size bytes.
int LightmapName(char* out, size_t size, const char* object, int mesh, int group, const char* suffix);

// Per triangle of a face group: the neighbours across its three edges
// (-1 for an open edge) and whether it faces the light. Built by the shadow
// volumes, held and freed by the face group.
struct EdgeAdjacency {
    int32_t neighbour[3];
    uint8_t facing;
};

// One material's triangles of a mesh.
class cFaceGroup {
public:
    uint16_t* indices = nullptr;  // 3 * faceCount vertex indices
    uint16_t* visibleIndices =
        nullptr;                  // room for 3 * faceCount; first visibleCount triangles passed culling
    Vec3* faceNormals = nullptr;  // one unit normal per triangle
    int32_t faceCount = 0;
    int32_t visibleCount = 0;  // triangles in visibleIndices
    float ambient[4] = {0, 0, 0, 0};
    float diffuse[4] = {0, 0, 0, 0};  // also the vertex colour; alpha 0 hides the group
    float specular[4] = {0, 0, 0, 0};
    int16_t baseTexture = 0;             // texture slots, 0 none
    int16_t bumpTexture = 0;             // emboss map ("%s_BUMP")
    int16_t bumpInverse = 0;             // inverted emboss map, bumpTexture + 1
    int16_t normalMap = 0;               // DOT3 map ("%s_NORMAL" or "%s_SPECULAR")
    int16_t specularMap = 0;             // normalMap when it came from "_SPECULAR", else 0
    int16_t envMap = 0;                  // sphere map ("%s_ENV")
    int16_t lightmap = 0;                // "%s_LITE" or the baked "%s_%d%d_LITE"
    uint8_t transparent = 0;             // drawn in the transparent pass
    uint8_t twoSided = 0;                // both sides drawn: no back-face culling
    uint8_t baking = 0;                  // a bake's until its finish: baseTexture holds the new
                                         // lightmap, lightmap the parked base texture
    int32_t* lightmapCoords = nullptr;   // NULL or 4 ints per corner: x, y, 0, side (pixels)
    Vec3* tangents = nullptr;            // NULL or one per corner (3 per triangle)
    Vec3* binormals = nullptr;           // NULL or one per corner
    EdgeAdjacency* adjacency = nullptr;  // NULL or one per triangle
    char materialName[256] = {0};        // base texture name as the model file gives it; written
                                         // back when the texture did not load

    // --- drawing path (render) ---
    uint8_t drawPath = 0;  // stages chosen from the material (kPath* bits), 0: not chosen yet

    // Frees every array and sets the pointers to NULL (counts and slots stay).
    void FreeArrays();
};

// One named part of a model: vertices and its face groups.
class cMesh {
public:
    Vec3* positions = nullptr;      // vertexCount positions, model space
    TexCoord* texCoords = nullptr;  // texCoordCount pairs, indexed by vertex
    cFaceGroup* groups = nullptr;   // groupCount groups, NULL when none
    Vec3* normals = nullptr;        // vertexCount vertex normals
    // NULL, or per vertex a number that it shares with the object's other
    // vertices of one smooth surface (split only by their texture
    // coordinates): ComputeNormals gives each such set one normal, across meshes.
    int32_t* normalShare = nullptr;
    // NULL when every vertex is a position of its own. Else per vertex the
    // number of the model file's position it was made from, one numbering
    // across the object's meshes: the vertices of one number are copies of one
    // position (split by texture coordinate, normal or smoothing) and move
    // together. Vertices 0 to positionCount - 1 are the mesh's own positions
    // in file order; the vertices after them are further copies.
    int32_t* positionOf = nullptr;
    int32_t positionCount = 0;
    // Built by the first cObject::SyncCopies of the mesh, freed with the
    // arrays: the further copies of own position i are the (mesh, vertex)
    // pairs copies[2 * k], copies[2 * k + 1] for k from copyStart[i] to
    // copyStart[i + 1] - 1.
    int32_t* copyStart = nullptr;
    int32_t* copies = nullptr;
    int32_t vertexCount = 0;
    int32_t texCoordCount = 0;  // 0: no coordinates (texture setters skip the mesh)
    int32_t groupCount = 0;
    Vec3 localBox[8] = {};  // model space
    Vec3 worldBox[8] = {};  // localBox through the object's matrix
    int16_t visible = 0;    // last mesh frustum test
    int32_t blendMode = 0;  // "tmode" of every group of the mesh
    char name[12] = {0};    // short name, terminated

    // Frees the vertex arrays and every group (last first).
    void FreeArrays();
    // The vertices that are positions of their own (the first ones): the
    // model file's positions of the mesh in their order.
    int32_t OwnPositions() const {
        if (!positionOf) return vertexCount;
        return positionCount < 0 ? 0 : positionCount < vertexCount ? positionCount : vertexCount;
    }
};

// Frees `count` meshes and the array itself (new[]-allocated).
void FreeMeshArray(cMesh* meshes, int32_t count);

// The running sums of ComputeMeshNormals, kept by a caller that computes the
// normals of many meshes one after another.
struct cNormalSums {
    std::vector<Vec3> sums;
    std::vector<int32_t> counts;
};

// The face normals and vertex normals of `count` meshes of an object whose
// front faces wind `frontFace` (cObject::ComputeNormals without the tangents).
// With `stop`, the work is counted there and ends early once it says stop.
void ComputeMeshNormals(cMesh* meshes, int32_t count, int32_t frontFace, cNormalSums* scratch = nullptr,
                        cWorkStop* stop = nullptr);

class cObject {
public:
    Vec3 scale = {1, 1, 1};     // draw-time glScalef, only while useScale ("matrix")
    Vec3 position = {0, 0, 0};  // translation; z stored negated
    Vec3 rotation = {0, 0, 0};  // degrees about x, y, z in that order; z stored negated
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major T·Rx·Ry·Rz
    int32_t meshCount = 0;
    cMesh* meshes = nullptr;              // meshCount meshes, owned
    int32_t primitive = 4;                // GL_TRIANGLES (4) or GL_LINES (1)
    uint8_t idColor[4] = {0, 0, 0, 255};  // colour-id picking; red 0 is not drawn there
    uint8_t active = 0;                   // drawn only while set
    cEngine* engine = nullptr;
    int32_t deform = -1;  // slot of the linked deformer, -1 none
    uint8_t useScale = 0;
    int32_t vertexProgram = -1;  // ARB program ids, -1 none; owned by the engine
    int32_t fragmentProgram = -1;
    int32_t lmAngle = 120;  // radiosity sample field of view, degrees (set by the baker)
    int32_t polyDiv = 1;    // radiosity subdivision depth (set by the baker)
    uint8_t test = 1;       // frustum and back-face culling
    uint8_t depthMask = 1;
    uint8_t alphaTest = 0;
    uint8_t unlit = 1;
    uint8_t envMode = 1;
    uint8_t lmMode = 0;  // lightmap modulates (1) or adds (0)
    uint8_t fog = 1;
    uint8_t smooth = 1;
    int16_t visible = 0;         // last object frustum test
    uint8_t hasTransparent = 0;  // some group is drawn in the transparent pass
    uint8_t wantsTangents = 0;   // some group has a normal or specular map
    uint8_t csgOwned = 0;        // a CSG pair draws the object
    uint8_t loadStopped = 0;     // a reader ended at the engine's stop: the load gives up, saying nothing
    int16_t fixed = 0;           // 0 world, 1 camera-relative, 2+ identity modelview
    int32_t cubeMap = 0;         // own cube map slot, 0: the engine's
    int32_t frontFace = 0x901;   // GL_CCW, GL_CW (0x900) or 2 = no face culling
    int32_t normalsFront = 0x901;  // the front winding the normals were computed for (culling off keeps it)
    Vec3 localBox[8] = {};
    Vec3 worldBox[8] = {};
    uint8_t dirty = 1;         // placement, geometry, light or camera changed
    float bumpLevel = 0.008f;  // emboss texture-coordinate shift
    char name[256] = {0};      // base name the object was loaded under

    explicit cObject(cEngine* owner);
    ~cObject();
    cObject(const cObject&) = delete;
    cObject& operator=(const cObject&) = delete;

    // Loading (object.cpp) -------------------------------------------------
    int Load(const char* baseName);  // 1 when a reader accepted a file
    // Switched on: culled again before its next draw, whatever the frames
    // while it was off cleared (every pass reads the last cull).
    void OnActivate() { dirty = 1; }
    int BuildEmptyMesh(int32_t vertexCount, int32_t faceCount);
    void SetIdColor(uint8_t r, uint8_t g, uint8_t b);
    const char* MeshName(int i) const;  // nullptr when out of range
    int MeshWorldBox(int i, Vec3 out[8]) const;
    int32_t MeshCount() const { return meshCount; }
    // Frees every mesh and resets the per-load flags: as after construction.
    void FreeGeometry();
    int64_t TriangleCount() const;  // of every group of every mesh
    // The line on standard error for the model file at path (format 0 .gfx,
    // 1 .3ds, 2 .obj) that its reader refused, or accepted with no triangle.
    void SayModelUnused(const char* path, int format, bool accepted) const;

    // Material textures (object.cpp), through the engine's texture table.
    // mapName is the map as the model file writes it: with byFileName (a 3DS)
    // a file name, tried as written and then cut at its first point as the
    // texture's name; without (a .gfx) the texture's own name, tried as it
    // stands and then cut. 0 when no file of the map was found, else 1.
    int LoadMaterialTextures(int mesh, int group, const char* mapName, int byFileName = 0);
    void LoadLightmapTexture(int mesh, int group);
    void LoadCubeMap();

    // Geometry (geometry.cpp) ----------------------------------------------
    void UpdateMatrix();
    void ComputeBounds();
    void ComputeNormals();
    void ComputeTangents();
    void CentreGeometry();
    Vec3 Centre() const;
    // After own positions from..to-1 of mesh m moved: every further copy of
    // them, in any of the object's meshes, takes its position, and with
    // normals its normal too. Nothing for a mesh without copies.
    void SyncCopies(int32_t m, int32_t from, int32_t to, bool normals = false);

    // Model files ------------------------------------------------------------
    int LoadGfx(const char* path);  // gfx.cpp
    int LoadGfxMemory(const uint8_t* data, size_t size, const char* path);
    int SaveGfx(char* path, int flag);                   // path's last 3 chars become "gfx"
    // SaveGfx to exactly this path; within confines it as ReplaceFile does (files.h).
    int WriteGfxFile(const char* path, int flag, const char* within = nullptr) const;
    // The same file staged beside path (StageFile), for the caller to commit.
    int StageGfxFile(const char* path, int flag, cStagedFile* staged, const char* within) const;
    void FreeLightmapCoords();                           // "lmreset"; a bake's groups keep theirs
    int Load3ds(const char* path);                       // reader_3ds.cpp
    // path (may be null) names the file in the lines about maps that are not found.
    int Load3dsMemory(const uint8_t* data, size_t size, const char* path = nullptr);
    int LoadObj(const char* path);  // reader_obj.cpp
    int LoadObjMemory(const char* text, size_t size);

    // --- settings and drawing (render) ---
    // Culling (frustum.cpp).
    int BoxVisible(const Vec3 corners[8]) const;
    void Cull();

    // Settings reached by the object words (object_settings.cpp).
    int SetDiffuse(float r, float g, float b);
    int SetAmbient(float r, float g, float b);
    int SetSpecular(float r, float g, float b);
    int SetAlpha(float a);
    int SetTransparent(int flag);
    int SetLighted(int flag);
    int SetSmooth(int flag);
    int SetFog(int flag);
    int SetDrawMode(int flag);
    int SetLightmapMode(int flag);
    int SetEnvMode(int flag);
    int SetBumpLevel(float level);
    int SetTexture(int slot);
    int SetTextureSlot(int slot, int kind);
    int SetGroupTexture(int mesh, int group, int slot);
    int SetGroupColor(int mesh, int group, float r, float g, float b, float a);
    int SetCull(int n);
    int SetTest(int flag);
    int SetDepthMask(int flag);
    int SetAlphaTest(int flag);
    int SetBlendMode(int mesh, int mode);
    int SetDeformRange(int first, int last, int speed);
    int SetPosition(float x, float y, float z);
    int SetRotation(float x, float y, float z);
    int SetScale(float s);
    int SetScaleMatrix(int flag, float x, float y, float z);
    int SetFixed(int16_t n);
    int SetProgram(int vertex, int id);
    int SetActive(int flag);
    // The first mesh's own positions (the model file's positions in their
    // order), written by the vertex words with every copy of them: nothing is
    // marked dirty, no normals or bounds are recomputed; indices out of range
    // are ignored.
    Vec3* FirstMeshPosition(int i);
    int SetVertex(int i, float x, float y, float z);           // "vertex"
    int SetVertexComponent(int i, int c, float value);         // "x_value" .. "z_value": c 0..2
    int SetVertexRange(int from, int to, int c, float value);  // "x_array" .. "z_array": from <= i < to
    int MoveTo(const Vec3& p);
    int SetPose(const Vec3& p, const Vec3& r);
    int SetPlacement(float px, float py, float pz, float rx, float ry, float rz);
    int SetColor(float r, float g, float b, float a);
    int SetDiffuseAll(float r, float g, float b, float a);
    int ScaleVertices(float sx, float sy, float sz);
    int TranslateVertices(float dx, float dy, float dz);
    // Every group chooses its drawing stages again at its next draw.
    void MaterialsChanged();

    // Drawing (draw.cpp).
    void PushTransform();
    void PopTransform();
    int Draw(int pass);
    int DrawTextureSlot(int kind);
    void DrawFaceGroup(int mesh, int group);
    void DrawDot3Diffuse(int mesh, int group);
    void DrawDot3Specular(int mesh, int group);
    void DrawEmboss(int mesh, int group);
    void DrawBakedLightmap(int mesh, int group);
    // `triangles` triangles of a list into the mesh's arrays, filled or, in the
    // lines mode (`primitive` GL_LINES), as the outlines of those triangles.
    void DrawTriangles(const cMesh& mesh, int triangles, const uint16_t* list) const;
    // A group a bake holds: the lightmap it shows (its base texture until the
    // finish) through its lightmap coordinates, in its colour, and nothing else.
    void DrawBakingGroup(int mesh, int group);
    // Light 0 in this object's frame, (0, 0, 0) without light 0.
    Vec3 LightInObjectSpace() const;
    // A point of stored coordinates in this object's frame: the rotation's transpose
    // applied to the point less the translation (no scale).
    Vec3 ToObjectSpace(const Vec3& p) const;

    // Debugging overlays (overlays.cpp): boxes with mesh numbers, vertex numbers, face numbers.
    void DrawBoxes();
    void DrawVertexNumbers();
    void DrawFaceNumbers();

    // Picking (picking.cpp): the visible triangles flat in idColor, unlit; 0
    // when inactive or red is 0.
    int DrawIdColor();

    /* Not called by the engine itself. */
    int SetCubeMap(const char* baseName);           // own cube map "<base>" + face suffixes; its slot
    int DrawLightmapStage(int mesh, int group);     // base on unit 0, lightmap on unit 1
    int DrawEnvironmentStage(int mesh, int group);  // base on unit 0, environment map on unit 1
};

// One corner's tangent and binormal for DOT3 bump mapping (geometry.cpp).
void ComputeCornerTangent(const cObject* object, const Vec3& p, const Vec3& q, const Vec3& r,
                          const TexCoord& tp, const TexCoord& tq, const TexCoord& tr, Vec3* tangent,
                          Vec3* binormal, const Vec3& normalQ);
// Unit normal (b - a) x (c - a), written into out and into the three points.
void FaceNormal(Vec3* a, Vec3* b, Vec3* c, Vec3* out);

// The 37-byte .gfx header (gfx.cpp).
int WriteGfxHeader(FILE* file, int flag);
int ReadGfxHeader(FILE* file, int* swap, int* version);
