// Wavefront OBJ reader: positions, texture coordinates and faces.
//
// Lines are decided by their first word (a line starting with a blank is
// skipped; blanks are spaces or tabs): "v" positions, "vt" texture coordinates (u and v; a third
// value is ignored), "f" faces; everything else ("vn", "o", "g", "s",
// "usemtl", "mtllib", comments) is skipped. A face corner is "a", "a/t",
// "a/t/n" or "a//n": only the position number is used (the texture
// coordinates go with the vertices in file order, and normals are computed).
// A negative number counts back from the last position read. A polygon of
// more than three corners becomes a fan of triangles around its first
// corner. A vertex line after face lines closes the current object, so each
// object becomes one mesh with one face group and fixed colours.
//
// Corner numbers follow the file's one-based numbering across the whole
// file. An object is read as numbered from its first face's first corner
// instead (files whose objects each restart at 1) only when that keeps more
// of its faces. A face with a corner outside its object after that is
// dropped. Numbers are parsed without the C locale, and
// a line is read whole however long it is.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address

struct cObjFace {
    int32_t a, b, c;
};

struct cObjMesh {
    int32_t vertexBase = 0;          // positions of the file before this object
    std::vector<Vec3> positions;
    std::vector<TexCoord> texCoords;
    std::vector<cObjFace> faces;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a float as "%f" does (leading blanks, optional sign); false leaves v.
bool ReadFloat(const char*& p, const char* end, float& v) {
    const char* s = p;
    while (s < end && IsBlank(*s)) ++s;
    if (s < end && *s == '+') ++s;
    float value = 0.0f;  // a number out of float range reads as 0
    auto [next, error] = std::from_chars(s, end, value);
    if (next == s || (error != std::errc() && error != std::errc::result_out_of_range)) return false;
    v = value;
    p = next;
    return true;
}

// Reads an integer as "%d" does; false leaves v.
bool ReadInt(const char*& p, const char* end, int32_t& v) {
    const char* s = p;
    while (s < end && IsBlank(*s)) ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    if (s >= end || *s < '0' || *s > '9') return false;
    int64_t value = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        if (value < 0x100000000LL) value = value * 10 + (*s - '0');
        ++s;
    }
    if (negative) value = -value;
    // Out of range: a number no object reaches, so the face is dropped later.
    v = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : (int32_t)value;
    p = s;
    return true;
}

bool Literal(const char*& p, const char* end, char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

class cObjReader {
public:
    std::vector<cObjMesh> objects;

    cObjReader(const char* text, size_t size) : p(text), end(text + size) {}

    void ReadLines() {
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
            const char* lineEnd = eol ? eol : end;
            const char* q = p;
            if (*q == 'f') {
                ReadFace(q + 1, lineEnd);
            } else if (*q == 'v') {
                if (facesSeen) FlushObject();
                ReadVertex(q + 1, lineEnd);
            }
            p = eol ? eol + 1 : end;
        }
        FlushObject();
    }

private:
    const char* p;
    const char* end;
    cObjMesh current;
    int32_t vertexTotal = 0;
    bool facesSeen = false;
    std::vector<int32_t> corners;

    void ReadVertex(const char* q, const char* lineEnd) {
        if (q < lineEnd && *q == 't') {
            TexCoord t = {0, 0};
            ++q;
            if (ReadFloat(q, lineEnd, t.u)) ReadFloat(q, lineEnd, t.v);
            current.texCoords.push_back(t);
        } else if (q < lineEnd && IsBlank(*q)) {
            Vec3 v = {0, 0, 0};
            if (ReadFloat(q, lineEnd, v.x) && ReadFloat(q, lineEnd, v.y)) ReadFloat(q, lineEnd, v.z);
            current.positions.push_back(v);
            ++vertexTotal;
        }
    }

    // Corners up to the first that does not read; their texture and normal
    // numbers are passed over. Fewer than three corners make no face.
    void ReadFace(const char* q, const char* e) {
        corners.clear();
        int32_t a = 0, unused = 0;
        while (ReadInt(q, e, a)) {
            // Relative numbers: -1 is the last position read so far.
            if (a < 0) a = (int32_t)std::max<int64_t>((int64_t)vertexTotal + 1 + a, INT32_MIN);
            corners.push_back(a);
            if (Literal(q, e, '/')) {
                if (Literal(q, e, '/')) {
                    ReadInt(q, e, unused);  // a//n
                } else {
                    ReadInt(q, e, unused);  // a/t, a/t/n
                    if (Literal(q, e, '/')) ReadInt(q, e, unused);
                }
            }
            if (q < e && !IsBlank(*q)) break;
        }
        for (size_t i = 2; i < corners.size(); ++i)
            current.faces.push_back({corners[0], corners[i - 1], corners[i]});
        facesSeen = true;
    }

    void FlushObject() {
        current.vertexBase = vertexTotal - (int32_t)current.positions.size();
        objects.push_back(std::move(current));
        current = cObjMesh();
        facesSeen = false;
    }
};

// Faces whose three corners fall inside the object when `offset` numbers its first vertex.
int32_t FacesInside(const cObjMesh& object, int64_t offset) {
    int64_t count = (int64_t)object.positions.size();
    auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < count; };
    int32_t kept = 0;
    for (const cObjFace& f : object.faces)
        if (inside(f.a) && inside(f.b) && inside(f.c)) ++kept;
    return kept;
}

// The offset that turns the object's corner numbers into its own 0-based
// indices: the file-wide numbering, unless numbering from the first face's
// first corner (files whose objects each restart at 1) keeps more faces.
// A few stray corners therefore never renumber a whole object.
int64_t CornerOffset(const cObjMesh& object) {
    int64_t fileWide = (int64_t)object.vertexBase + 1;
    if (object.faces.empty()) return fileWide;
    int64_t restart = object.faces[0].a;
    return FacesInside(object, restart) > FacesInside(object, fileWide) ? restart : fileWide;
}

}  // namespace

int cObject::LoadObj(const char* path) {
    cFileBytes bytes(path);
    if (!bytes.ok) return 0;
    return LoadObjMemory(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

int cObject::LoadObjMemory(const char* text, size_t size) {
    cObjReader reader(text ? text : "", text ? size : 0);
    reader.ReadLines();
    for (size_t k = 0; k < reader.objects.size(); ++k)
        if (reader.objects[k].positions.size() > (size_t)kMaxVertices) {
            std::printf("*** %s.obj: object %d has %d vertices, more than 16-bit indices reach ***\n", name,
                        (int)k, (int)reader.objects[k].positions.size());
            std::fflush(stdout);
            return 0;
        }

    cStagedMeshes staged((int32_t)reader.objects.size());
    for (int k = 0; k < staged.count; ++k) {
        const cObjMesh& object = reader.objects[k];
        cMesh& mesh = staged.meshes[k];
        const int32_t vertices = (int32_t)object.positions.size();
        FillVertices(mesh, object.positions, object.texCoords);

        const int64_t offset = CornerOffset(object);
        auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < vertices; };
        const int32_t kept = FacesInside(object, offset);

        mesh.groups = new cFaceGroup[1];
        mesh.groupCount = 1;
        cFaceGroup& group = mesh.groups[0];
        AllocateGroup(group, kept);
        uint16_t* out = group.indices;
        for (const cObjFace& f : object.faces)
            if (inside(f.a) && inside(f.b) && inside(f.c)) {
                *out++ = (uint16_t)(f.a - offset);
                *out++ = (uint16_t)(f.b - offset);
                *out++ = (uint16_t)(f.c - offset);
            }
        ResetVisible(group);
        for (int i = 0; i < 4; ++i) group.ambient[i] = 1.0f;
        group.diffuse[3] = 1.0f;
        group.specular[3] = 1.0f;
    }
    staged.Commit(this);
    ComputeNormals();
    return 1;
}
