// Helpers the three model readers share: a file's bytes mapped or read whole, and the
// staging of a model that is handed to the object only once it is complete,
// so that a reader which gives up leaves the object as it found it.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "engine/files.h"
#include "scene/object.h"

// A file's bytes, mapped read-only (read into memory where it cannot be mapped).
struct cFileBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool ok = false;

    explicit cFileBytes(const char* path) {
        int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) return;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size = (size_t)st.st_size;
            if (size == 0) {
                ok = true;
            } else {
                void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (p != MAP_FAILED) {
                    mapped = p;
                    data = static_cast<const uint8_t*>(p);
                    ok = true;
                }
            }
        }
        ::close(fd);
        if (!ok && path && ReadWholeFile(path, copy)) {
            data = copy.data();
            size = copy.size();
            ok = true;
        }
    }
    ~cFileBytes() {
        if (mapped) ::munmap(mapped, size);
    }
    cFileBytes(const cFileBytes&) = delete;
    cFileBytes& operator=(const cFileBytes&) = delete;

private:
    void* mapped = nullptr;
    std::vector<uint8_t> copy;
};

// Streams a text file through one reused buffer instead of mapping it whole
// (a big model costs its pages once, not twice): `consume(begin, end)` gets
// whole lines, each ending in LF or CR (the LF of a CR LF may begin the next
// piece), and at the end the file's last line when it has no line end (a
// line cut by the buffer's end waits for the next read; the buffer grows for
// a line longer than it); it answers false to stop the reading. A file that
// is not regular is read whole and handed over at once. False when the file
// does not open or a read fails.
template <class Consume>
bool StreamLines(const char* path, size_t chunk, Consume consume) {
    int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) return false;
        const char* text = reinterpret_cast<const char*>(bytes.data());
        consume(text, text + bytes.size());
        return true;
    }
    std::vector<char> buffer(chunk > 0 ? chunk : 1);
    size_t kept = 0;  // the start of a line at the buffer's start
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        const char* begin = buffer.data();
        const char* end = begin + kept + (size_t)got;
        if (got == 0) {
            if (kept) consume(begin, end);
            break;
        }
        const char* rest = end;  // after the last line end read
        while (rest > begin + kept && rest[-1] != '\n' && rest[-1] != '\r') --rest;
        if (rest == begin + kept) rest = begin;
        if (rest != begin && !consume(begin, rest)) break;
        kept = (size_t)(end - rest);
        if (kept && rest != begin) std::memmove(buffer.data(), rest, kept);
    }
    ::close(fd);
    return true;
}

// Meshes being read: owned here until Commit hands them to the object.
struct cStagedMeshes {
    cMesh* meshes = nullptr;
    int32_t count = 0;

    explicit cStagedMeshes(int32_t n)
        : meshes(n > 0 ? new cMesh[n] : nullptr), count(n > 0 ? n : 0), capacity(count) {}
    ~cStagedMeshes() { FreeMeshArray(meshes, count); }
    cStagedMeshes(const cStagedMeshes&) = delete;
    cStagedMeshes& operator=(const cStagedMeshes&) = delete;

    // One more empty mesh at the end (the array grows as a reader finds meshes).
    cMesh& Append() {
        if (count == capacity) {
            capacity = capacity ? 2 * capacity : 4;
            cMesh* grown = new cMesh[capacity];
            for (int32_t k = 0; k < count; ++k) grown[k] = meshes[k];  // the arrays move with the records
            delete[] meshes;
            meshes = grown;
        }
        return meshes[count++];
    }

    // The object takes the meshes (it had none: readers fill empty objects).
    void Commit(cObject* object) {
        FreeMeshArray(object->meshes, object->meshCount);
        object->meshes = meshes;
        object->meshCount = count;
        meshes = nullptr;
        count = 0;
        capacity = 0;
    }

private:
    int32_t capacity = 0;
};

// Maps the whole pages of a large block in one call instead of one fault per
// page as its first writes reach them.
inline void MapPages(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kPage = 4096;
    if (bytes >= 16 * kPage) {
        const uintptr_t first = ((uintptr_t)block + kPage - 1) & ~(uintptr_t)(kPage - 1);
        const uintptr_t last = ((uintptr_t)block + bytes) & ~(uintptr_t)(kPage - 1);
        ::madvise((void*)first, last - first, MADV_POPULATE_WRITE);  // a kernel without it just faults
    }
#endif
}

// A zeroed array of n (+1 spare) elements, its pages mapped at once.
template <class T>
T* NewZeroed(size_t n) {
    T* array = new T[n + 1];
    const size_t bytes = sizeof(T) * (n + 1);
    MapPages(array, bytes);
    std::memset((void*)array, 0, bytes);
    return array;
}

// Allocates a group's index, visible and face-normal arrays for faceCount triangles.
inline void AllocateGroup(cFaceGroup& group, int32_t faceCount) {
    group.faceCount = faceCount;
    group.indices = NewZeroed<uint16_t>(3 * (size_t)faceCount);
    group.visibleIndices = NewZeroed<uint16_t>(3 * (size_t)faceCount);
    group.faceNormals = NewZeroed<Vec3>((size_t)faceCount);
}

// The visible list starts as a copy of the index list.
inline void ResetVisible(cFaceGroup& group) {
    for (size_t i = 0; i < 3 * (size_t)group.faceCount; ++i) group.visibleIndices[i] = group.indices[i];
    group.visibleCount = group.faceCount;
}

// Vertex arrays of a mesh: V positions and normals, T coordinates (at least V, zero-padded).
inline void AllocateVertices(cMesh& mesh, int32_t vertexCount, int32_t texCoordCount) {
    if (texCoordCount < vertexCount) texCoordCount = vertexCount;
    mesh.vertexCount = vertexCount;
    mesh.texCoordCount = texCoordCount;
    mesh.positions = NewZeroed<Vec3>((size_t)vertexCount);
    mesh.normals = NewZeroed<Vec3>((size_t)vertexCount);
    mesh.texCoords = NewZeroed<TexCoord>((size_t)texCoordCount);
}

// A mesh's vertex arrays from a reader's lists (coordinates zero-padded to the vertices).
inline void FillVertices(cMesh& mesh, const std::vector<Vec3>& positions,
                         const std::vector<TexCoord>& texCoords) {
    AllocateVertices(mesh, (int32_t)positions.size(), (int32_t)texCoords.size());
    if (!positions.empty()) std::memcpy(mesh.positions, positions.data(), sizeof(Vec3) * positions.size());
    if (!texCoords.empty())
        std::memcpy(mesh.texCoords, texCoords.data(), sizeof(TexCoord) * texCoords.size());
}

// Once the meshes are the object's: every group's material textures from the
// name its file gave (a file name with byFileName, see LoadMaterialTextures),
// and the baked lightmap of groups with lightmap coordinates. A map that is
// not found at all is said on standard error, naming the model's file. The
// groups that name a map already looked up take what it found. `stopped`,
// when given, is asked before each map is looked up; when it answers true
// the loading ends there and false is answered.
inline bool LoadGroupTextures(cObject* object, const char* file, int byFileName,
                              const std::function<bool()>& stopped = {}) {
    // What a map's lookup gave its first group.
    struct cFound {
        int16_t slots[7];
        uint8_t transparent;
    };
    auto slotsOf = [](cFaceGroup& group) {
        return std::array<int16_t*, 7>{&group.baseTexture, &group.bumpTexture, &group.bumpInverse,
                                       &group.normalMap,   &group.specularMap, &group.envMap,
                                       &group.lightmap};
    };
    std::unordered_map<std::string, cFound> looked;
    for (int k = 0; k < object->meshCount; ++k)
        for (int g = 0; g < object->meshes[k].groupCount; ++g) {
            cFaceGroup& group = object->meshes[k].groups[g];
            if (group.materialName[0]) {
                const std::string map = group.materialName;
                const auto before = looked.find(map);
                if (before != looked.end()) {
                    for (int s = 0; s < 7; ++s) *slotsOf(group)[s] = before->second.slots[s];
                    group.transparent = before->second.transparent;
                } else {
                    if (stopped && stopped()) return false;
                    if (!object->LoadMaterialTextures(k, g, group.materialName, byFileName)) {
                        const std::string why = "its material map " + map + " was not found";
                        object->engine->SayCannotUse(file ? file : object->name, why.c_str());
                    }
                    cFound& found = looked[map];
                    for (int s = 0; s < 7; ++s) found.slots[s] = *slotsOf(group)[s];
                    found.transparent = group.transparent;
                }
            }
            if (group.lightmapCoords) object->LoadLightmapTexture(k, g);
        }
    return true;
}
