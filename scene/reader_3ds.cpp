// 3D Studio (.3ds) reader.
//
// The file is a tree of chunks (u16 id, u32 length counting the header, the
// data and the children). One walk collects the materials and, one triangle
// object at a time, its vertices, faces and face material lists; each object
// becomes its mesh (one face group per material list) as soon as its chunk
// ends, so the reader's own lists hold one object at a time.
// Taken: geometry, texture coordinates, smoothing groups, the diffuse and
// specular colours (bytes or floats), the transparency percentage, the
// two-sided flag and the first texture map's name, amount, tiling, offset
// and rotation. Lists name their materials wherever the materials stand in the
// file, so an object whose lists name materials not read yet waits for the
// end of the walk; faces that no list of a known material names draw in the
// default material. Where smoothing groups or map transforms part the faces
// around a position, the position becomes one vertex per part. Materials
// are found by name through a hash; the engine's stop check is asked every
// so much work, and a stop ends the load with the object left untouched.
//
// Every chunk must lie inside its parent and be at least a header long, every
// count must fit its chunk, every name must end inside it, and every face and
// vertex number of an object without lists, or of a list whose material was
// read before it, must address its arrays; a file that breaks any of these is
// refused whole and the object is left untouched. Other faces that address
// nothing are left out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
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
    kTwoSided = 0xA081,
    kMapUScale = 0xA354,
    kMapVScale = 0xA356,
    kMapUOffset = 0xA358,
    kMapVOffset = 0xA35A,
    kMapRotation = 0xA35C,
    kColorFloat = 0x0010,
    kColor24 = 0x0011,
    kLinearColor24 = 0x0012,
    kLinearColorFloat = 0x0013,
    kPercent = 0x0030,
    kFloatPercent = 0x0031,
    kNamedObject = 0x4000,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterial = 0x4130,
    kTexCoords = 0x4140,
    kSmoothing = 0x4150,
};

constexpr size_t kMaxVertices = 65536;  // 16-bit indices
// The work between two asks of the stop check: bytes walked, and for the
// meshes made from them their corners and groups (kGroupWork each).
constexpr size_t kStopCheckWork = size_t(1) << 18;
constexpr size_t kGroupWork = 64;
constexpr size_t kMapWork = kStopCheckWork / 64;  // a map looked up in the resource folder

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
    bool twoSided = false;
    // The share of the colour that the map replaces where it is drawn: its
    // texels multiply white * mapAmount + colour * (1 - mapAmount).
    float mapAmount = 1.0f;
    // The map's coordinates: turned by `rotation` degrees about the map's
    // centre, then scaled (tiling) and moved.
    float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0, rotation = 0;

    bool Transforms() const {
        return uScale != 1 || vScale != 1 || uOffset != 0 || vOffset != 0 || rotation != 0;
    }
    TexCoord Transform(TexCoord t) const {
        if (rotation != 0) {
            const double a = rotation * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
            const double u = t.u - 0.5, v = t.v - 0.5;
            t.u = float(c * u - s * v + 0.5);
            t.v = float(s * u + c * v + 0.5);
        }
        return {t.u * uScale + uOffset, t.v * vScale + vOffset};
    }
};

struct c3dsMaterialFaces {
    std::string name;   // the material as the list names it
    int material = -1;  // index into the model's materials, -1 not read (yet)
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
    std::vector<uint32_t> smoothing;  // group bits per face, empty when not given
    char name[16] = {0};
    std::vector<c3dsMaterialFaces> lists;  // the first listCount are the material lists, in file order
    size_t listCount = 0;

    void Reset(const std::string& objectName) {
        faces.clear();
        vertices.clear();
        texCoords.clear();
        smoothing.clear();
        listCount = 0;
        std::snprintf(name, sizeof name, "%s", objectName.c_str());
    }
};

// An object whose lists name a material not read when its chunk ended: its
// mesh is made once the whole file is read.
struct c3dsWaiting {
    int32_t mesh;          // the staged mesh it fills
    int32_t positionBase;  // the object-wide number of its first position
    c3dsMesh data;
};

// A group whose material names a map, and the map's amount.
struct c3dsMappedGroup {
    int32_t mesh, group;
    float amount;
};

struct c3dsModel {
    std::vector<std::unique_ptr<c3dsMaterial>> materials;  // file order; the last is the one being filled
    std::unordered_map<std::string, int> named;            // the first material of each name
    cStagedMeshes meshes{0};                               // the objects read so far
    std::vector<c3dsWaiting> waiting;
    std::vector<c3dsMappedGroup> mapped;
};

struct cChunk {
    uint16_t id;
    size_t begin;  // offset of the header
    size_t end;    // begin + length
};

class c3dsParser {
public:
    c3dsParser(const uint8_t* data, size_t size, bool (*stop)()) : in(data, size), stop(stop) {}

    // The walk; false for a file that is not 3DS or is damaged, or when the
    // stop check said stop (`stopped`).
    bool Parse3ds(c3dsModel& model) {
        this->model = &model;
        colorSeen = false;
        model.materials.push_back(std::make_unique<c3dsMaterial>());
        cChunk main;
        if (!Header(in.size, main) || main.id != kMain) return false;
        bool ok =
            Walk(main.end, [&](const cChunk& c) { return c.id == kEditor ? Read3dsEditor(c.end) : true; });
        if (!ok) return false;
        // The objects that named materials not read before them.
        for (c3dsWaiting& w : model.waiting) {
            for (size_t l = 0; l < w.data.listCount; ++l)
                if (w.data.lists[l].material < 0) w.data.lists[l].material = FindMaterial(w.data.lists[l].name);
            if (!BuildMesh(w.mesh, w.data, w.positionBase, false)) return false;
        }
        model.waiting.clear();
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

    // Asks the stop check once kStopCheckWork was done since the last ask
    // (the first time at once); once it said stop, the answer stays.
    bool Stopped(size_t units = 0) {
        work += units;
        if (!stopped && stop && in.pos + work >= nextAsk) {
            nextAsk = in.pos + work + kStopCheckWork;
            stopped = stop();
        }
        return stopped;
    }
    bool stopped = false;

private:
    cByteCursor in;
    bool (*stop)() = nullptr;
    size_t work = 0;  // besides the bytes walked
    size_t nextAsk = 0;
    c3dsModel* model = nullptr;
    bool colorSeen = false;
    c3dsMesh mesh;              // the triangle object being read
    int32_t positionTotal = 0;  // positions of the objects read so far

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
            if (Stopped()) return false;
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
                    bool read = Walk(c.end, [&](const cChunk& sub) { return Percentage(sub, percent); });
                    material.factor = OpacityOf(percent);
                    return read;
                }
                case kTwoSided: material.twoSided = true; return true;
                case kTextureMap:
                    return Walk(c.end, [&](const cChunk& sub) {
                        float* value = nullptr;
                        switch (sub.id) {
                            case kMapName: material.hasMap = true; return Text(sub.end, 80, material.map);
                            case kPercent:
                            case kFloatPercent: {
                                float percent = 100;
                                if (!Percentage(sub, percent)) return false;
                                // What is no number is as no amount: the whole map.
                                const bool whole = !(percent < 100);
                                material.mapAmount = whole ? 1.0f : std::max(percent, 0.0f) / 100;
                                return true;
                            }
                            case kMapUScale: value = &material.uScale; break;
                            case kMapVScale: value = &material.vScale; break;
                            case kMapUOffset: value = &material.uOffset; break;
                            case kMapVOffset: value = &material.vOffset; break;
                            case kMapRotation: value = &material.rotation; break;
                            default: return true;
                        }
                        float read;
                        if (sub.end - in.pos < 4 || !in.Bytes(&read, 4)) return false;
                        // A scale of 0 or a value that is no number places nothing: kept as it was.
                        const bool scale = sub.id == kMapUScale || sub.id == kMapVScale;
                        if (std::isfinite(read) && std::fabs(read) < 1e6f && !(scale && read == 0))
                            *value = read;
                        return true;
                    });
                default: return true;
            }
        });
        if (material.hasName) model->named.emplace(material.name, int(model->materials.size() - 1));
        model->materials.push_back(std::make_unique<c3dsMaterial>());
        return ok;
    }

    // A percentage sub-chunk into `percent`: a u16 of whole percents or a
    // float fraction of 1; other sub-chunks leave it. False when too short.
    bool Percentage(const cChunk& sub, float& percent) {
        if (sub.id == kPercent) {
            uint16_t whole;
            if (in.pos + 2 > sub.end || !in.U16(whole)) return false;
            percent = whole;
        } else if (sub.id == kFloatPercent) {
            float fraction;
            if (in.pos + 4 > sub.end || !in.Bytes(&fraction, 4)) return false;
            percent = fraction * 100;
        }
        return true;
    }

    // Bytes (each / 255) or floats (0 to 1; beyond it, and what is no number, clamped).
    bool Read3dsColor(size_t end, float color[3]) {
        return Walk(end, [&](const cChunk& c) {
            if (c.id == kColor24 || c.id == kLinearColor24) {
                uint8_t rgb[3];
                if (c.end - in.pos < 3 || !in.Bytes(rgb, 3)) return false;
                for (int i = 0; i < 3; ++i) color[i] = rgb[i] / 255.0f;
            } else if (c.id == kColorFloat || c.id == kLinearColorFloat) {
                float rgb[3];
                if (c.end - in.pos < 12 || !in.Bytes(rgb, 12)) return false;
                for (int i = 0; i < 3; ++i) color[i] = rgb[i] > 0 ? std::min(rgb[i], 1.0f) : 0.0f;
            } else {
                return true;
            }
            if (color[0] > 0 || color[1] > 0 || color[2] > 0) colorSeen = true;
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
                case kSmoothing: {
                    // A u32 of group bits per face; a chunk that does not hold
                    // one for every face is left out (the faces stay smooth).
                    mesh.smoothing.clear();
                    const size_t faces = mesh.faces.size();
                    if (faces == 0 || (c.end - in.pos) / 4 < faces) return true;
                    mesh.smoothing.resize(faces);
                    return in.Bytes(mesh.smoothing.data(), 4 * faces);
                }
                default: return true;
            }
        });
        return ok && Consistent() && AddMesh();
    }

    bool Read3dsFaceMaterial(size_t end) {
        std::string name;
        if (!Text(end, 80, name)) return false;
        if (mesh.listCount == mesh.lists.size()) mesh.lists.emplace_back();
        c3dsMaterialFaces& list = mesh.lists[mesh.listCount];
        list.material = FindMaterial(name);
        list.name = std::move(name);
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

    // The first material of that name read so far, -1 none.
    int FindMaterial(const std::string& name) const {
        const auto found = model->named.find(name);
        return found == model->named.end() ? -1 : found->second;
    }

    // Every face number of a list of a known material and every corner of
    // the faces it names address the object's arrays; so do the corners of
    // every face of an object without lists.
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

    // The object read becomes the next mesh, at once when every list names a
    // material read before it, else once the file is read. False at a stop.
    bool AddMesh() {
        const int32_t index = model->meshes.count;
        model->meshes.Append();
        const int32_t base = positionTotal;
        positionTotal += (int32_t)mesh.vertices.size();
        for (size_t l = 0; l < mesh.listCount; ++l)
            if (mesh.lists[l].material < 0 && !mesh.lists[l].faces.empty()) {
                c3dsWaiting w{index, base, c3dsMesh()};
                w.data.faces = mesh.faces;
                w.data.vertices = mesh.vertices;
                w.data.texCoords = mesh.texCoords;
                w.data.smoothing = mesh.smoothing;
                std::memcpy(w.data.name, mesh.name, sizeof mesh.name);
                w.data.lists.assign(mesh.lists.begin(), mesh.lists.begin() + (long)mesh.listCount);
                w.data.listCount = mesh.listCount;
                model->waiting.push_back(std::move(w));
                return true;
            }
        return BuildMesh(index, mesh, base, true);
    }

    // One face group to be: its material and faces (a list's own, or those
    // kept of them); `part` parts its corners from those of other groups (0
    // when its map is not moved).
    struct cPlan {
        const c3dsMaterial* material;
        const std::vector<int32_t>* list;
        std::vector<int32_t> kept;
        uint32_t part;
        const std::vector<int32_t>& Faces() const { return list ? *list : kept; }
    };

    // A mesh from an object's lists: one group per list of a known material
    // (faces whose numbers or corners fall outside the object are left out,
    // unless `checked` says that none does), then one in the default material
    // of the faces that none of them names. False when a stop cut it short.
    bool BuildMesh(int32_t index, const c3dsMesh& m, int32_t positionBase, bool checked) {
        static const c3dsMaterial defaultMaterial;
        cMesh& out = model->meshes.meshes[index];
        std::snprintf(out.name, sizeof out.name, "%.7s", m.name);
        const size_t faceCount = m.faces.size(), v = m.vertices.size();
        auto usable = [&](int32_t k) {
            if (k < 0 || (size_t)k >= faceCount) return false;
            const c3dsFace& f = m.faces[k];
            return f.a < v && f.b < v && f.c < v;
        };
        plans.clear();
        named.assign(faceCount, 0);
        for (size_t l = 0; l < m.listCount; ++l) {
            const c3dsMaterialFaces& list = m.lists[l];
            if (list.material < 0) continue;
            const c3dsMaterial* material = model->materials[list.material].get();
            cPlan plan{material, &list.faces, {}, material->Transforms() ? uint32_t(list.material + 1) : 0u};
            if (checked) {
                for (int32_t k : list.faces) named[k] = 1;
            } else {
                plan.list = nullptr;
                plan.kept.reserve(list.faces.size());
                for (int32_t k : list.faces)
                    if (usable(k)) {
                        plan.kept.push_back(k);
                        named[k] = 1;
                    }
            }
            if (!plan.Faces().empty()) plans.push_back(std::move(plan));
        }
        cPlan rest{&defaultMaterial, nullptr, {}, 0};
        for (size_t k = 0; k < faceCount; ++k) {
            if (named[k]) {  // past the run of named faces
                const void* next = std::memchr(&named[k], 0, faceCount - k);
                if (!next) break;
                k = size_t(static_cast<const uint8_t*>(next) - named.data());
            }
            if (usable((int32_t)k)) rest.kept.push_back((int32_t)k);
        }
        if (!rest.kept.empty()) plans.push_back(std::move(rest));

        if (Stopped(3 * faceCount)) return false;
        const bool split = SplitCorners(m);
        if (split) {
            const int32_t count = (int32_t)source.size();
            AllocateVertices(out, count, count);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t p = source[k];
                out.positions[k] = m.vertices[p];
                const TexCoord t = (size_t)p < m.texCoords.size() ? m.texCoords[p] : TexCoord{0, 0};
                out.texCoords[k] = partOf[k] ? PartMaterial(partOf[k]).Transform(t) : t;
            }
            if ((size_t)count > v) {
                out.positionOf = new int32_t[(size_t)count + 1];
                for (int32_t k = 0; k < count; ++k) out.positionOf[k] = positionBase + source[k];
                out.positionCount = (int32_t)v;
            }
        } else {
            FillVertices(out, m.vertices, m.texCoords);
        }

        out.groupCount = (int32_t)plans.size();
        out.groups = out.groupCount ? new cFaceGroup[out.groupCount] : nullptr;
        size_t corner = 0;
        for (size_t g = 0; g < plans.size(); ++g) {
            const cPlan& plan = plans[g];
            if (Stopped(kGroupWork + 3 * plan.Faces().size())) return false;
            const c3dsMaterial& material = *plan.material;
            cFaceGroup& group = out.groups[g];
            AllocateGroup(group, (int32_t)plan.Faces().size());
            for (int c = 0; c < 3; ++c) {
                group.diffuse[c] = material.diffuse[c];
                group.ambient[c] = material.ambient[c];
                group.specular[c] = material.specular[c];
            }
            group.diffuse[3] = group.ambient[3] = group.specular[3] = material.factor;
            group.twoSided = material.twoSided ? 1 : 0;
            // The map's file name as written ("wood.JPG"); the lookup also
            // tries it without its extension ("wood").
            if (material.hasMap) {
                std::snprintf(group.materialName, sizeof group.materialName, "%s", material.map.c_str());
                model->mapped.push_back({index, (int32_t)g, material.mapAmount});
            }
            uint16_t* indices = group.indices;
            if (split) {
                const size_t n = 3 * plan.Faces().size();
                std::copy(vertexOf.begin() + (ptrdiff_t)corner, vertexOf.begin() + (ptrdiff_t)(corner + n),
                          indices);
                corner += n;
            } else {
                for (int32_t k : plan.Faces()) {
                    const c3dsFace& f = m.faces[k];
                    *indices++ = f.a;
                    *indices++ = f.b;
                    *indices++ = f.c;
                }
            }
            ResetVisible(group);
        }
        return true;
    }

    const c3dsMaterial& PartMaterial(uint32_t part) const { return *model->materials[part - 1]; }

    // The corners of the planned groups around each position share one
    // vertex while their faces share a smoothing group (directly or through
    // faces between them; faces of group 0 share with none) and their groups
    // place the map alike. The first part of a position keeps its vertex, the
    // others become new vertices after the positions. Fills vertexOf (per
    // corner, plan by plan), source and partOf (per vertex); false, with
    // nothing to part, when every corner keeps its position's vertex and no
    // map is moved, or when the parts would need more vertices than fit (the
    // mesh is then read as if it had neither).
    bool SplitCorners(const c3dsMesh& m) {
        const size_t v = m.vertices.size();
        bool smoothing = !m.smoothing.empty() && m.smoothing.size() == m.faces.size();
        if (smoothing) {
            // Faces that all share a group are one smooth surface, as without groups.
            uint32_t common = ~0u;
            for (uint32_t bits : m.smoothing) common &= bits;
            smoothing = common == 0;
        }
        bool moved = false;
        size_t corners = 0;
        for (const cPlan& plan : plans) {
            moved = moved || plan.part != 0;
            corners += 3 * plan.Faces().size();
        }
        if (!smoothing && !moved) return false;
        // The corners of each position, in corner order.
        cornerFace.resize(corners);
        cornerPart.resize(corners);
        cornerAt.resize(corners);
        firstCorner.assign(v + 1, 0);
        size_t c = 0;
        for (const cPlan& plan : plans)
            for (int32_t k : plan.Faces()) {
                const c3dsFace& f = m.faces[k];
                for (uint16_t p : {f.a, f.b, f.c}) {
                    cornerFace[c] = k;
                    cornerPart[c] = plan.part;
                    ++firstCorner[p + 1];
                    ++c;
                }
            }
        for (size_t p = 0; p < v; ++p) firstCorner[p + 1] += firstCorner[p];
        fill.assign(firstCorner.begin(), firstCorner.end() - 1);
        c = 0;
        for (const cPlan& plan : plans)
            for (int32_t k : plan.Faces()) {
                const c3dsFace& f = m.faces[k];
                for (uint16_t p : {f.a, f.b, f.c}) cornerAt[fill[p]++] = (uint32_t)c++;
            }

        vertexOf.resize(corners);
        source.resize(v);
        partOf.assign(v, 0);
        for (size_t p = 0; p < v; ++p) source[p] = (int32_t)p;
        keys.clear();
        for (size_t p = 0; p < v; ++p) {
            const uint32_t* at = cornerAt.data() + firstCorner[p];
            const size_t n = firstCorner[p + 1] - firstCorner[p];
            if (n == 0) continue;
            // The smoothing groups joined by the faces around the position.
            uint8_t root[32];
            auto find = [&](int b) {
                while (root[b] != b) b = root[b] = root[root[b]];
                return b;
            };
            if (smoothing) {
                for (int b = 0; b < 32; ++b) root[b] = (uint8_t)b;
                for (size_t i = 0; i < n; ++i) {
                    uint32_t bits = m.smoothing[cornerFace[at[i]]];
                    if (!bits) continue;
                    const int first = find(__builtin_ctz(bits));
                    for (bits &= bits - 1; bits; bits &= bits - 1) root[find(__builtin_ctz(bits))] = (uint8_t)first;
                }
            }
            auto key = [&](uint32_t corner) {
                uint64_t label = 0;
                if (smoothing) {
                    const uint32_t bits = m.smoothing[cornerFace[corner]];
                    label = bits ? (uint64_t)find(__builtin_ctz(bits)) : 32 + (uint64_t)cornerFace[corner];
                }
                return label << 32 | cornerPart[corner];
            };
            const uint64_t firstKey = key(at[0]);
            partOf[p] = cornerPart[at[0]];
            bool one = true;
            for (size_t i = 1; i < n && one; ++i) one = key(at[i]) == firstKey;
            if (one) {
                for (size_t i = 0; i < n; ++i) vertexOf[at[i]] = (uint16_t)p;
                continue;
            }
            keys.clear();
            for (size_t i = 0; i < n; ++i) keys.push_back({key(at[i]), at[i]});
            std::sort(keys.begin(), keys.end());
            for (size_t i = 0; i < n;) {
                size_t j = i;
                while (j < n && keys[j].first == keys[i].first) ++j;
                int32_t vertex = (int32_t)p;
                if (keys[i].first != firstKey) {
                    if (source.size() >= kMaxVertices) return false;
                    vertex = (int32_t)source.size();
                    source.push_back((int32_t)p);
                    partOf.push_back(cornerPart[keys[i].second]);
                }
                for (size_t k = i; k < j; ++k) vertexOf[keys[k].second] = (uint16_t)vertex;
                i = j;
            }
        }
        return source.size() > v || moved;
    }

    // The planned groups of the mesh being made and the splitting's scratch.
    std::vector<cPlan> plans;
    std::vector<uint8_t> named;
    std::vector<int32_t> cornerFace;
    std::vector<uint32_t> cornerPart, cornerAt, fill, firstCorner;
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    std::vector<uint16_t> vertexOf;
    std::vector<int32_t> source;
    std::vector<uint32_t> partOf;
};

}  // namespace

int cObject::Load3ds(const char* path) {
    cFileBytes bytes(path);
    if (!bytes.ok) return 0;
    return Load3dsMemory(bytes.data, bytes.size, path);
}

int cObject::Load3dsMemory(const uint8_t* data, size_t size, const char* path) {
    c3dsModel model;
    c3dsParser parser(data, size, engine ? engine->stopFn : nullptr);
    if (!parser.Parse3ds(model)) {
        loadStopped = parser.stopped ? 1 : 0;
        return 0;
    }
    model.meshes.Commit(this);
    // A stop asked before the normals are made ends the load with nothing kept.
    if (!LoadGroupTextures(this, path, 1, [&] { return parser.Stopped(kMapWork); }) ||
        parser.Stopped(kStopCheckWork)) {
        FreeGeometry();
        loadStopped = 1;
        return 0;
    }
    // A map that is drawn takes the colour's place by its amount; one not
    // found leaves the colour.
    for (const c3dsMappedGroup& mapped : model.mapped) {
        cFaceGroup& g = meshes[mapped.mesh].groups[mapped.group];
        if (g.baseTexture <= 0) continue;
        for (int c = 0; c < 3; ++c) g.diffuse[c] = mapped.amount + g.diffuse[c] * (1 - mapped.amount);
    }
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
