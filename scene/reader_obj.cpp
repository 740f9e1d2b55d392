// Wavefront OBJ reader: positions, texture coordinates, normals and faces.
//
// Lines end in LF, CR LF or a lone CR; a UTF-8 byte-order mark before the
// first is skipped, and so are the blanks (spaces or tabs) before a line's
// first word. A line whose last character but blanks is a backslash goes on
// in the next (a comment never does). Lines are decided by their first word:
// "v" positions, "vt" texture coordinates (u and v; a third value is
// ignored), "vn" normals, "f" faces; everything else ("vp", "o", "g", "s", "usemtl", "mtllib", comments) is
// skipped. A face corner is "a", "a/t", "a/t/n" or "a//n": the position,
// texture coordinate and normal it names, each numbered from 1 across the
// file, a negative number counting back from the last one read so far.
// A convex polygon of more than three corners becomes a fan of triangles
// around its first corner; a concave one is cut into triangles by ear
// clipping in its own plane, so that it keeps its outline. A vertex line
// ("v", "vt", "vn") after face lines closes the current object, so each
// object becomes one mesh with one face group and fixed colours.
//
// Every distinct corner of an object is one vertex of its mesh. Vertex k is
// the object's k-th position, as the first corner on it names it (a position
// no corner uses stays a vertex of its own); a corner on the same position
// with another texture coordinate or normal is a vertex after those. A corner
// that names no texture coordinate of its object takes the k-th one for the
// k-th position (none: 0, 0), so files that number both alike read as they
// always did. A corner that names no normal gets the normal computed from the
// faces around its position whose corners there have none either, one normal
// across the corners that differ only by their texture coordinate (they
// share it through cMesh::normalShare, also when the normals are computed
// again). When an object's corners make more vertices than 16-bit indices
// reach, the faces from the first that does not fit go on in the next mesh,
// whose vertices are only the corners its faces name; an object of more
// positions than that is refused.
//
// Corner numbers follow the file's one-based numbering across the whole
// file. An object is read as numbered from its first face's first corner
// instead (files whose objects each restart at 1) only when that keeps more
// of its faces; its texture coordinate and normal numbers then count from
// the same number. A face with a position outside its object after that is
// dropped. Numbers are parsed without the C locale, and
// a line is read whole however long it is.
//
// The file streams through one buffer and each object becomes its meshes as
// soon as it closes, so the reader's own lists hold one object at a time.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/reader_obj.h"

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr ptrdiff_t kStopCheckBytes = ptrdiff_t(1) << 18;  // text read between two stop checks

constexpr int32_t kFree = INT32_MIN;  // a position's vertex that no corner has taken yet
constexpr int32_t kCounterClockwise = 0x901;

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

// A vertex of a mesh being built: object-local position, texture coordinate
// and normal (-1: none; n kFree: not taken, t then the coordinate it keeps).
struct cObjVertex {
    int32_t k, t, n;
};

// One mesh of an object: its vertices and its triangles' indices.
struct cObjMeshBuild {
    std::vector<cObjVertex> vertices;
    std::vector<uint16_t> indices;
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
bool EarClip(const std::vector<Vec3>& positions, const int32_t* corner, int32_t n, cObjTriangle* out,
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

// Blanks inside a line; a CR, alone or before an LF, ends it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The end of the line that p is in: its LF or CR, or `end`.
const char* LineEnd(const char* p, const char* end) {
    while (p < end && !IsLineEnd(*p)) ++p;
    return p;
}

// The start of the line after the line end at e (CR LF is one).
const char* AfterLineEnd(const char* e, const char* end) {
    if (e < end && *e == '\r') ++e;
    else if (e < end) return e + 1;
    return e < end && *e == '\n' ? e + 1 : e;
}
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
    int32_t tooBig = -1;  // first object past 16-bit indices, -1 none
    int32_t tooBigVertices = 0;
    int32_t frontFace = kCounterClockwise;  // of the object read into, for its normals

    bool (*stop)() = nullptr;  // asked now and then; true ends the reading
    bool stopped = false;

    // The lines of [p, end): whole lines, the last one perhaps without its
    // line end. A line's values are read up to its line end, which no reading
    // step passes. Answers false once a stop was asked.
    bool ReadLines(const char* p, const char* end) {
        const char* const begin = p;
        if (atStart && end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;  // UTF-8 mark
        atStart = false;
        if (afterCR && p < end && *p == '\n') ++p;  // the LF of a CR LF cut by the buffer
        afterCR = false;
        const char* check = p;
        const char* slashLine = SlashLine(p, end);
        while (p < end && tooBig < 0 && !stopped) {
            if (p >= check) {
                if (Stopped()) return false;
                check = p + kStopCheckBytes;
            }
            if (joining || p == slashLine) {
                p = ReadSlashLine(p, end);
                slashLine = SlashLine(p, end);
                continue;
            }
            while (p < end && IsBlank(*p)) ++p;  // an indented line
            const char* q = ReadStatement(p, end);
            p = q < end && *q == '\n' ? q + 1 : AfterLineEnd(LineEnd(q, end), end);
        }
        afterCR = end > begin && end[-1] == '\r';
        return !stopped;
    }

    // Closes the last object, whatever was read since the one before.
    void Finish() {
        if (joining) {  // the file ends in a continued line
            joining = false;
            ReadJoined();
        }
        if (tooBig < 0 && !Stopped()) FlushObject();
    }

    // Asks the stop check (once it said so, the answer stays).
    bool Stopped() {
        if (!stopped && stop) stopped = stop();
        return stopped;
    }

private:
    bool atStart = true;   // nothing read yet: a UTF-8 byte-order mark may come
    bool afterCR = false;  // the last piece ended in CR
    bool joining = false;  // a line ending in a backslash goes on in `joined`
    std::string joined;

    // A statement at p (its line's blanks before it skipped). Answers where
    // the reading stopped.
    const char* ReadStatement(const char* p, const char* end) {
        if (p < end && *p == 'f') return ReadFace(p + 1, end);
        if (p < end && *p == 'v') {
            if (facesSeen) FlushObject();
            return ReadVertex(p + 1, end);
        }
        return p;
    }

    // The start of the line that holds the next backslash at or after p, or
    // `end`: the only lines that may go on in the next.
    static const char* SlashLine(const char* p, const char* end) {
        const char* slash = static_cast<const char*>(std::memchr(p, '\\', end - p));
        if (!slash) return end;
        while (slash > p && !IsLineEnd(slash[-1])) --slash;
        return slash;
    }

    // A line that holds a backslash, or goes on from the one before: one
    // whose last character but blanks is a backslash goes on in the next,
    // the backslash and its line end read as a blank (a comment never goes
    // on). Answers the start of the next line.
    const char* ReadSlashLine(const char* p, const char* end) {
        const char* e = LineEnd(p, end);
        const char* last = e;
        while (last > p && IsBlank(last[-1])) --last;
        const char* first = p;
        while (first < last && IsBlank(*first)) ++first;
        const bool goesOn = last > first && last[-1] == '\\' && !(!joining && *first == '#');
        if (goesOn || joining) {
            joined.append(p, goesOn ? last - 1 : e);
            if (goesOn) {
                joined += ' ';
                joining = true;
            } else {
                joining = false;
                ReadJoined();
            }
        } else {
            ReadStatement(first, e);
        }
        return AfterLineEnd(e, end);
    }

    // The continued line gathered in `joined`.
    void ReadJoined() {
        const char* p = joined.data();
        const char* end = p + joined.size();
        while (p < end && IsBlank(*p)) ++p;
        ReadStatement(p, end);
        joined.clear();
    }

    // The object being read.
    std::vector<Vec3> positions;
    std::vector<TexCoord> texCoords;
    std::vector<Vec3> normals;
    std::vector<cObjFace> faces;
    int32_t vertexTotal = 0;  // positions of the file so far
    int32_t texCoordTotal = 0;
    int32_t normalTotal = 0;
    bool facesSeen = false;
    std::vector<cObjCorner> corners;
    std::vector<cObjPolygon> polygons;
    std::vector<cObjCorner> polygonCorners;
    int64_t earClipBudget = kEarClipBudget;
    // Its meshes while they are built: the vertices of each position in the
    // mesh being filled (head, then next), and the numbers of shared normals.
    std::vector<cObjMeshBuild> builds;
    size_t buildCount = 0;
    std::vector<int32_t> head, next;
    int32_t shareTotal = 0;  // normal numbers handed out in the file so far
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
        const int64_t count = (int64_t)positions.size();
        int64_t offset = vertexBase + 1;
        const int32_t kept = FacesInside(faces, count, offset);
        if (faces.empty() || kept == (int32_t)faces.size()) return offset;
        const int64_t restart = faces[0].c[0].p;
        if (FacesInside(faces, count, restart) > kept) offset = restart;
        return offset;
    }

    // The object becomes the next meshes: one group each of its faces inside it, fixed colours.
    void FlushObject() {
        facesSeen = false;
        const int32_t vertices = (int32_t)positions.size();
        if (positions.size() > (size_t)kMaxVertices) {
            tooBig = meshes.count;
            tooBigVertices = vertices;
            return;
        }
        const int64_t fileOffset = (int64_t)vertexTotal - vertices + 1;
        const int64_t offset = CornerOffset(fileOffset - 1);
        int64_t texCoordOffset = (int64_t)texCoordTotal - (int64_t)texCoords.size() + 1;
        int64_t normalOffset = (int64_t)normalTotal - (int64_t)normals.size() + 1;
        if (offset != fileOffset) texCoordOffset = normalOffset = offset;  // the object restarts its numbers
        auto inside = [&](int32_t i) { return i - offset >= 0 && i - offset < vertices; };
        Triangulate(offset, inside);
        if (Stopped()) return;  // the reading ends: nothing of it is kept
        BuildVertices(offset, texCoordOffset, normalOffset, inside);
        if (Stopped()) return;
        const int32_t first = meshes.count;
        for (size_t b = 0; b < buildCount; ++b) FillMesh(builds[b]);
        MarkCopies(first, vertexTotal - vertices);
        ShareNormals(first);
        ComputeMeshNormals(meshes.meshes + first, meshes.count - first, frontFace, &normalSums);
        // The file's normals where its corners name them.
        for (size_t b = 0; b < buildCount; ++b) {
            cMesh& mesh = meshes.meshes[first + (int32_t)b];
            const std::vector<cObjVertex>& vertex = builds[b].vertices;
            for (size_t v = 0; v < vertex.size(); ++v)
                if (vertex[v].n >= 0) mesh.normals[v] = normals[vertex[v].n];
        }

        positions.clear();
        texCoords.clear();
        normals.clear();
        faces.clear();
        polygons.clear();
        polygonCorners.clear();
    }

    // Every concave polygon of the object whose corners all lie inside it
    // replaces its fan by the triangles of its outline (as many, in place).
    template <class Inside>
    void Triangulate(int64_t offset, Inside inside) {
        std::vector<int32_t> local;
        std::vector<cObjTriangle> cut;
        for (const cObjPolygon& polygon : polygons) {
            const cObjCorner* corner = polygonCorners.data() + polygon.corner;
            local.resize(polygon.count);
            bool all = true;
            for (int32_t i = 0; i < polygon.count && all; ++i) {
                all = inside(corner[i].p);
                local[i] = (int32_t)(corner[i].p - offset);
            }
            if (!all || earClipBudget <= 0) continue;
            cut.resize(polygon.count - 2);
            if (!EarClip(positions, local.data(), polygon.count, cut.data(), earClipBudget)) continue;
            cObjFace* fan = faces.data() + polygon.face;
            for (int32_t t = 0; t < polygon.count - 2; ++t)
                fan[t] = {{corner[cut[t].a], corner[cut[t].b], corner[cut[t].c]}};
        }
    }

    // The next mesh of the object: the first holds a vertex for each of its
    // positions, in their order; the ones after only what their corners take.
    cObjMeshBuild& StartMesh() {
        if (buildCount == builds.size()) builds.emplace_back();
        cObjMeshBuild& build = builds[buildCount++];
        build.vertices.clear();
        build.indices.clear();
        next.clear();
        if (buildCount == 1) {
            const int32_t count = (int32_t)positions.size();
            for (int32_t k = 0; k < count; ++k)
                build.vertices.push_back({k, k < (int32_t)texCoords.size() ? k : -1, kFree});
            head.resize(count);
            for (int32_t k = 0; k < count; ++k) head[k] = k;
            next.assign(count, -1);
        } else {
            head.assign(positions.size(), -1);
        }
        return build;
    }

    // The vertex of the mesh for a corner: the one with its texture coordinate
    // and normal on its position, its position's own while none took it, -1
    // when there is none.
    int32_t Find(const cObjMeshBuild& build, const cObjVertex& want) const {
        for (int32_t v = head[want.k]; v >= 0; v = next[v]) {
            const cObjVertex& have = build.vertices[v];
            if (have.n == kFree || (have.t == want.t && have.n == want.n)) return v;
        }
        return -1;
    }

    // The same, made when there is none (the mesh has room: see BuildVertices).
    int32_t Take(cObjMeshBuild& build, const cObjVertex& want) {
        int32_t last = -1;
        for (int32_t v = head[want.k]; v >= 0; last = v, v = next[v]) {
            cObjVertex& have = build.vertices[v];
            if (have.n == kFree) have = want;
            if (have.t == want.t && have.n == want.n) return v;
        }
        const int32_t v = (int32_t)build.vertices.size();
        build.vertices.push_back(want);
        next.push_back(-1);
        (last < 0 ? head[want.k] : next[last]) = v;
        return v;
    }

    // The object's triangles as vertices of its meshes, a new mesh where one
    // would need more vertices than 16-bit indices reach.
    template <class Inside>
    void BuildVertices(int64_t offset, int64_t texCoordOffset, int64_t normalOffset, Inside inside) {
        buildCount = 0;
        cObjMeshBuild* build = &StartMesh();
        build->indices.reserve(3 * faces.size());
        const size_t texCoordCount = texCoords.size();
        for (const cObjFace& f : faces) {
            if (!inside(f.c[0].p) || !inside(f.c[1].p) || !inside(f.c[2].p)) continue;
            cObjVertex want[3];
            for (int i = 0; i < 3; ++i) {
                const int32_t k = (int32_t)(f.c[i].p - offset);
                int32_t t = LocalIndex(f.c[i].t, texCoordOffset, texCoordCount);
                if (t < 0 && (size_t)k < texCoordCount) t = k;
                want[i] = {k, t, LocalIndex(f.c[i].n, normalOffset, normals.size())};
            }
            if (build->vertices.size() + 3 > (size_t)kMaxVertices) {
                size_t missing = 0;
                for (const cObjVertex& w : want) missing += Find(*build, w) < 0;
                if (build->vertices.size() + missing > (size_t)kMaxVertices) build = &StartMesh();
            }
            for (const cObjVertex& w : want) {
                // Most corners find their position's first vertex as they want it.
                const int32_t v = head[w.k];
                const cObjVertex* have = v >= 0 ? &build->vertices[v] : nullptr;
                const bool same = have && have->t == w.t && have->n == w.n;
                build->indices.push_back((uint16_t)(same ? v : Take(*build, w)));
            }
        }
    }

    // A built mesh becomes the reader's next: its vertices' positions and
    // texture coordinates, and one group of its triangles in fixed colours.
    void FillMesh(const cObjMeshBuild& build) {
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
    }

    // Where a position became more than one vertex, every vertex of the
    // object's meshes from `first` on gets the file's number of its position
    // (0-based, `base` the object's first); the first mesh's own positions are
    // its first vertices.
    void MarkCopies(int32_t first, int32_t base) {
        if (buildCount == 1 && builds[0].vertices.size() == positions.size()) return;  // one vertex each
        for (size_t b = 0; b < buildCount; ++b) {
            cMesh& mesh = meshes.meshes[first + (int32_t)b];
            const std::vector<cObjVertex>& vertex = builds[b].vertices;
            mesh.positionOf = new int32_t[vertex.size() + 1];
            for (size_t v = 0; v < vertex.size(); ++v) mesh.positionOf[v] = base + vertex[v].k;
            mesh.positionCount = b == 0 ? (int32_t)positions.size() : 0;
        }
    }

    // Where two taken vertices of the object (in any of its meshes, from
    // `first` on) have one position and one normal, or none, they are one
    // smooth surface: every vertex of such an object gets the number of its
    // set, shared by no other object (a vertex no corner took has one alone).
    void ShareNormals(int32_t first) {
        if (buildCount == 1 && builds[0].vertices.size() == positions.size()) return;  // one vertex each
        // The sets of each position: (normal, number) in a list from setHead.
        struct cSet {
            int32_t n, number, next;
        };
        std::vector<int32_t> setHead(positions.size(), -1);
        std::vector<cSet> sets;
        std::vector<int32_t> numbers;
        bool shared = false;
        int64_t total = shareTotal;
        for (size_t b = 0; b < buildCount; ++b)
            for (const cObjVertex& vertex : builds[b].vertices) {
                if (vertex.n == kFree) {
                    numbers.push_back((int32_t)total++);
                    continue;
                }
                int32_t s = setHead[vertex.k];
                while (s >= 0 && sets[s].n != vertex.n) s = sets[s].next;
                if (s >= 0) {
                    shared = true;
                } else {
                    sets.push_back({vertex.n, (int32_t)total++, setHead[vertex.k]});
                    s = setHead[vertex.k] = (int32_t)sets.size() - 1;
                }
                numbers.push_back(sets[s].number);
            }
        if (!shared || total > INT32_MAX) return;
        shareTotal = (int32_t)total;
        const int32_t* number = numbers.data();
        for (size_t b = 0; b < buildCount; ++b) {
            cMesh& mesh = meshes.meshes[first + (int32_t)b];
            mesh.normalShare = new int32_t[(size_t)mesh.vertexCount + 1];
            std::memcpy(mesh.normalShare, number, sizeof(int32_t) * (size_t)mesh.vertexCount);
            number += mesh.vertexCount;
        }
    }
};

}  // namespace

// A reader that found an object too big for 16-bit indices says so and refuses the file.
static int FinishObj(cObject* object, cObjReader& reader) {
    reader.Finish();
    if (reader.stopped) return 0;  // the run ends: the object stays empty, nothing said
    if (reader.tooBig >= 0) {
        std::printf("*** %s.obj: object %d has %d vertices, more than 16-bit indices reach ***\n",
                    object->name, (int)reader.tooBig, (int)reader.tooBigVertices);
        std::fflush(stdout);
        return 0;
    }
    reader.meshes.Commit(object);
    object->ComputeTangents();  // the normals are the reader's
    return 1;
}

int cObject::LoadObj(const char* path) {
    cObjReader reader;
    reader.frontFace = frontFace;
    reader.stop = engine ? engine->stopFn : nullptr;
    bool read = StreamLines(path, kReadChunk,
                            [&](const char* begin, const char* end) { return reader.ReadLines(begin, end); });
    if (!read) return 0;
    return FinishObj(this, reader);
}

int cObject::LoadObjMemory(const char* text, size_t size) {
    cObjReader reader;
    reader.frontFace = frontFace;
    reader.stop = engine ? engine->stopFn : nullptr;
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
