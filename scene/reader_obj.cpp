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
//
// The file streams through one buffer and each object becomes its mesh as
// soon as it closes, so the reader's own lists hold one object at a time.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/reader_obj.h"

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address
constexpr size_t kReadChunk = size_t(1) << 20;

struct cObjFace {
    int32_t a, b, c;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^k, exact as floats for k <= 10.
constexpr float kPowersOfTen[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Reads a float as "%f" does (leading blanks, optional sign); false leaves v.
// A plain decimal ("-12.5", "930.000000") whose digits, trailing zeros of
// the fraction dropped, make an integer below 2^24 is one exact division of
// two exact floats, so it rounds as the full conversion (which takes every
// other form) would round it.
bool ReadFloat(const char*& p, const char* end, float& v) {
    const char* s = p;
    while (s < end && IsBlank(*s)) ++s;
    if (s < end && *s == '+') ++s;
    {
        const char* q = s;
        const bool negative = q < end && *q == '-';
        if (negative) ++q;
        uint64_t mantissa = 0;
        int digits = 0, decimals = 0;
        while (q < end && IsDigit(*q) && digits < 19)
            mantissa = mantissa * 10 + (uint64_t)(*q++ - '0'), ++digits;
        const bool whole = digits > 0;
        if (whole && q < end && *q == '.') {
            ++q;
            while (q < end && IsDigit(*q) && digits < 19)
                mantissa = mantissa * 10 + (uint64_t)(*q++ - '0'), ++digits, ++decimals;
        }
        if (whole && (q == end || (!IsDigit(*q) && *q != 'e' && *q != 'E' && *q != '.'))) {
            while (decimals > 0 && mantissa % 10 == 0) mantissa /= 10, --decimals;
            if (mantissa < (uint64_t(1) << 24) && decimals <= 10) {
                const float value = (float)mantissa / kPowersOfTen[decimals];
                v = negative ? -value : value;
                p = q;
                return true;
            }
        }
    }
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
    if (s >= end || !IsDigit(*s)) return false;
    int64_t value = 0;
    while (s < end && IsDigit(*s)) {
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

// Faces whose three corners fall inside an object of `count` vertices when
// `offset` numbers its first vertex.
int32_t FacesInside(const std::vector<cObjFace>& faces, int64_t count, int64_t offset) {
    auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < count; };
    int32_t kept = 0;
    for (const cObjFace& f : faces)
        if (inside(f.a) && inside(f.b) && inside(f.c)) ++kept;
    return kept;
}

class cObjReader {
public:
    cStagedMeshes meshes{0};
    int32_t tooBig = -1;  // first object past 16-bit indices, -1 none
    int32_t tooBigVertices = 0;

    // The lines of [p, end): whole lines, the last one perhaps without its
    // newline. A line's values are read up to its newline, which no reading
    // step passes.
    void ReadLines(const char* p, const char* end) {
        while (p < end && tooBig < 0) {
            const char* q = p;
            if (*p == 'f') {
                q = ReadFace(p + 1, end);
            } else if (*p == 'v') {
                if (facesSeen) FlushObject();
                q = ReadVertex(p + 1, end);
            }
            if (q < end && *q == '\n') {
                p = q + 1;
            } else {
                const char* eol = static_cast<const char*>(std::memchr(q, '\n', end - q));
                p = eol ? eol + 1 : end;
            }
        }
    }

    // Closes the last object, whatever was read since the one before.
    void Finish() {
        if (tooBig < 0) FlushObject();
    }

private:
    // The object being read.
    std::vector<Vec3> positions;
    std::vector<TexCoord> texCoords;
    std::vector<cObjFace> faces;
    int32_t vertexTotal = 0;  // positions of the file so far
    bool facesSeen = false;
    std::vector<int32_t> corners;

    // Answers where the reading stopped.
    const char* ReadVertex(const char* q, const char* end) {
        if (q < end && *q == 't') {
            TexCoord t = {0, 0};
            ++q;
            if (ReadFloat(q, end, t.u)) ReadFloat(q, end, t.v);
            texCoords.push_back(t);
        } else if (q < end && IsBlank(*q)) {
            Vec3 v = {0, 0, 0};
            if (ReadFloat(q, end, v.x) && ReadFloat(q, end, v.y)) ReadFloat(q, end, v.z);
            positions.push_back(v);
            ++vertexTotal;
        }
        return q;
    }

    // Corners up to the first that does not read; their texture and normal
    // numbers are passed over. Fewer than three corners make no face.
    // Answers where the reading stopped.
    const char* ReadFace(const char* q, const char* e) {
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
        for (size_t i = 2; i < corners.size(); ++i) faces.push_back({corners[0], corners[i - 1], corners[i]});
        facesSeen = true;
        return q;
    }

    // The offset that turns the object's corner numbers into its own 0-based
    // indices: the file-wide numbering, unless numbering from the first face's
    // first corner (files whose objects each restart at 1) keeps more faces.
    // A few stray corners therefore never renumber a whole object.
    int64_t CornerOffset(int64_t vertexBase, int32_t* kept) const {
        const int64_t count = (int64_t)positions.size();
        int64_t offset = vertexBase + 1;
        *kept = FacesInside(faces, count, offset);
        if (faces.empty() || *kept == (int32_t)faces.size()) return offset;
        const int64_t restart = faces[0].a;
        const int32_t keptRestart = FacesInside(faces, count, restart);
        if (keptRestart > *kept) {
            *kept = keptRestart;
            offset = restart;
        }
        return offset;
    }

    // The object becomes the next mesh: one group of its faces inside it, fixed colours.
    void FlushObject() {
        facesSeen = false;
        const int32_t vertices = (int32_t)positions.size();
        if (positions.size() > (size_t)kMaxVertices) {
            tooBig = meshes.count;
            tooBigVertices = vertices;
            return;
        }
        cMesh& mesh = meshes.Append();
        FillVertices(mesh, positions, texCoords);

        int32_t kept = 0;
        const int64_t offset = CornerOffset((int64_t)vertexTotal - vertices, &kept);
        auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < vertices; };
        mesh.groups = new cFaceGroup[1];
        mesh.groupCount = 1;
        cFaceGroup& group = mesh.groups[0];
        AllocateGroup(group, kept);
        uint16_t* out = group.indices;
        for (const cObjFace& f : faces)
            if (inside(f.a) && inside(f.b) && inside(f.c)) {
                *out++ = (uint16_t)(f.a - offset);
                *out++ = (uint16_t)(f.b - offset);
                *out++ = (uint16_t)(f.c - offset);
            }
        ResetVisible(group);
        for (int i = 0; i < 4; ++i) group.ambient[i] = 1.0f;
        group.diffuse[3] = 1.0f;
        group.specular[3] = 1.0f;

        positions.clear();
        texCoords.clear();
        faces.clear();
    }
};

}  // namespace

// A reader that found an object too big for 16-bit indices says so and refuses the file.
static int FinishObj(cObject* object, cObjReader& reader) {
    reader.Finish();
    if (reader.tooBig >= 0) {
        std::printf("*** %s.obj: object %d has %d vertices, more than 16-bit indices reach ***\n",
                    object->name, (int)reader.tooBig, (int)reader.tooBigVertices);
        std::fflush(stdout);
        return 0;
    }
    reader.meshes.Commit(object);
    object->ComputeNormals();
    return 1;
}

int cObject::LoadObj(const char* path) {
    cObjReader reader;
    bool read = StreamLines(path, kReadChunk,
                            [&](const char* begin, const char* end) { reader.ReadLines(begin, end); });
    if (!read) return 0;
    return FinishObj(this, reader);
}

int cObject::LoadObjMemory(const char* text, size_t size) {
    cObjReader reader;
    if (text) reader.ReadLines(text, text + size);
    return FinishObj(this, reader);
}

/* Not called by the engine itself. */

int SetObjObjectMaterial(cObjMaterialList& list, int32_t object, int32_t material) {
    if (object < 0 || (size_t)object >= list.objectMaterial.size()) return 0;
    list.objectMaterial[object] = material;
    return 1;
}

int32_t AppendObjMaterial(cObjMaterialList& list, const char* name, const char* second, uint8_t v0,
                          uint8_t v1, uint8_t v2) {
    cObjMaterial m;
    std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
    std::snprintf(m.second, sizeof m.second, "%s", second ? second : "");
    m.values[0] = v0;
    m.values[1] = v1;
    m.values[2] = v2;
    list.materials.push_back(m);
    return ++list.materialCount;
}
