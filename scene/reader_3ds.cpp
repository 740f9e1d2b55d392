// 3D Studio (.3ds) reader.
//
// The file is a tree of chunks (u16 id, u32 length counting the header, the
// data and the children). One walk collects the materials and, one triangle
// object at a time, its vertices, faces and face material lists; each object
// becomes its mesh (one face group per material list) as soon as its chunk
// ends, so the reader's own lists hold one object at a time.
// Only geometry, texture coordinates, the diffuse and specular colours, the
// transparency percentage and the first texture map name are taken.
//
// Every chunk must lie inside its parent and be at least a header long, every
// count must fit its chunk, every name must end inside it, and every face and
// vertex number must address its arrays; a file that breaks any of these is
// refused whole and the object is left untouched.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "resources/byte_cursor.h"
#include "scene/object.h"
#include "scene/reader_3ds.h"
#include "scene/reader_common.h"

namespace {

enum : uint16_t {
    kMain = 0x4D4D,
    kEditor = 0x3D3D,
    kMaterial = 0xAFFF,
    kMaterialName = 0xA000,
    kDiffuse = 0xA020,
    kSpecular = 0xA030,
    kTransparency = 0xA050,
    kTextureMap = 0xA200,
    kMapName = 0xA300,
    kColor24 = 0x0011,
    kLinearColor24 = 0x0012,
    kPercent = 0x0030,
    kFloatPercent = 0x0031,
    kNamedObject = 0x4000,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterial = 0x4130,
    kTexCoords = 0x4140,
};

// 0 % lets nothing through (opaque), 100 % everything.
float OpacityOf(float percent) {
    if (!(percent > 0)) return 1.0f;  // NaN too
    if (percent >= 100) return 0.0f;
    return 1.0f - percent / 100.0f;
}

struct c3dsMaterial {
    bool hasName = false;
    std::string name;  // at most 79 characters
    bool hasMap = false;
    std::string map;  // at most 79 characters
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {0, 0, 0};
    float factor = 1.0f;  // opacity
};

struct c3dsMaterialFaces {
    int material = -1;  // index into the model's materials, -1 none
    std::vector<int32_t> faces;
};

// As stored: the lists of vertices, faces and coordinates are copied as they stand.
struct c3dsFace {
    uint16_t a, b, c, flags;
};
static_assert(sizeof(c3dsFace) == 8, "a face is four u16 values");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lists are copied as little-endian values");

// The triangle object being read; its lists keep their room from one object to the next.
struct c3dsMesh {
    std::vector<c3dsFace> faces;
    std::vector<Vec3> vertices;
    std::vector<TexCoord> texCoords;
    char name[16] = {0};
    std::vector<c3dsMaterialFaces> lists;  // the first listCount are the material lists, in file order
    size_t listCount = 0;

    void Reset(const std::string& objectName) {
        faces.clear();
        vertices.clear();
        texCoords.clear();
        listCount = 0;
        std::snprintf(name, sizeof name, "%s", objectName.c_str());
    }
};

struct c3dsModel {
    std::vector<std::unique_ptr<c3dsMaterial>> materials;  // file order; the last is the one being filled
    cStagedMeshes meshes{0};                               // the objects read so far
};

struct cChunk {
    uint16_t id;
    size_t begin;  // offset of the header
    size_t end;    // begin + length
};

class c3dsParser {
public:
    c3dsParser(const uint8_t* data, size_t size) : in(data, size) {}

    // The walk; false for a file that is not 3DS or is damaged.
    bool Parse3ds(c3dsModel& model) {
        this->model = &model;
        colorSeen = false;
        model.materials.push_back(std::make_unique<c3dsMaterial>());
        cChunk main;
        if (!Header(in.size, main) || main.id != kMain) return false;
        bool ok =
            Walk(main.end, [&](const cChunk& c) { return c.id == kEditor ? Read3dsEditor(c.end) : true; });
        if (!ok) return false;
        // No colour anywhere: every material in use is white with a black
        // ambient, as the default material of unlisted objects is.
        if (!colorSeen)
            for (int k = 0; k < model.meshes.count; ++k)
                for (int g = 0; g < model.meshes.meshes[k].groupCount; ++g) {
                    cFaceGroup& group = model.meshes.meshes[k].groups[g];
                    for (int i = 0; i < 3; ++i) {
                        group.ambient[i] = 0.0f;
                        group.diffuse[i] = 1.0f;
                    }
                }
        return true;
    }

private:
    cByteCursor in;
    c3dsModel* model = nullptr;
    bool colorSeen = false;
    c3dsMesh mesh;                  // the triangle object being read
    std::vector<int32_t> allFaces;  // 0 .. n-1: the one list of an object without lists

    // A chunk header at the position; it must be whole and end inside `limit`.
    bool Header(size_t limit, cChunk& chunk) {
        uint32_t length;
        chunk.begin = in.pos;
        if (!in.U16(chunk.id) || !in.U32(length)) return false;
        if (length < 6 || length > limit - chunk.begin) return false;
        chunk.end = chunk.begin + length;
        return true;
    }

    // Walks the chunks from the position to `end`; each handler leaves the
    // position anywhere inside its chunk and the walk goes on at the chunk's
    // end, except where a handler asks to continue from where it stopped.
    template <class Handle>
    bool Walk(size_t end, Handle handle) {
        while (in.pos < end) {
            if (end - in.pos < 6) return in.Skip(end - in.pos);  // tail shorter than a header
            cChunk chunk;
            if (!Header(end, chunk)) return false;
            continueHere = false;
            if (!handle(chunk)) return false;
            bool here = continueHere;  // set by this handler, never left by an inner walk
            continueHere = false;
            if (!here) in.pos = chunk.end;
        }
        return true;
    }
    bool continueHere = false;

    // Zero-terminated text ending before `end`; keeps limit - 1 characters.
    bool Text(size_t end, size_t limit, std::string& out) {
        out.clear();
        for (;;) {
            uint8_t ch;
            if (in.pos >= end || !in.U8(ch)) return false;
            if (ch == 0) return true;
            if (out.size() < limit - 1) out.push_back((char)ch);
        }
    }

    // u16 count n and n records of `bytes` each, all inside `end`.
    bool Count(size_t end, size_t bytes, uint16_t& n) {
        if (in.pos + 2 > end || !in.U16(n)) return false;
        return (size_t)n * bytes <= end - in.pos;
    }

    bool Read3dsEditor(size_t end) {
        return Walk(end, [&](const cChunk& c) {
            if (c.id == kMaterial) return Read3dsMaterial(c.end);
            if (c.id != kNamedObject) return true;
            std::string name;
            if (!Text(c.end, 16, name)) return false;
            return Walk(c.end, [&](const cChunk& child) {
                return child.id == kTriangleMesh ? Read3dsMesh(child.end, name) : true;
            });
        });
    }

    bool Read3dsMaterial(size_t end) {
        c3dsMaterial& material = *model->materials.back();
        bool ok = Walk(end, [&](const cChunk& c) {
            switch (c.id) {
                case kMaterialName: material.hasName = true; return Text(c.end, 80, material.name);
                case kDiffuse: return Read3dsColor(c.end, material.diffuse);
                case kSpecular: return Read3dsColor(c.end, material.specular);
                case kTransparency: {
                    // The share of light let through, 10 % when no percentage is given.
                    float percent = 10;
                    bool read = Walk(c.end, [&](const cChunk& sub) {
                        if (sub.id == kPercent) {
                            uint16_t whole;
                            if (in.pos + 2 > sub.end || !in.U16(whole)) return false;
                            percent = whole;
                        } else if (sub.id == kFloatPercent) {
                            float fraction;  // 0 to 1
                            if (in.pos + 4 > sub.end || !in.Bytes(&fraction, 4)) return false;
                            percent = fraction * 100;
                        }
                        return true;
                    });
                    material.factor = OpacityOf(percent);
                    return read;
                }
                case kTextureMap:
                    return Walk(c.end, [&](const cChunk& sub) {
                        if (sub.id != kMapName) return true;
                        material.hasMap = true;
                        return Text(sub.end, 80, material.map);
                    });
                default: return true;
            }
        });
        model->materials.push_back(std::make_unique<c3dsMaterial>());
        return ok;
    }

    bool Read3dsColor(size_t end, float color[3]) {
        return Walk(end, [&](const cChunk& c) {
            if (c.id != kColor24 && c.id != kLinearColor24) return true;
            uint8_t rgb[3];
            if (c.end - in.pos < 3 || !in.Bytes(rgb, 3)) return false;
            for (int i = 0; i < 3; ++i) color[i] = rgb[i] / 255.0f;
            if (rgb[0] || rgb[1] || rgb[2]) colorSeen = true;
            return true;
        });
    }

    bool Read3dsMesh(size_t end, const std::string& name) {
        mesh.Reset(name);
        bool ok = Walk(end, [&](const cChunk& c) {
            uint16_t n;
            switch (c.id) {
                case kVertexList:
                    if (!Count(c.end, 12, n)) return false;
                    mesh.vertices.resize(n);
                    return in.Bytes(mesh.vertices.data(), 12 * (size_t)n);
                case kFaceList:
                    if (!Count(c.end, 8, n)) return false;
                    mesh.faces.resize(n);
                    if (!in.Bytes(mesh.faces.data(), 8 * (size_t)n)) return false;
                    continueHere = true;  // its sub-chunks are walked as siblings
                    return true;
                case kFaceMaterial: return Read3dsFaceMaterial(c.end);
                case kTexCoords:
                    if (!Count(c.end, 8, n)) return false;
                    mesh.texCoords.resize(n);
                    return in.Bytes(mesh.texCoords.data(), 8 * (size_t)n);
                default: return true;
            }
        });
        return ok && Consistent() && (AddMesh(), true);
    }

    bool Read3dsFaceMaterial(size_t end) {
        std::string name;
        if (!Text(end, 80, name)) return false;
        if (mesh.listCount == mesh.lists.size()) mesh.lists.emplace_back();
        c3dsMaterialFaces& list = mesh.lists[mesh.listCount];
        list.material = -1;
        for (size_t i = 0; i < model->materials.size(); ++i)
            if (model->materials[i]->hasName && model->materials[i]->name == name) {
                list.material = (int)i;
                break;
            }
        uint16_t n;
        if (!Count(end, 2, n)) return false;
        list.faces.resize(n);
        for (int32_t& face : list.faces) {
            uint16_t number;
            if (!in.U16(number)) return false;
            face = number;
        }
        ++mesh.listCount;
        return true;
    }

    // Every face number of a used list and every corner of the faces it
    // names address the object's arrays.
    bool Consistent() const {
        const size_t v = mesh.vertices.size();
        if (mesh.listCount == 0)
            for (const c3dsFace& f : mesh.faces)
                if (f.a >= v || f.b >= v || f.c >= v) return false;
        for (size_t l = 0; l < mesh.listCount; ++l) {
            const c3dsMaterialFaces& list = mesh.lists[l];
            if (list.material < 0) continue;
            for (int32_t k : list.faces) {
                if (k < 0 || (size_t)k >= mesh.faces.size()) return false;
                const c3dsFace& f = mesh.faces[k];
                if (f.a >= v || f.b >= v || f.c >= v) return false;
            }
        }
        return true;
    }

    // The object read becomes the next mesh. Without face material lists it
    // is one group of all its faces in the default material.
    void AddMesh() {
        static const c3dsMaterial defaultMaterial;
        cMesh& out = model->meshes.Append();
        FillVertices(out, mesh.vertices, mesh.texCoords);
        std::snprintf(out.name, sizeof out.name, "%.7s", mesh.name);
        const bool listed = mesh.listCount > 0;
        if (!listed) {
            allFaces.resize(mesh.faces.size());
            for (size_t k = 0; k < mesh.faces.size(); ++k) allFaces[k] = (int32_t)k;
        }
        auto faces = [&](size_t l) -> const std::vector<int32_t>& {
            return listed ? mesh.lists[l].faces : allFaces;
        };
        auto used = [&](size_t l) { return (!listed || mesh.lists[l].material >= 0) && !faces(l).empty(); };
        const size_t listCount = listed ? mesh.listCount : 1;
        for (size_t l = 0; l < listCount; ++l)
            if (used(l)) ++out.groupCount;
        out.groups = out.groupCount ? new cFaceGroup[out.groupCount] : nullptr;
        int g = 0;
        for (size_t l = 0; l < listCount; ++l) {
            if (!used(l)) continue;
            const c3dsMaterial& material =
                listed ? *model->materials[mesh.lists[l].material] : defaultMaterial;
            cFaceGroup& group = out.groups[g++];
            AllocateGroup(group, (int32_t)faces(l).size());
            for (int c = 0; c < 3; ++c) {
                group.diffuse[c] = material.diffuse[c];
                group.ambient[c] = material.ambient[c];
                group.specular[c] = material.specular[c];
            }
            group.diffuse[3] = group.ambient[3] = group.specular[3] = material.factor;
            // The map's file name as written ("wood.JPG"); the lookup also
            // tries it without its extension ("wood").
            if (material.hasMap) std::snprintf(group.materialName, sizeof group.materialName, "%s", material.map.c_str());
            uint16_t* indices = group.indices;
            for (int32_t k : faces(l)) {
                const c3dsFace& f = mesh.faces[k];
                *indices++ = f.a;
                *indices++ = f.b;
                *indices++ = f.c;
            }
            ResetVisible(group);
        }
    }
};

}  // namespace

int cObject::Load3ds(const char* path) {
    cFileBytes bytes(path);
    if (!bytes.ok) return 0;
    return Load3dsMemory(bytes.data, bytes.size, path);
}

int cObject::Load3dsMemory(const uint8_t* data, size_t size, const char* path) {
    c3dsModel model;
    c3dsParser parser(data, size);
    if (!parser.Parse3ds(model)) return 0;
    model.meshes.Commit(this);
    LoadGroupTextures(this, path, 1);
    // A material that lets light through is drawn in the transparent pass.
    for (int i = 0; i < meshCount; ++i)
        for (int g = 0; g < meshes[i].groupCount; ++g)
            if (meshes[i].groups[g].diffuse[3] < 1.0f) {
                meshes[i].groups[g].transparent = 1;
                hasTransparent = 1;
            }
    ComputeNormals();
    return 1;
}

/* Not called by the engine itself. */

size_t Read3dsBytes(cByteCursor& in, void* out, size_t n) { return in.Bytes(out, n) ? n : 0; }

int Seek3ds(cByteCursor& in, long offset) {
    if (offset < 0 || (unsigned long)offset > in.size) return -1;
    in.pos = (size_t)offset;
    return 0;
}

long Tell3ds(const cByteCursor& in) { return (long)in.pos; }
