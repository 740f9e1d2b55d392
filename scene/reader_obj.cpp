// Wavefront OBJ reader: positions, texture coordinates, normals and faces.
//
// Lines are decided by their first word (a line starting with a blank is
// skipped; blanks are spaces or tabs): "v" positions, "vt" texture
// coordinates (u and v; a third value is ignored), "vn" normals, "f" faces;
// everything else ("vp", "o", "g", "s", "usemtl", "mtllib", comments) is
// skipped. A face corner is "a", "a/t", "a/t/n" or "a//n": the position,
// texture coordinate and normal it names, each numbered from 1 across the
// file, a negative number counting back from the last one read so far.
// A convex polygon of more than three corners becomes a fan of triangles
// around its first corner; a concave one is cut into triangles by ear
// clipping in its own plane, so that it keeps its outline. A vertex line
// ("v", "vt", "vn") after face lines ends the current object: the next one
// starts a new mesh (one face group, fixed colours) when it has positions of
// its own; its faces go on in the mesh before it when it has none.
//
// Corner numbers index the file's whole lists of positions, texture
// coordinates and normals read so far, one-based, so a face may name
// positions of earlier objects (such a corner is a copy of its position in
// the face's mesh). An object is read as numbered from its first face's
// first corner instead (files whose objects each restart at 1) only when
// that keeps more of its faces inside its own positions; its texture
// coordinate and normal numbers then count from the same number. A face with
// a position outside the file (or that object) is dropped.
//
// Every distinct corner of a mesh is one vertex. An object's first mesh
// begins with a vertex for each of its positions, in their order (as many as
// 16-bit indices reach), each taken by the first corner on it (a position no
// corner uses stays a vertex of its own); other corners on a position are
// vertices after those. A corner that names no texture coordinate takes its
// object's k-th for the object's k-th position (none: 0, 0), so files that
// number both alike read as they always did. A corner that names no normal
// gets the normal computed from the faces around its position whose corners
// there have none either, across all meshes (cMesh::normalShare, also when
// the normals are computed again). When a mesh would need more vertices than
// 16-bit indices reach, the faces from the first that does not fit go on in
// the next mesh, whose vertices are only the corners its faces name; the
// vertices of one position in any mesh say so through cMesh::positionOf.
// Corners are found by hashing, so the cost grows with the corners however
// they share positions. Numbers are parsed without the C locale, and a line
// is read whole however long it is.
//
// The file streams through one buffer; the reader keeps the file's lists and
// each mesh's vertices until the end, where the normals are computed.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/reader_obj.h"

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address
constexpr size_t kReadChunk = size_t(1) << 20;

constexpr int32_t kFree = INT32_MIN;  // a position's vertex that no corner has taken yet
constexpr int32_t kCounterClockwise = 0x901;

// A growing list of plain values whose blocks have their pages mapped at
// once: a file's lists reach tens of megabytes, each value written once.
template <class T>
class cMappedList {
public:
    cMappedList() = default;
    cMappedList(cMappedList&& other) noexcept : items(other.items), count(other.count), room(other.room) {
        other.items = nullptr;
        other.count = other.room = 0;
    }
    cMappedList(const cMappedList&) = delete;
    cMappedList& operator=(const cMappedList&) = delete;
    ~cMappedList() { std::free(items); }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const T* data() const { return items; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    void push_back(const T& value) {
        if (count == room) Grow(count + 1);
        items[count++] = value;
    }
    void reserve(size_t n) {
        if (n > room) Grow(n);
    }
    // Grows to n values, the new ones `fill`.
    void resize(size_t n, const T& fill = T()) {
        reserve(n);
        for (size_t i = count; i < n; ++i) items[i] = fill;
        count = std::max(count, n);
    }

private:
    T* items = nullptr;
    size_t count = 0, room = 0;

    void Grow(size_t n) {
        const size_t grown = std::max<size_t>({n, 2 * room, 1024});
        T* block = static_cast<T*>(std::malloc(grown * sizeof(T)));
        if (!block) throw std::bad_alloc();
        MapPages(block, grown * sizeof(T));
        if (count) std::memcpy((void*)block, items, count * sizeof(T));
        std::free(items);
        items = block;
        room = grown;
    }
};

// A file's list of plain values in blocks that never move (growing copies
// nothing), each block's pages mapped at once.
template <class T>
class cBlockList {
public:
    cBlockList() = default;
    cBlockList(const cBlockList&) = delete;
    cBlockList& operator=(const cBlockList&) = delete;
    ~cBlockList() {
        for (T* block : blocks) std::free(block);
    }

    size_t size() const { return count; }
    T& operator[](size_t i) { return blocks[i >> kShift][i & kMask]; }
    const T& operator[](size_t i) const { return blocks[i >> kShift][i & kMask]; }

    void push_back(const T& value) {
        if (count == blocks.size() << kShift) {
            T* block = static_cast<T*>(std::malloc(sizeof(T) << kShift));
            if (!block) throw std::bad_alloc();
            MapPages(block, sizeof(T) << kShift);
            blocks.push_back(block);
        }
        (*this)[count++] = value;
    }

private:
    static constexpr int kShift = 14;
    static constexpr size_t kMask = (size_t(1) << kShift) - 1;
    std::vector<T*> blocks;
    size_t count = 0;
};

// A face corner as the file numbers it: position, texture coordinate and
// normal (relative numbers resolved; 0 where a number is not given).
struct cObjCorner {
    int32_t p, t, n;
};

struct cObjFace {
    cObjCorner c[3];
};

// A triangle of a polygon's own corner numbers, as ear clipping cuts it.
struct cObjTriangle {
    int32_t a, b, c;
};

// A vertex of a mesh being built: the file's position, texture coordinate
// and normal (0-based; -1: none; n kFree: not taken, t then the coordinate
// it keeps).
struct cObjVertex {
    int32_t k, t, n;
};

// One mesh of the file: its vertices, the first positionCount of them an
// object's own positions in their order, and its triangles' indices while
// it is open.
struct cObjMeshBuild {
    cMappedList<cObjVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t positionCount = 0;
};

// Values found by a vertex's three numbers: open addressing, emptied at once
// (every entry carries the mark of the use that wrote it).
class cCornerTable {
public:
    void Clear() {
        used = 0;
        if (++mark == 0) {  // the marks went round: forget every entry
            for (cSlot& slot : slots) slot.mark = 0;
            mark = 1;
        }
    }

    // The value of `key`, -1 when it has none.
    int32_t Find(const cObjVertex& key) const {
        if (slots.empty()) return -1;
        for (size_t i = Hash(key) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            const cSlot& slot = slots[i];
            if (slot.mark != mark) return -1;
            if (slot.key.k == key.k && slot.key.t == key.t && slot.key.n == key.n) return slot.value;
        }
    }

    // Adds `key` (not in the table yet).
    void Insert(const cObjVertex& key, int32_t value) {
        if (2 * (used + 1) > slots.size()) Grow();
        Put(key, value);
        ++used;
    }

private:
    struct cSlot {
        cObjVertex key;
        int32_t value;
        uint32_t mark;
    };
    std::vector<cSlot> slots;  // a power of two, at most half full
    size_t used = 0;
    uint32_t mark = 1;

    static size_t Hash(const cObjVertex& key) {
        uint64_t h = (uint32_t)key.k * 0x9E3779B97F4A7C15ull;
        h ^= (uint32_t)key.t * 0xC2B2AE3D27D4EB4Full;
        h ^= (uint32_t)key.n * 0x165667B19E3779F9ull;
        return (size_t)(h ^ (h >> 31));
    }

    void Put(const cObjVertex& key, int32_t value) {
        size_t i = Hash(key) & (slots.size() - 1);
        while (slots[i].mark == mark) i = (i + 1) & (slots.size() - 1);
        slots[i] = {key, value, mark};
    }

    void Grow() {
        std::vector<cSlot> old;
        old.swap(slots);
        slots.assign(std::max<size_t>(1024, 2 * old.size()), cSlot{{0, 0, 0}, 0, 0});
        for (const cSlot& slot : old)
            if (slot.mark == mark) Put(slot.key, slot.value);
    }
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
// of its own corner numbers (0 to n - 1) by ear clipping in its plane, in its
// own winding, into `out`. Answers false when the fan around the first corner
// already covers it: a convex polygon, or one without area. `budget` counts
// down the inside tests; once it runs out the rest of the polygon is fanned.
bool EarClip(const cBlockList<Vec3>& positions, const int32_t* corner, int32_t n, cObjTriangle* out,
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

    auto emit = [&](int32_t a, int32_t b, int32_t c) { *out++ = {a, b, c}; };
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

// Faces whose three corners fall inside an object of `count` positions when
// `offset` numbers its first position.
int32_t FacesInside(const std::vector<cObjFace>& faces, int64_t count, int64_t offset) {
    auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < count; };
    int32_t kept = 0;
    for (const cObjFace& f : faces)
        if (inside(f.c[0].p) && inside(f.c[1].p) && inside(f.c[2].p)) ++kept;
    return kept;
}

// A file number (relative ones resolved) counted back from `total` read so far.
int32_t Relative(int32_t number, int32_t total) {
    return number < 0 ? (int32_t)std::max<int64_t>((int64_t)total + 1 + number, INT32_MIN) : number;
}

// The index into an object's `size` entries of a number when `offset` numbers
// the first; -1 when it names none of them.
int32_t LocalIndex(int32_t number, int64_t offset, size_t size) {
    const int64_t i = (int64_t)number - offset;
    return i >= 0 && i < (int64_t)size ? (int32_t)i : -1;
}

class cObjReader {
public:
    cStagedMeshes meshes{0};
    int32_t frontFace = kCounterClockwise;  // of the object read into, for its normals

    // The lines of [p, end): whole lines, the last one perhaps without its
    // newline. A line's values are read up to its newline, which no reading
    // step passes.
    void ReadLines(const char* p, const char* end) {
        while (p < end) {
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

    // Closes the last object, whatever was read since the one before, and
    // gives the meshes their normals and the marks of their shared positions.
    void Finish() {
        FlushObject();
        CloseMesh();
        if (MarkCopies()) ShareNormals();
        ComputeMeshNormals(meshes.meshes, meshes.count, frontFace, &normalSums);
        // The file's normals where its corners name them.
        for (int32_t b = 0; b < meshes.count; ++b) {
            const cMappedList<cObjVertex>& vertex = builds[b].vertices;
            for (size_t v = 0; v < vertex.size(); ++v)
                if (vertex[v].n >= 0) meshes.meshes[b].normals[v] = normals[vertex[v].n];
        }
        builds.clear();
    }

private:
    // The file's lists so far, and the object being read: where its own
    // positions, texture coordinates and normals begin in them, and its faces.
    cBlockList<Vec3> positions;
    cBlockList<TexCoord> texCoords;
    cBlockList<Vec3> normals;
    size_t objectPositions = 0, objectTexCoords = 0, objectNormals = 0;
    std::vector<cObjFace> faces;
    int32_t vertexTotal = 0;  // positions of the file so far
    int32_t texCoordTotal = 0;
    int32_t normalTotal = 0;
    bool facesSeen = false;
    std::vector<cObjCorner> corners;
    std::vector<cObjPolygon> polygons;
    std::vector<cObjCorner> polygonCorners;
    int64_t earClipBudget = kEarClipBudget;
    // Where each object's positions and texture coordinates begin, and how
    // many coordinates it has: a corner that names none takes its object's
    // k-th for its k-th position.
    struct cObjectStart {
        int64_t position, texCoord, texCoords;
    };
    std::vector<cObjectStart> objectStarts;
    // Every mesh of the file (builds[i] is meshes[i]); the last one is open
    // while `open`. In the open mesh the first vertex of a position g of its
    // object's own [rangeBase, rangeBase + rangeCount) is first[g - rangeBase].vertex
    // where that entry's mark is `mark`; every other vertex is in `others`.
    std::vector<cObjMeshBuild> builds;
    bool open = false;
    struct cFirst {
        int32_t vertex;
        uint32_t mark;
    };
    std::vector<cFirst> first;
    int64_t rangeBase = 0, rangeCount = 0;
    uint32_t mark = 0;
    cCornerTable others;
    cNormalSums normalSums;

    // Answers where the reading stopped.
    const char* ReadVertex(const char* q, const char* end) {
        if (q < end && *q == 't') {
            TexCoord t = {0, 0};
            ++q;
            if (ReadFloat(q, end, t.u)) ReadFloat(q, end, t.v);
            texCoords.push_back(t);
            ++texCoordTotal;
        } else if (q < end && *q == 'n') {
            Vec3 n = {0, 0, 0};
            ++q;
            if (ReadFloat(q, end, n.x) && ReadFloat(q, end, n.y)) ReadFloat(q, end, n.z);
            normals.push_back(n);
            ++normalTotal;
        } else if (q < end && IsBlank(*q)) {
            Vec3 v = {0, 0, 0};
            if (ReadFloat(q, end, v.x) && ReadFloat(q, end, v.y)) ReadFloat(q, end, v.z);
            positions.push_back(v);
            ++vertexTotal;
        }
        return q;
    }

    // Corners up to the first that does not read. Fewer than three corners
    // make no face. Answers where the reading stopped.
    const char* ReadFace(const char* q, const char* e) {
        corners.clear();
        cObjCorner c = {0, 0, 0};
        while (ReadInt(q, e, c.p)) {
            c.t = c.n = 0;
            if (Literal(q, e, '/')) {
                if (Literal(q, e, '/')) {
                    ReadInt(q, e, c.n);  // a//n
                } else {
                    ReadInt(q, e, c.t);  // a/t, a/t/n
                    if (Literal(q, e, '/')) ReadInt(q, e, c.n);
                }
            }
            corners.push_back(
                {Relative(c.p, vertexTotal), Relative(c.t, texCoordTotal), Relative(c.n, normalTotal)});
            if (q < e && !IsBlank(*q)) break;
        }
        if (corners.size() > 3) {
            polygons.push_back({faces.size(), polygonCorners.size(), (int32_t)corners.size()});
            polygonCorners.insert(polygonCorners.end(), corners.begin(), corners.end());
        }
        for (size_t i = 2; i < corners.size(); ++i)
            faces.push_back({{corners[0], corners[i - 1], corners[i]}});
        facesSeen = true;
        return q;
    }

    // The offset that turns the object's corner positions into its own 0-based
    // indices: the file-wide numbering, unless numbering from the first face's
    // first corner (files whose objects each restart at 1) keeps more faces.
    // A few stray corners therefore never renumber a whole object.
    int64_t CornerOffset(int64_t vertexBase) const {
        const int64_t count = (int64_t)positions.size() - vertexBase;
        int64_t offset = vertexBase + 1;
        const int32_t kept = FacesInside(faces, count, offset);
        if (faces.empty() || kept == (int32_t)faces.size()) return offset;
        const int64_t restart = faces[0].c[0].p;
        if (FacesInside(faces, count, restart) > kept) offset = restart;
        return offset;
    }

    // The object's faces become triangles of the file's meshes: a new mesh
    // for an object of positions of its own (or of nothing at all), the open
    // one for faces that only reach back to earlier positions.
    void FlushObject() {
        facesSeen = false;
        const int64_t base = (int64_t)objectPositions;
        const int64_t count = (int64_t)positions.size() - base;
        const int64_t offset = CornerOffset(base);
        const bool restart = offset != base + 1;
        const int64_t ownTexCoords = (int64_t)(texCoords.size() - objectTexCoords);
        const int64_t ownNormals = (int64_t)(normals.size() - objectNormals);
        objectStarts.push_back({base, (int64_t)objectTexCoords, ownTexCoords});

        // A corner as the vertex it wants; false when its position is none
        // of the file's (of the object's own, for an object numbered anew).
        auto resolve = [&](const cObjCorner& c, cObjVertex& want) {
            int32_t t, n;
            if (restart) {
                const int32_t k = LocalIndex(c.p, offset, (size_t)count);
                if (k < 0) return false;
                want.k = (int32_t)(base + k);
                t = LocalIndex(c.t, offset, (size_t)ownTexCoords);
                n = LocalIndex(c.n, offset, (size_t)ownNormals);
                if (t >= 0) t += (int32_t)objectTexCoords;
                if (n >= 0) n += (int32_t)objectNormals;
            } else {
                want.k = LocalIndex(c.p, 1, positions.size());
                if (want.k < 0) return false;
                t = LocalIndex(c.t, 1, texCoords.size());
                n = LocalIndex(c.n, 1, normals.size());
            }
            want.t = t >= 0 ? t : TexCoordOf(want.k);
            want.n = n;
            return true;
        };
        Triangulate(resolve);

        if (!open || count > 0 || faces.empty()) StartMesh(base, count, true);
        cObjMeshBuild* build = &builds.back();
        build->indices.reserve(build->indices.size() + 3 * faces.size());
        for (const cObjFace& f : faces) {
            cObjVertex want[3];
            if (!resolve(f.c[0], want[0]) || !resolve(f.c[1], want[1]) || !resolve(f.c[2], want[2])) continue;
            if (build->vertices.size() + 3 > (size_t)kMaxVertices) {
                size_t missing = 0;
                for (const cObjVertex& w : want) missing += Find(*build, w) < 0;
                if (build->vertices.size() + missing > (size_t)kMaxVertices) {
                    StartMesh(rangeBase, rangeCount, false);
                    build = &builds.back();
                }
            }
            for (const cObjVertex& w : want) {
                // Most corners find their position's first vertex as they want it.
                const cFirst* own = First(w.k);
                int32_t v = own && own->mark == mark ? own->vertex : -1;
                if (v < 0 || build->vertices[v].t != w.t || build->vertices[v].n != w.n) v = Take(*build, w);
                build->indices.push_back((uint16_t)v);
            }
        }

        objectPositions = positions.size();
        objectTexCoords = texCoords.size();
        objectNormals = normals.size();
        faces.clear();
        polygons.clear();
        polygonCorners.clear();
    }

    // Every concave polygon of the object whose corners are all positions
    // replaces its fan by the triangles of its outline (as many, in place).
    template <class Resolve>
    void Triangulate(Resolve resolve) {
        std::vector<int32_t> position;
        std::vector<cObjTriangle> cut;
        for (const cObjPolygon& polygon : polygons) {
            const cObjCorner* corner = polygonCorners.data() + polygon.corner;
            position.resize(polygon.count);
            bool all = true;
            for (int32_t i = 0; i < polygon.count && all; ++i) {
                cObjVertex want;
                all = resolve(corner[i], want);
                position[i] = want.k;
            }
            if (!all || earClipBudget <= 0) continue;
            cut.resize(polygon.count - 2);
            if (!EarClip(positions, position.data(), polygon.count, cut.data(), earClipBudget)) continue;
            cObjFace* fan = faces.data() + polygon.face;
            for (int32_t t = 0; t < polygon.count - 2; ++t)
                fan[t] = {{corner[cut[t].a], corner[cut[t].b], corner[cut[t].c]}};
        }
    }

    // The texture coordinate a corner on position g takes when it names none.
    int32_t TexCoordOf(int32_t g) const {
        auto start = objectStarts.end() - 1;
        if (g < start->position)
            start = std::upper_bound(objectStarts.begin(), objectStarts.end(), (int64_t)g,
                                     [](int64_t p, const cObjectStart& o) { return p < o.position; }) -
                    1;
        const int64_t k = g - start->position;
        return k < start->texCoords ? (int32_t)(start->texCoord + k) : -1;
    }

    // The entry of position g among the open mesh's own, null for any other.
    cFirst* First(int32_t g) {
        const int64_t k = g - rangeBase;
        return k >= 0 && k < rangeCount ? &first[k] : nullptr;
    }
    const cFirst* First(int32_t g) const { return const_cast<cObjReader*>(this)->First(g); }

    // Closes the open mesh and opens the next, for the object of the `count`
    // positions from `base`: its first (`positions`) holds a vertex for each
    // of them, in their order (as many as fit); the ones after only what
    // their corners take.
    void StartMesh(int64_t base, int64_t count, bool positions) {
        CloseMesh();
        builds.emplace_back();
        cObjMeshBuild& build = builds.back();
        open = true;
        ++mark;
        others.Clear();
        rangeBase = base;
        rangeCount = count;
        if ((int64_t)first.size() < count) first.resize(count, {0, 0});
        if (!positions) return;
        build.positionCount = (int32_t)std::min<int64_t>(count, kMaxVertices);
        build.vertices.reserve(build.positionCount);
        for (int32_t k = 0; k < build.positionCount; ++k) {
            build.vertices.push_back({(int32_t)(base + k), TexCoordOf((int32_t)(base + k)), kFree});
            first[k] = {k, mark};
        }
    }

    // The vertex of the open mesh for a corner: the one with its texture
    // coordinate and normal on its position, its position's own while none
    // took it, -1 when there is none.
    int32_t Find(const cObjMeshBuild& build, const cObjVertex& want) const {
        const cFirst* own = First(want.k);
        if (own && own->mark != mark) return -1;
        if (own) {
            const cObjVertex& have = build.vertices[own->vertex];
            if (have.n == kFree || (have.t == want.t && have.n == want.n)) return own->vertex;
        }
        return others.Find(want);
    }

    // The same, made when there is none (the mesh has room: see FlushObject).
    int32_t Take(cObjMeshBuild& build, const cObjVertex& want) {
        const int32_t v = (int32_t)build.vertices.size();
        cFirst* own = First(want.k);
        if (own && own->mark != mark) {
            *own = {v, mark};
        } else {
            if (own) {
                cObjVertex& have = build.vertices[own->vertex];
                if (have.n == kFree) have = want;
                if (have.t == want.t && have.n == want.n) return own->vertex;
            }
            const int32_t found = others.Find(want);
            if (found >= 0) return found;
            others.Insert(want, v);
        }
        build.vertices.push_back(want);
        return v;
    }

    // The open mesh becomes the reader's next: its vertices' positions and
    // texture coordinates, and one group of its triangles in fixed colours.
    void CloseMesh() {
        if (!open) return;
        open = false;
        cObjMeshBuild& build = builds.back();
        cMesh& mesh = meshes.Append();
        const int32_t count = (int32_t)build.vertices.size();
        AllocateVertices(mesh, count, count);
        for (int32_t v = 0; v < count; ++v) {
            const cObjVertex& vertex = build.vertices[v];
            mesh.positions[v] = positions[vertex.k];
            if (vertex.t >= 0) mesh.texCoords[v] = texCoords[vertex.t];
        }
        mesh.groups = new cFaceGroup[1];
        mesh.groupCount = 1;
        cFaceGroup& group = mesh.groups[0];
        AllocateGroup(group, (int32_t)(build.indices.size() / 3));
        if (!build.indices.empty())
            std::memcpy(group.indices, build.indices.data(), sizeof(uint16_t) * build.indices.size());
        ResetVisible(group);
        for (int i = 0; i < 4; ++i) group.ambient[i] = 1.0f;
        group.diffuse[3] = 1.0f;
        group.specular[3] = 1.0f;
        std::vector<uint16_t>().swap(build.indices);
    }

    // Where a position became more than one vertex, in one mesh or across
    // meshes, each mesh holding such a vertex gets per vertex the file's
    // number of its position (0-based); an object's first mesh begins with
    // its own positions. False when every position is one vertex at most.
    bool MarkCopies() {
        std::vector<uint8_t> seen(positions.size(), 0);
        bool copies = false;
        for (const cObjMeshBuild& build : builds)
            for (const cObjVertex& vertex : build.vertices)
                if (seen[vertex.k] < 2 && ++seen[vertex.k] == 2) copies = true;
        if (!copies) return false;
        for (int32_t b = 0; b < meshes.count; ++b) {
            const cMappedList<cObjVertex>& vertex = builds[b].vertices;
            bool any = false;
            for (size_t v = 0; v < vertex.size() && !any; ++v) any = seen[vertex[v].k] == 2;
            if (!any) continue;
            cMesh& mesh = meshes.meshes[b];
            mesh.positionOf = new int32_t[vertex.size() + 1];
            for (size_t v = 0; v < vertex.size(); ++v) mesh.positionOf[v] = vertex[v].k;
            mesh.positionCount = builds[b].positionCount;
        }
        return true;
    }

    // Where two taken vertices of the file have one position and one normal,
    // or none, they are one smooth surface: every vertex gets the number of
    // its set (a vertex no corner took has one alone).
    void ShareNormals() {
        std::vector<int32_t> setNumber(positions.size(), -1), setNormal(positions.size());
        std::vector<int32_t> numbers;
        others.Clear();
        bool shared = false;
        int64_t total = 0;
        for (const cObjMeshBuild& build : builds)
            for (const cObjVertex& vertex : build.vertices) {
                int32_t number;
                if (vertex.n == kFree) {
                    number = (int32_t)total++;
                } else if (setNumber[vertex.k] < 0) {
                    number = setNumber[vertex.k] = (int32_t)total++;
                    setNormal[vertex.k] = vertex.n;
                } else if (setNormal[vertex.k] == vertex.n) {
                    number = setNumber[vertex.k];
                    shared = true;
                } else {
                    const cObjVertex key = {vertex.k, 0, vertex.n};
                    number = others.Find(key);
                    if (number >= 0) {
                        shared = true;
                    } else {
                        number = (int32_t)total++;
                        others.Insert(key, number);
                    }
                }
                numbers.push_back(number);
                if (total > INT32_MAX) return;
            }
        if (!shared) return;
        const int32_t* number = numbers.data();
        for (int32_t b = 0; b < meshes.count; ++b) {
            cMesh& mesh = meshes.meshes[b];
            mesh.normalShare = new int32_t[(size_t)mesh.vertexCount + 1];
            std::memcpy(mesh.normalShare, number, sizeof(int32_t) * (size_t)mesh.vertexCount);
            number += mesh.vertexCount;
        }
    }
};

}  // namespace

static int FinishObj(cObject* object, cObjReader& reader) {
    reader.Finish();
    reader.meshes.Commit(object);
    object->ComputeTangents();  // the normals are the reader's
    return 1;
}

int cObject::LoadObj(const char* path) {
    cObjReader reader;
    reader.frontFace = frontFace;
    bool read = StreamLines(path, kReadChunk,
                            [&](const char* begin, const char* end) { reader.ReadLines(begin, end); });
    if (!read) return 0;
    return FinishObj(this, reader);
}

int cObject::LoadObjMemory(const char* text, size_t size) {
    cObjReader reader;
    reader.frontFace = frontFace;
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
