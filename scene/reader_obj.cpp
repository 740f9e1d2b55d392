// Wavefront OBJ reader: positions, texture coordinates and faces.
//
// Lines are decided by their first word (a line starting with a blank is
// skipped; blanks are spaces or tabs): "v" positions, "vt" texture coordinates (u and v; a third
// value is ignored), "f" faces; everything else ("vn", "o", "g", "s",
// "usemtl", "mtllib", comments) is skipped. A face corner is "a", "a/t",
// "a/t/n" or "a//n": only the position number is used (the texture
// coordinates go with the vertices in file order, and normals are computed).
// A negative number counts back from the last position read. A convex
// polygon of more than three corners becomes a fan of triangles around its
// first corner; a concave one is cut into triangles by ear clipping in its
// own plane, so that it keeps its outline. A vertex line after face lines closes the current object, so each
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
#include <cmath>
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

// A face of more than three corners: its fan's first triangle in the object's
// faces, and its corner numbers in the object's polygon corners.
struct cObjPolygon {
    size_t face, corner;
    int32_t count;
};

// Inside tests that ear clipping may spend on one file; past them polygons
// keep their fan, so that no file takes long to read.
constexpr int64_t kEarClipBudget = int64_t(1) << 27;

struct cPoint2 {
    double x, y;
};

double Turn(const cPoint2& a, const cPoint2& b, const cPoint2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// p inside triangle abc (counter-clockwise) or on one of its edges.
bool InTriangle(const cPoint2& a, const cPoint2& b, const cPoint2& c, const cPoint2& p) {
    return Turn(a, b, p) >= 0 && Turn(b, c, p) >= 0 && Turn(c, a, p) >= 0;
}

bool Same(const cPoint2& a, const cPoint2& b) { return a.x == b.x && a.y == b.y; }

// Cuts polygon `corner` (n > 3 indices into `positions`) into n - 2 triangles
// by ear clipping in its plane, in its own winding, into `out`. Answers false,
// writing nothing, when the fan around the first corner already covers it: a
// convex polygon, or one without area. `budget` counts down the inside tests;
// once it runs out the rest of the polygon is fanned.
bool EarClip(const std::vector<Vec3>& positions, const int32_t* corner, int32_t n, cObjFace* out,
             int64_t& budget) {
    // The plane's normal (Newell), then the corners on the two axes it leans
    // least on, turned so that the polygon runs counter-clockwise.
    double nx = 0, ny = 0, nz = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Vec3& p = positions[corner[i]];
        const Vec3& q = positions[corner[(i + 1) % n]];
        nx += (double(p.y) - q.y) * (double(p.z) + q.z);
        ny += (double(p.z) - q.z) * (double(p.x) + q.x);
        nz += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax + ay + az > 0)) return false;  // no area, or not a number
    std::vector<cPoint2> pt(n);
    for (int32_t i = 0; i < n; ++i) {
        const Vec3& p = positions[corner[i]];
        if (az >= ax && az >= ay)
            pt[i] = {nz > 0 ? p.x : -p.x, p.y};
        else if (ax >= ay)
            pt[i] = {nx > 0 ? p.y : -p.y, p.z};
        else
            pt[i] = {ny > 0 ? p.z : -p.z, p.x};
    }
    std::vector<int32_t> prev(n), next(n);
    bool convex = true;
    for (int32_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
        if (Turn(pt[prev[i]], pt[i], pt[next[i]]) < 0) convex = false;
    }
    if (convex) return false;

    auto emit = [&](int32_t a, int32_t b, int32_t c) { *out++ = {corner[a], corner[b], corner[c]}; };
    // An ear: a corner turning left whose triangle holds no other corner that
    // turns right (a corner on the same spot, as where an exporter's cut
    // through a ring runs twice, does not count).
    auto isEar = [&](int32_t b) {
        const int32_t a = prev[b], c = next[b];
        if (Turn(pt[a], pt[b], pt[c]) <= 0) return false;
        for (int32_t p = next[c]; p != a; p = next[p]) {
            --budget;
            if (Same(pt[p], pt[a]) || Same(pt[p], pt[b]) || Same(pt[p], pt[c])) continue;
            if (Turn(pt[prev[p]], pt[p], pt[next[p]]) <= 0 && InTriangle(pt[a], pt[b], pt[c], pt[p]))
                return false;
        }
        return true;
    };
    int32_t left = n, at = 0;
    while (left > 3 && budget > 0) {
        int32_t ear = -1;
        for (int32_t k = 0, b = at; k < left; ++k, b = next[b])
            if (isEar(b)) {
                ear = b;
                break;
            }
        if (ear < 0)  // no proper ear (the outline crosses itself): cut a straight corner, else any
            for (int32_t k = 0, b = at; k < left && ear < 0; ++k, b = next[b])
                if (Turn(pt[prev[b]], pt[b], pt[next[b]]) == 0) ear = b;
        if (ear < 0) ear = at;
        emit(prev[ear], ear, next[ear]);
        next[prev[ear]] = next[ear];
        prev[next[ear]] = prev[ear];
        at = next[ear];
        --left;
    }
    // What is left (the last triangle, or all that the budget did not reach) as a fan.
    for (int32_t k = 2, b = next[next[at]]; k < left; ++k, b = next[b]) emit(at, prev[b], b);
    return true;
}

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
    std::vector<cObjPolygon> polygons;
    std::vector<int32_t> polygonCorners;
    int64_t earClipBudget = kEarClipBudget;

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
        if (corners.size() > 3) {
            polygons.push_back({faces.size(), polygonCorners.size(), (int32_t)corners.size()});
            polygonCorners.insert(polygonCorners.end(), corners.begin(), corners.end());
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
        Triangulate(offset, inside);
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
        polygons.clear();
        polygonCorners.clear();
    }

    // Every concave polygon of the object whose corners all lie inside it
    // replaces its fan by the triangles of its outline (as many, in place).
    template <class Inside>
    void Triangulate(int64_t offset, Inside inside) {
        std::vector<int32_t> local;
        for (const cObjPolygon& polygon : polygons) {
            const int32_t* corner = polygonCorners.data() + polygon.corner;
            local.resize(polygon.count);
            bool all = true;
            for (int32_t i = 0; i < polygon.count && all; ++i) {
                all = inside(corner[i]);
                local[i] = (int32_t)(corner[i] - offset);
            }
            if (!all || earClipBudget <= 0) continue;
            cObjFace* fan = faces.data() + polygon.face;
            if (!EarClip(positions, local.data(), polygon.count, fan, earClipBudget)) continue;
            for (int32_t t = 0; t < polygon.count - 2; ++t) {
                fan[t].a = (int32_t)(fan[t].a + offset);
                fan[t].b = (int32_t)(fan[t].b + offset);
                fan[t].c = (int32_t)(fan[t].c + offset);
            }
        }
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
