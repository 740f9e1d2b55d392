// Scene objects: construction, loading by base name, material textures and
// destruction.
//
// A load tries name.gfx, name.3ds and name.obj in that order (exact file
// names first, then names that differ only in case) and keeps the first file
// whose reader accepts it. Readers build the meshes aside and hand them over
// only when the whole file was read, so a refused file leaves the object
// empty and the next format starts from the same state. Textures are held by
// the engine's table; the object only stores slots. ARB program ids are the
// engine's too: several objects may name one program, so the object never
// deletes them.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"
#include "scene/reader_common.h"

namespace {

constexpr int kGlRepeat = 0x2901;

// A texture of the table by name, GL_REPEAT; 0 when it is not found.
int LoadNamedTexture(cEngine* engine, const char* name) {
    if (!engine || !name || !name[0]) return 0;
    return engine->LoadTexture(name, kGlRepeat);
}

// The emboss pair of the table by name; its first slot, 0 when not found.
int LoadEmbossPair(cEngine* engine, const char* name) {
    if (!engine || !name || !name[0]) return 0;
    return engine->LoadEmbossTextures(name);
}

// The object's own cube map by base name (not made global); 0 when there is none.
int LoadObjectCubeMap(cEngine* engine, const char* base) {
    if (!engine || !base || !base[0]) return 0;
    return engine->LoadCubeMap(base, 0);
}

// A model's file name with its folders as this system writes them: a
// backslash separates folders, and the name starts inside the bundle.
std::string FolderPath(const char* name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    path.erase(0, path.find_first_not_of('/'));
    return path;
}

// Where the last part of a path begins.
size_t LastPartAt(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

void CopyName(char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in ? in : ""); }

// The name to load a material's map by, when a file of it is found. A 3DS
// names the map's file: the file as written comes first, then the name cut
// at its first point bare, with ".jpg" and with ".png", every exact name
// before any other letter case; a file that the cut name finds loads under
// the cut name, as a map always has. A .gfx names the texture: the name with
// its image probes, then the name cut at its first point with them.
bool FindMaterialMap(const cEngine& engine, const std::string& written, const std::string& cut,
                     bool byFileName, std::string* name) {
    const char* dir = engine.resourceDir;
    char found[kProbePathSize];
    auto probes = [&](const std::string& base) {
        if (base.empty() ||
            std::snprintf(found, sizeof found, "%s%s", dir, base.c_str()) >= (int)sizeof found)
            return false;
        return ResolveImagePath(found, sizeof found, dir) == 1;
    };
    if (!byFileName || cut == written) {
        if (probes(written))
            *name = written;
        else if (cut != written && probes(cut))
            *name = cut;
        else
            return false;
        return true;
    }
    const std::string extension = written.substr(cut.size() + 1);
    const char* const candidates[4] = {extension.c_str(), "", "jpg", "png"};
    // A name that ends in its point has no file of its own to try.
    const int first = extension.empty() ? 1 : 0, count = cut.empty() ? 1 : 4;
    char file[kProbePathSize];
    const int attempt =
        FindResourceFile(dir, cut.c_str(), candidates + first, count - first, file, sizeof file);
    if (attempt < 0) return false;
    *name = attempt % (count - first) == 0 && first == 0 && !(probes(cut) && std::strcmp(found, file) == 0)
                ? written
                : cut;
    return true;
}

}  // namespace

void cFaceGroup::FreeArrays() {
    delete[] faceNormals;
    faceNormals = nullptr;
    delete[] indices;
    indices = nullptr;
    delete[] visibleIndices;
    visibleIndices = nullptr;
    delete[] adjacency;
    adjacency = nullptr;
    delete[] tangents;
    tangents = nullptr;
    delete[] binormals;
    binormals = nullptr;
    delete[] lightmapCoords;
    lightmapCoords = nullptr;
}

void cMesh::FreeArrays() {
    delete[] texCoords;
    texCoords = nullptr;
    delete[] normals;
    normals = nullptr;
    delete[] normalShare;
    normalShare = nullptr;
    delete[] positionOf;
    positionOf = nullptr;
    delete[] copyStart;
    copyStart = nullptr;
    delete[] copies;
    copies = nullptr;
    delete[] positions;
    positions = nullptr;
    for (int g = groupCount - 1; g >= 0; --g) groups[g].FreeArrays();
    delete[] groups;
    groups = nullptr;
}

void FreeMeshArray(cMesh* meshes, int32_t count) {
    if (!meshes) return;
    for (int k = count - 1; k >= 0; --k) meshes[k].FreeArrays();
    delete[] meshes;
}

cObject::cObject(cEngine* owner) : engine(owner) {
    if (owner) primitive = owner->drawPrimitive;
}

cObject::~cObject() { FreeGeometry(); }

void cObject::FreeGeometry() {
    FreeMeshArray(meshes, meshCount);
    meshes = nullptr;
    meshCount = 0;
    hasTransparent = 0;
    wantsTangents = 0;
}

int cObject::Load(const char* baseName) {
    static const char* const kExtensions[3] = {"gfx", "3ds", "obj"};
    CopyName(name, sizeof name, baseName);
    const char* dir = engine ? engine->resourceDir : "";
    char path[256];
    int attempt = -1;
    loadStopped = 0;
    for (;;) {
        attempt = FindResourceFile(dir, name, kExtensions, 3, path, sizeof path, attempt);
        if (attempt < 0) return 0;  // no file of any format, or every reader refused
        int accepted = 0;
        switch (attempt % 3) {
            case 0: accepted = LoadGfx(path); break;
            case 1: accepted = Load3ds(path); break;
            default: accepted = LoadObj(path); break;
        }
        if (accepted) break;
        if (loadStopped) return 0;  // the run ends: no other file is tried
        SayModelUnused(path, attempt % 3, false);
    }
    if (TriangleCount() == 0) SayModelUnused(path, attempt % 3, true);
    LoadCubeMap();
    ComputeBounds();
    position = {0, 0, -0.0f};
    rotation = {0, 0, -0.0f};
    UpdateMatrix();
    dirty = 1;
    return 1;
}

int64_t cObject::TriangleCount() const {
    int64_t n = 0;
    for (int k = 0; k < meshCount; ++k)
        for (int g = 0; g < meshes[k].groupCount; ++g) n += meshes[k].groups[g].faceCount;
    return n;
}

void cObject::SayModelUnused(const char* path, int format, bool accepted) const {
    if (!engine) return;
    unsigned char head[2] = {0, 0};
    size_t got = 0;
    if (std::FILE* f = std::fopen(path, "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    // A UTF-16 text: a byte-order mark, or a zero beside its first letter.
    const bool utf16 =
        got == 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
                     (head[0] != 0 && head[1] == 0) || (head[0] == 0 && head[1] != 0));
    const char* why = nullptr;
    if (got == 0)
        why = "an empty file";
    else if (accepted)
        why = format == 2 && utf16 ? "no triangle in it: it is UTF-16 text (save it as ASCII or UTF-8)"
                                   : "no triangle in it";
    else if (format == 0)
        why = "not a .gfx model this engine reads, or damaged";
    else if (format == 1)
        why = "not a 3DS file, or damaged";
    // A refused OBJ file has said why on standard output.
    if (why) engine->SayCannotUse(path, why);
}

int cObject::LoadMaterialTextures(int m, int g, const char* mapName, int byFileName) {
    if (m < 0 || m >= meshCount || g < 0 || g >= meshes[m].groupCount) return 1;
    cFaceGroup& group = meshes[m].groups[g];
    group.baseTexture = group.bumpTexture = group.bumpInverse = 0;
    group.normalMap = group.specularMap = group.envMap = group.lightmap = 0;
    group.transparent = 0;
    if (!engine || !mapName || !mapName[0]) return 1;
    std::string written = byFileName ? FolderPath(mapName) : std::string(mapName);
    std::string cut = written.substr(0, written.find('.', byFileName ? LastPartAt(written) : 0));
    std::string base;
    bool found = FindMaterialMap(*engine, written, cut, byFileName != 0, &base);
    // A file name with folders that find nothing is tried by its trailing
    // folders, the longest first, then by its last part.
    while (!found && byFileName && LastPartAt(written) > 0 && LastPartAt(written) < written.size()) {
        written = FolderPath(written.substr(written.find('/') + 1).c_str());
        cut = written.substr(0, written.find('.', LastPartAt(written)));
        found = FindMaterialMap(*engine, written, cut, true, &base);
    }
    if (found) group.baseTexture = (int16_t)LoadNamedTexture(engine, base.c_str());
    if (group.baseTexture > 0 && group.baseTexture < kMaxTextures &&
        engine->textures[group.baseTexture].components == 4) {
        group.transparent = 1;
        hasTransparent = 1;
    }
    // The companions are named after the texture: the cut name of a 3DS map;
    // the name of a .gfx texture, then its cut name, as the 3DS file it was
    // saved from named them.
    const std::string& own = byFileName ? cut : written;
    const std::string other = !byFileName && cut != written ? cut : std::string();
    auto companion = [&](const char* suffix, int (*load)(cEngine*, const char*)) {
        int slot = load(engine, (own + suffix).c_str());
        if (slot == 0 && !other.empty()) slot = load(engine, (other + suffix).c_str());
        return (int16_t)slot;
    };
    if (!own.empty()) {
        if (engine->lightmaps) group.lightmap = companion("_LITE", LoadNamedTexture);
        if (engine->envMaps) group.envMap = companion("_ENV", LoadNamedTexture);
        if (engine->dot3Bump) {
            group.normalMap = companion("_NORMAL", LoadNamedTexture);
            if (group.normalMap == 0)
                group.normalMap = group.specularMap = companion("_SPECULAR", LoadNamedTexture);
            if (group.normalMap != 0) wantsTangents = 1;
        }
        if (engine->embossBump && group.normalMap == 0) {
            group.bumpTexture = companion("_BUMP", LoadEmbossPair);
            if (group.bumpTexture != 0) group.bumpInverse = (int16_t)(group.bumpTexture + 1);
        }
    }
    return found ? 1 : 0;
}

int LightmapName(char* out, size_t size, const char* object, int mesh, int group, const char* suffix) {
    if (!out || size == 0 || !object || !suffix) return -1;
    const char* format = group >= 0 && group < 10 ? "%s_%d%d%s" : "%s_%d-%d%s";
    const int length = std::snprintf(out, size, format, object, mesh, group, suffix);
    if (length < 0 || size_t(length) >= size) {
        out[0] = '\0';
        return -1;
    }
    return length;
}

void cObject::LoadLightmapTexture(int m, int g) {
    if (m < 0 || m >= meshCount || g < 0 || g >= meshes[m].groupCount) return;
    cFaceGroup& group = meshes[m].groups[g];
    if (!engine || !engine->lightmaps || !group.lightmapCoords) return;
    char lightmapName[300];
    if (LightmapName(lightmapName, sizeof lightmapName, name, m, g, "_LITE") < 0) {
        group.lightmap = 0;
        return;
    }
    // The image reader's candidates and then the baker's TGA (LightmapName with "_lite",
    // ".tga"), which the case fallback finds: every exact name before any other case.
    static const char* const kCandidates[4] = {nullptr, "jpg", "png", "tga"};
    char found[512];
    const char* dir = engine->resourceDir;
    const int attempt = FindResourceFile(dir, lightmapName, kCandidates, 4, found, sizeof found);
    if (attempt < 0) {
        group.lightmap = 0;
    } else if (attempt % 4 == 3) {
        const size_t dirLength = std::strlen(dir);
        const bool inside = std::strncmp(found, dir, dirLength) == 0;
        group.lightmap = inside ? (int16_t)LoadNamedTexture(engine, found + dirLength) : 0;
    } else {
        group.lightmap = (int16_t)LoadNamedTexture(engine, lightmapName);
    }
}

void cObject::LoadCubeMap() {
    char base[300];
    std::snprintf(base, sizeof base, "%s_CUBEMAP", name);
    cubeMap = LoadObjectCubeMap(engine, base);
}

/* Not called by the engine itself. */

int cObject::SetCubeMap(const char* baseName) {
    cubeMap = LoadObjectCubeMap(engine, baseName);
    return cubeMap;
}

int cObject::BuildEmptyMesh(int32_t vertexCount, int32_t faceCount) {
    if (vertexCount < 0) vertexCount = 0;
    if (faceCount < 0) faceCount = 0;
    // The previous meshes are released rather than lost.
    FreeMeshArray(meshes, meshCount);
    meshes = new cMesh[1];
    meshCount = 1;
    cMesh& mesh = meshes[0];
    CopyName(mesh.name, sizeof mesh.name, "unknow");
    AllocateVertices(mesh, vertexCount, vertexCount);
    mesh.groups = new cFaceGroup[1];
    mesh.groupCount = 1;
    cFaceGroup& group = mesh.groups[0];
    AllocateGroup(group, faceCount);
    ResetVisible(group);
    for (int i = 0; i < 4; ++i) group.diffuse[i] = 1.0f;
    return 1;
}

void cObject::SetIdColor(uint8_t r, uint8_t g, uint8_t b) {
    idColor[0] = r;
    idColor[1] = g;
    idColor[2] = b;
    idColor[3] = 255;
}

const char* cObject::MeshName(int i) const {
    if (i < 0 || i >= meshCount) return nullptr;
    return meshes[i].name;
}

int cObject::MeshWorldBox(int i, Vec3 out[8]) const {
    if (i < 0 || i >= meshCount) return 0;
    for (int k = 0; k < 8; ++k) out[k] = meshes[i].worldBox[k];
    return 1;
}
