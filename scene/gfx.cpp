// The .gfx model file: the engine's own binary format.
//
// A 37-byte header (length byte, 34-byte magic, version, flag), then the
// meshes with their vertices, vertex normals, texture coordinates and face
// groups. The first magic byte "I" marks little-endian values; any other
// first byte means every 4-byte value and every index is byte-reversed.
// Versions 0 and 1 carry no normals: such a file is loaded, its normals are
// computed, and it is rewritten as version 2.
//
// The reader works on the file read whole and checks every count against the
// bytes left and every index against its mesh before anything is kept; a
// short or inconsistent file is refused and the object stays as it was. The
// writer builds the file in memory and replaces the target through
// ReplaceFile (files.h), so the target is the old file or the whole new one;
// the update of an older file writes only into a real folder of the bundle.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/pixels.h"
#include "resources/byte_cursor.h"
#include "scene/object.h"
#include "scene/reader_common.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the .gfx code assumes a little-endian host");

namespace {

const char kMagic[] = "IX86 MorvaneEngine <****velto****>";
constexpr uint8_t kMagicLength = 34;
static_assert(sizeof kMagic - 1 == kMagicLength, "magic length");
constexpr uint8_t kVersion = 2;
constexpr size_t kMinMeshBytes = 4 + 1 + 4 + 4 + 4;    // index, name length, V, T, G
constexpr size_t kMinGroupBytes = 1 + 4 + 4 + 3 * 16;  // name length, F, flag, colours

// Values of the file in either byte order.
struct cGfxCursor {
    cByteCursor bytes;
    bool swap;

    bool Int(int32_t& v) {
        if (!bytes.Bytes(&v, 4)) return false;
        if (swap) SwapBytes32(&v);
        return true;
    }
    // n 4-byte values (floats or int32) into out.
    bool Words(void* out, size_t n) {
        if (!bytes.Bytes(out, 4 * n)) return false;
        if (swap)
            for (size_t i = 0; i < n; ++i) SwapBytes32(static_cast<uint8_t*>(out) + 4 * i);
        return true;
    }
    bool Shorts(uint16_t* out, size_t n) {
        if (!bytes.Bytes(out, 2 * n)) return false;
        if (swap)
            for (size_t i = 0; i < n; ++i) SwapBytes16(out + i);
        return true;
    }
    // A count that is not negative and whose records (recordBytes each) fit the bytes left.
    bool Count(int32_t& n, size_t recordBytes) {
        return Int(n) && n >= 0 && (size_t)n <= bytes.Left() / recordBytes;
    }
};

bool ReadGroup(cGfxCursor& in, cFaceGroup& group, int32_t vertexCount, int version) {
    uint8_t nameLength;
    if (!in.bytes.U8(nameLength) || !in.bytes.Bytes(group.materialName, nameLength)) return false;
    group.materialName[nameLength] = 0;
    int32_t faces;
    if (!in.Count(faces, version >= 2 ? 6 + 12 : 6)) return false;
    // Every entry is read or computed (the normals of older files) before use.
    group.faceCount = faces;
    group.indices = new uint16_t[3 * (size_t)faces + 1];
    group.visibleIndices = new uint16_t[3 * (size_t)faces + 1];
    group.faceNormals = new Vec3[(size_t)faces + 1];
    if (!in.Shorts(group.indices, 3 * (size_t)faces)) return false;
    for (size_t i = 0; i < 3 * (size_t)faces; ++i)
        if (group.indices[i] >= vertexCount) return false;
    ResetVisible(group);
    if (version >= 2 && !in.Words(group.faceNormals, 3 * (size_t)faces)) return false;
    int32_t lightmapFlag;
    if (!in.Int(lightmapFlag)) return false;
    if (lightmapFlag != 0) {
        if ((size_t)faces > in.bytes.Left() / 48) return false;
        group.lightmapCoords = new int32_t[12 * (size_t)faces + 1]();
        if (!in.Words(group.lightmapCoords, 12 * (size_t)faces)) return false;
    }
    return in.Words(group.ambient, 4) && in.Words(group.diffuse, 4) && in.Words(group.specular, 4);
}

bool ReadMesh(cGfxCursor& in, cMesh& mesh, int version) {
    std::snprintf(mesh.name, sizeof mesh.name, "unknow");
    uint8_t nameLength;
    char fileName[256];
    if (!in.bytes.Skip(4) || !in.bytes.U8(nameLength) || !in.bytes.Bytes(fileName, nameLength)) return false;
    if (nameLength != 0) {
        size_t keep = nameLength < 8 ? nameLength : 8;
        std::memcpy(mesh.name, fileName, keep);
        mesh.name[keep] = 0;
    }
    int32_t vertices;
    if (!in.Count(vertices, version >= 2 ? 24 : 12)) return false;
    mesh.vertexCount = vertices;
    mesh.positions = new Vec3[(size_t)vertices + 1];
    mesh.normals = new Vec3[(size_t)vertices + 1];  // read, or computed for older files
    if (!in.Words(mesh.positions, 3 * (size_t)vertices)) return false;
    if (version >= 2 && !in.Words(mesh.normals, 3 * (size_t)vertices)) return false;
    int32_t coords;
    if (!in.Count(coords, 8)) return false;
    // Fewer coordinates than vertices are padded with zeros; more are kept.
    mesh.texCoordCount = coords > vertices ? coords : vertices;
    mesh.texCoords = new TexCoord[(size_t)mesh.texCoordCount + 1];
    if (!in.Words(mesh.texCoords, 2 * (size_t)coords)) return false;
    for (int32_t i = coords; i < mesh.texCoordCount; ++i) mesh.texCoords[i] = {0, 0};
    int32_t groups;
    if (!in.Count(groups, kMinGroupBytes)) return false;
    mesh.groupCount = groups;
    mesh.groups = groups ? new cFaceGroup[groups] : nullptr;
    for (int g = 0; g < groups; ++g)
        if (!ReadGroup(in, mesh.groups[g], vertices, version)) return false;
    return true;
}

// Little-endian output of the writer.
struct cGfxWriter {
    std::vector<uint8_t> out;
    void Byte(uint8_t v) { out.push_back(v); }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void Int(int32_t v) { Raw(&v, 4); }
    // n 4-byte values, zeros when the array is absent.
    void Words(const void* p, size_t n) {
        if (p)
            Raw(p, 4 * n);
        else
            out.insert(out.end(), 4 * n, 0);
    }
    void Name(const char* name) {
        size_t n = name ? std::strlen(name) : 0;
        if (n > 255) n = 255;
        Byte((uint8_t)n);
        Raw(name, n);
    }
};

// The name written for a group's base texture: the table slot's name, or the
// name the model file gave when the texture did not load.
const char* GroupTextureName(const cObject& object, const cFaceGroup& group) {
    int slot = group.baseTexture;
    if (slot != 0 && object.engine && slot > 0 && slot < kMaxTextures) {
        const cTextureSlot& texture = object.engine->textures[slot];
        if (texture.used && texture.name[0]) return texture.name;
    }
    return group.materialName;
}

}  // namespace

int cObject::LoadGfx(const char* path) {
    cFileBytes bytes(path);
    if (!bytes.ok) return 0;
    return LoadGfxMemory(bytes.data, bytes.size, path);
}

// The reader over bytes in memory; `path` (may be null) names the file for the
// update of an older version, which is skipped without one.
int cObject::LoadGfxMemory(const uint8_t* data, size_t size, const char* path) {
    cGfxCursor in{cByteCursor(data, size), true};
    uint8_t magicLength, version, flag;
    if (!in.bytes.U8(magicLength)) return 0;
    in.swap = !(magicLength > 0 && in.bytes.Left() > 0 && data[in.bytes.pos] == 'I');
    if (!in.bytes.Skip(magicLength) || !in.bytes.U8(version) || !in.bytes.U8(flag)) return 0;
    if (flag != 0) return 0;
    int32_t count;
    if (!in.Count(count, kMinMeshBytes)) return 0;
    cStagedMeshes staged(count);
    for (int k = 0; k < count; ++k)
        if (!ReadMesh(in, staged.meshes[k], version)) return 0;
    staged.Commit(this);
    LoadGroupTextures(this, path, 0);
    if (version < 2) {
        ComputeNormals();
        if (path) {
            std::printf("*** warning %s will be updated ***\n", path);
            std::fflush(stdout);
            // The very file read, whatever the case of its extension; when it
            // cannot be replaced the old file stays and the object is loaded.
            if (!WriteGfxFile(path, 0, engine ? engine->bundlePath : nullptr))
                std::fprintf(stderr, "*** %s was not updated: %s ***\n", path, std::strerror(errno));
        }
    }
    ComputeTangents();
    return 1;
}

int cObject::SaveGfx(char* path, int flag) {
    size_t length = path ? std::strlen(path) : 0;
    if (length < 3) return 0;
    std::memcpy(path + length - 3, "gfx", 3);
    return WriteGfxFile(path, flag);
}

int cObject::WriteGfxFile(const char* path, int flag, const char* within) const {
    cStagedFile staged;
    return StageGfxFile(path, flag, &staged, within) && CommitFile(&staged) ? 1 : 0;
}

int cObject::StageGfxFile(const char* path, int flag, cStagedFile* staged, const char* within) const {
    cGfxWriter w;
    w.Byte(kMagicLength);
    w.Raw(kMagic, kMagicLength);
    w.Byte(kVersion);
    w.Byte((uint8_t)flag);
    w.Int(meshCount);
    for (int k = 0; k < meshCount; ++k) {
        const cMesh& mesh = meshes[k];
        w.Int(k);
        w.Name(mesh.name);
        w.Int(mesh.vertexCount);
        w.Words(mesh.positions, 3 * (size_t)mesh.vertexCount);
        w.Words(mesh.normals, 3 * (size_t)mesh.vertexCount);
        w.Int(mesh.texCoordCount);
        w.Words(mesh.texCoords, 2 * (size_t)mesh.texCoordCount);
        w.Int(mesh.groupCount);
        for (int g = 0; g < mesh.groupCount; ++g) {
            const cFaceGroup& group = mesh.groups[g];
            w.Name(GroupTextureName(*this, group));
            w.Int(group.faceCount);
            if (group.indices)
                w.Raw(group.indices, 6 * (size_t)group.faceCount);
            else
                w.out.insert(w.out.end(), 6 * (size_t)group.faceCount, 0);
            w.Words(group.faceNormals, 3 * (size_t)group.faceCount);
            w.Int(group.lightmapCoords ? 1 : 0);
            if (group.lightmapCoords) w.Words(group.lightmapCoords, 12 * (size_t)group.faceCount);
            w.Words(group.ambient, 4);
            w.Words(group.diffuse, 4);
            w.Words(group.specular, 4);
        }
    }

    const cFilePiece piece = {w.out.data(), w.out.size()};
    return StageFile(path, &piece, 1, staged, within) ? 1 : 0;
}

// A baked group lets go of its lightmap with its coordinates and draws as it
// did before the bake; the image stays in the texture table for others that
// name it. A material's lightmap, drawn without coordinates, stays.
void cObject::FreeLightmapCoords() {
    for (int k = 0; k < meshCount; ++k)
        for (int g = 0; g < meshes[k].groupCount; ++g) {
            cFaceGroup& group = meshes[k].groups[g];
            if (group.baking) continue;  // the bake's finish insets them
            if (!group.lightmapCoords) continue;
            delete[] group.lightmapCoords;
            group.lightmapCoords = nullptr;
            group.lightmap = 0;
        }
    MaterialsChanged();
}

/* Not called by the engine itself. */

int WriteGfxHeader(FILE* file, int flag) {
    if (!file) return 0;
    uint8_t header[37];
    header[0] = kMagicLength;
    std::memcpy(header + 1, kMagic, kMagicLength);
    header[35] = kVersion;
    header[36] = (uint8_t)flag;
    return std::fwrite(header, 1, sizeof header, file) == sizeof header ? 1 : 0;
}

int ReadGfxHeader(FILE* file, int* swap, int* version) {
    uint8_t length = 0, magic[255] = {0}, value[2] = {0, 0};
    if (!file || std::fread(&length, 1, 1, file) != 1) return -1;
    if (std::fread(magic, 1, length, file) != length || std::fread(value, 1, 2, file) != 2) return -1;
    if (swap) *swap = (length == 0 || magic[0] != 'I') ? 1 : 0;
    if (version) *version = value[0];
    return value[1];
}
