// Wavefront OBJ reader: positions, texture coordinates, normals and faces.
//
// Lines end in LF, CR LF or a lone CR; a UTF-8 byte-order mark before the
// first is skipped, and so are the blanks (spaces or tabs) before a line's
// first word. A line whose last character but blanks is a backslash goes on
// in the next (a comment never does). Lines are decided by their first word:
// "v" positions, "vt" texture coordinates (u and v; a third value is
// ignored), "vn" normals, "f" faces, "s" smoothing groups, and the numbers
// of "p" points and "l" lines, which are not drawn; everything else ("vp",
// "o", "g", "usemtl", "mtllib", comments) is skipped. A face corner is "a", "a/t",
// "a/t/n" or "a//n": the position, texture coordinate and normal it names,
// each numbered from 1 across the file, a negative number counting back from
// the last one read so far.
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
// the face's mesh). An object is read as numbered from its own first
// position, coordinate and normal instead (files whose objects each restart
// at 1) only when that keeps more of its faces, points and lines inside its
// own positions, and none of them names by the file's numbers own positions
// that counting from 1 again does not reach (see Restarts). A face with a
// position outside the file (or that object) is dropped.
//
// Every distinct corner of a mesh is one vertex. An object's first mesh
// begins with a vertex for each of its positions, in their order (as many as
// 16-bit indices reach), each taken by the first corner on it (a position no
// corner uses stays a vertex of its own); other corners on a position are
// vertices after those. A corner that names no texture coordinate takes its
// object's k-th for the object's k-th position (none: 0, 0), so files that
// number both alike read as they always did. A corner that names no normal
// gets the normal computed from the faces around its position whose corners
// there have none either and that are in its smoothing group, across all
// meshes (cMesh::normalShare, also when the normals are computed again);
// such a corner carries its group in its normal's place (kSmooth), so the
// corners of different groups, and those of a flat face ("s off", "s 0"),
// are vertices of their own. When a mesh would need more vertices than
// 16-bit indices reach, the faces from the first that does not fit go on in
// the next mesh, whose vertices are only the corners its faces name; the
// vertices of one position in any mesh say so through cMesh::positionOf.
// Corners are found by hashing, so the cost grows with the corners however
// they share positions. Numbers are parsed without the C locale, and a line
// is read whole however long it is.
//
// The file streams through one buffer. The reader holds the positions,
// texture coordinates and normals of the object being read and of the one
// whose mesh is open; earlier ones are read back from their meshes (what
// those do not hold is kept aside). Each object's meshes get their normals
// when the next object of positions of its own begins, unless a corner took
// a position of another object: then all meshes get them at the end, from
// what each mesh keeps of its vertices. Every long step, the reading and the
// building of the meshes and their normals alike, asks the stop check on
// counted work (cWorkStop), and big lists grow a piece at a time between
// asks, so that a stop ends the load soon whatever the file's size.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/object.h"
#include "scene/polygon_cut.h"
#include "scene/reader_common.h"
#include "scene/reader_obj.h"
#include "scene/work_stop.h"

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr ptrdiff_t kStopCheckBytes = ptrdiff_t(1) << 18;  // text read between two stop checks

constexpr int32_t kFree = INT32_MIN;  // a position's vertex that no corner has taken yet
constexpr int32_t kCounterClockwise = 0x901;

// A list past kBigList entries grows a piece of kListPiece at a time,
// asking the stop between pieces (see cObjReader::Room); one past
// kFreedList goes back to the system once its object is done with it.
constexpr size_t kBigList = size_t(1) << 16;
constexpr size_t kListPiece = size_t(1) << 17;
constexpr size_t kFreedList = size_t(1) << 20;
constexpr int64_t kCutCornerWork = 8;  // a polygon corner's share of its cut, in face corners

// The normal number of a corner that names no normal of the file: the
// corners of one position whose numbers are alike share one computed normal.
// kSmooth for the faces before any "s" line and those of smoothing group 1,
// -g for group g, and for each face of no group ("s off", "s 0") a number of
// its own from kFlatFirst down, so that it is flat.
constexpr int32_t kSmooth = -1;
constexpr int32_t kGroupSpan = int32_t(1) << 30;
constexpr int32_t kFlatFirst = -kGroupSpan - 1;
constexpr int32_t kFlatSpan = kGroupSpan - 2;  // kFlatFirst - kFlatSpan stays above kFree

bool IsFlat(int32_t n) { return n <= kFlatFirst && n != kFree; }

// A face corner as the file numbers it: position, texture coordinate and
// normal (relative numbers resolved; 0 where a number is not given).
struct cObjCorner {
    int32_t p, t, n;
};

struct cObjFace {
    cObjCorner c[3];
};

// A vertex of a mesh being built: the file's position, texture coordinate
// and normal (0-based; -1: none; n kFree: not taken, t then the coordinate
// it keeps).
struct cObjVertex {
    int32_t k, t, n;
};

// What a closed mesh keeps of its vertices for the normals computed at the
// end: vertex v < positionCount is position positionBase + v, the ones after
// it position extra[v - positionCount]; the normal of vertex v is normal[v]
// when that is given, else normalFrom + v (-1 for every vertex: computed).
struct cObjMeshRecord {
    int64_t positionBase = 0;
    int32_t positionCount = 0;
    std::vector<int32_t> extra;
    int32_t normalFrom = -1;
    std::vector<int32_t> normal;

    int32_t Position(int32_t v) const {
        return v < positionCount ? (int32_t)(positionBase + v) : extra[v - positionCount];
    }
    int32_t Normal(int32_t v) const {
        return !normal.empty() ? normal[v] : normalFrom < 0 ? -1 : normalFrom + v;
    }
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

// Where an object's face, point or line stands in the two ways of numbering
// positions: whether all its numbers name the object's own positions as the
// file numbers them, and as an object numbered from 1 again numbers them,
// and whether one of them is past the object's positions (so names nothing
// in the second way).
struct cOwnNumbers {
    bool file = true, restart = true, beyond = false;

    // A position number of the object of `count` positions from the file's
    // `base`-th, `total` positions read.
    void Add(int32_t number, int64_t base, int64_t count, int64_t total) {
        if (number < 0) {  // counted back from the last: alike in both
            const bool own = -(int64_t)number <= count;
            file = file && own;
            restart = restart && own;
            return;
        }
        file = file && number > base && number <= total;
        restart = restart && number >= 1 && number <= count;
        beyond = beyond || number > count;
    }
    // Named by the file's numbers: own positions in them, none numbered from 1 again.
    bool FileOnly() const { return file && beyond; }
};

// The 0-based index into a list of `total` entries of a corner's number,
// counted back from the last when negative, else from entry `first` (the
// file's first, or the object's own first where it numbers from 1 again);
// -1 when it names none of the entries from `first` on (0 names none).
int32_t ListIndex(int32_t number, int64_t total, int64_t first) {
    const int64_t i = number < 0 ? total + number : first + number - 1;
    return i >= first && i < total ? (int32_t)i : -1;
}

class cObjReader {
public:
    cStagedMeshes meshes{0};
    int32_t frontFace = kCounterClockwise;  // of the object read into, for its normals

    cWorkStop stop;  // asked now and then; once it says stop, the reading ends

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
        while (p < end && !stop.stopped) {
            if (p >= check) {
                if (Stopped() || !RoomAhead()) return false;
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
        return !stop.stopped;
    }

    // Closes the last object, whatever was read since the one before, and
    // gives the meshes their normals and the marks of their shared positions.
    void Finish() {
        if (stop.stopped) return;
        if (joining) {  // the file ends in a continued line
            joining = false;
            ReadJoined();
        }
        if (Stopped()) return;
        FlushObject();
        if (Stopped()) return;
        CloseGroup(vertexTotal, texCoordTotal, normalTotal, true);
        if (!acrossGroups || Stopped()) return;
        // The groups share positions: their normals are computed together.
        for (int32_t b = 0; b < meshes.count; ++b) {
            cMesh& mesh = meshes.meshes[b];
            delete[] mesh.positionOf;
            delete[] mesh.normalShare;
            mesh.positionOf = mesh.normalShare = nullptr;
            mesh.positionCount = 0;
        }
        shareTotal = 0;
        FinishMeshes(0, meshes.count, 0, vertexTotal);
    }

    // Asks the stop check (once it said so, the answer stays).
    bool Stopped() { return stop.Now(); }
    // Counts `items` of work and asks the stop check now and then.
    bool Busy(int64_t items) { return stop.Count(items); }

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
        if (end - p >= 2 && IsBlank(p[1])) {
            if (*p == 's') return ReadSmoothing(p + 1, end);
            if (*p == 'p' || *p == 'l') return ReadGuide(p + 1, end);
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

    // The positions, texture coordinates and normals from the open group's
    // first on, the first of each list numbered heldPosition, heldTexCoord,
    // heldNormal in the file (0-based); earlier ones are read back from the
    // groups they belong to (cObjGroup). Where the object being read begins
    // in the file's numbering, and its faces.
    std::vector<Vec3> positions;
    std::vector<TexCoord> texCoords;
    std::vector<Vec3> normals;
    int64_t heldPosition = 0, heldTexCoord = 0, heldNormal = 0;
    int64_t objectPositions = 0, objectTexCoords = 0, objectNormals = 0;
    std::vector<cObjFace> faces;
    int32_t vertexTotal = 0;  // positions of the file so far
    int32_t texCoordTotal = 0;
    int32_t normalTotal = 0;
    bool facesSeen = false;
    // The normal number that the corners of the faces read now take where
    // they name none (kSmooth, a group's), or with `flat` each face its own
    // (flatFaces so far); per triangle of `faces` once one is not kSmooth
    // (`labelled`).
    int32_t smoothing = kSmooth;
    bool flat = false;
    int32_t flatFaces = 0;
    std::vector<int32_t> faceLabels;
    bool labelled = false;
    // The object's points and lines that name only its own positions as the
    // file numbers them, only its own as numbered from 1 again, and those of
    // the first that numbering from 1 again finds nothing for.
    int64_t guideFile = 0, guideRestart = 0, guideFileOnly = 0;
    std::vector<cObjCorner> corners;
    std::vector<cObjPolygon> polygons;
    std::vector<cObjCorner> polygonCorners;
    // Where each object's positions and texture coordinates begin, and how
    // many coordinates it has: a corner that names none takes its object's
    // k-th for its k-th position.
    struct cObjectStart {
        int64_t position, texCoord, texCoords;
    };
    std::vector<cObjectStart> objectStarts;
    // A group of meshes: those of an object of positions of its own (or of
    // nothing at all) and of the objects after it that have none, with the
    // positions, texture coordinates and normals read up to the next group.
    // Once it is closed, its positions are read back from its first mesh,
    // which holds meshPositions of them in their order (the rest are kept in
    // overflowPositions from `overflow` on), and so are its first
    // meshTexCoords coordinates and meshNormals normals, those that vertex j
    // of that mesh took as the group's j-th; the rest of them are kept in
    // keptTexCoords and keptNormals.
    struct cObjGroup {
        int64_t position, texCoord, normal;  // the file's numbers of the group's first
        int32_t mesh;                        // its first mesh
        int64_t meshPositions = 0, meshTexCoords = 0, meshNormals = 0;
        size_t overflow = 0, keptTexCoord = 0, keptNormal = 0;
    };
    std::vector<cObjGroup> groups;
    std::vector<Vec3> overflowPositions;
    std::vector<TexCoord> keptTexCoords;
    std::vector<Vec3> keptNormals;
    // Every closed mesh's record (records[i] is meshes[i]). The open mesh is
    // the last one while `open`: its vertices, the first meshPositions of
    // them its group's own positions in their order, and its triangles. The
    // first vertex of a position g of the group's [rangeBase, rangeBase +
    // rangeCount) is first[g - rangeBase].vertex where that entry's mark is
    // `mark`; every other vertex is in `others`.
    std::vector<cObjMeshRecord> records;
    std::vector<cObjVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t meshPositions = 0;
    bool open = false;
    struct cFirst {
        int32_t vertex;
        uint32_t mark;
    };
    std::vector<cFirst> first;
    int64_t rangeBase = 0, rangeCount = 0;
    uint32_t mark = 0;
    cCornerTable others;
    // A corner took a position outside its group: the groups' normals are
    // computed together at the end instead of each as it closes.
    bool acrossGroups = false;
    int64_t shareTotal = 0;  // normal share numbers handed out so far
    cNormalSums normalSums;
    std::vector<uint8_t> seen;
    std::vector<int32_t> setNumber, setNormal, numbers;
    std::vector<Vec3> fileNormals;
    std::vector<Vec3> polygonPoints;

    // The closed group that holds the file's `number` of a list whose first
    // one of each group is `field`.
    const cObjGroup& GroupOf(int64_t number, int64_t cObjGroup::*field) const {
        return *(std::upper_bound(groups.begin(), groups.end(), number,
                                  [field](int64_t n, const cObjGroup& g) { return n < g.*field; }) -
                 1);
    }

    // The file's i-th (0-based) of a list of which `held` holds the ones from
    // the `heldFirst`-th on; an earlier one is read back from the closed
    // group it is in: the group's first `inMesh` from `array` of its first
    // mesh, the ones after them from `kept` on from `keptFirst`.
    template <class T>
    const T& ListAt(int64_t i, const std::vector<T>& held, int64_t heldFirst, int64_t cObjGroup::*first,
                    int64_t cObjGroup::*inMesh, T* cMesh::*array, const std::vector<T>& kept,
                    size_t cObjGroup::*keptFirst) const {
        if (i >= heldFirst) return held[i - heldFirst];
        const cObjGroup& group = GroupOf(i, first);
        const int64_t j = i - group.*first;
        return j < group.*inMesh ? (meshes.meshes[group.mesh].*array)[j]
                                 : kept[group.*keptFirst + (j - group.*inMesh)];
    }
    const Vec3& PositionAt(int64_t g) const {
        return ListAt(g, positions, heldPosition, &cObjGroup::position, &cObjGroup::meshPositions,
                      &cMesh::positions, overflowPositions, &cObjGroup::overflow);
    }
    const TexCoord& TexCoordAt(int64_t t) const {
        return ListAt(t, texCoords, heldTexCoord, &cObjGroup::texCoord, &cObjGroup::meshTexCoords,
                      &cMesh::texCoords, keptTexCoords, &cObjGroup::keptTexCoord);
    }
    const Vec3& NormalAt(int64_t n) const {
        return ListAt(n, normals, heldNormal, &cObjGroup::normal, &cObjGroup::meshNormals, &cMesh::normals,
                      keptNormals, &cObjGroup::keptNormal);
    }

    // Room for `more` entries after a list's last. A list past kBigList
    // entries grows into a block twice its size a piece at a time, asking
    // the stop between pieces, where the vector would copy it in one long
    // step; false, the list as it was, once the stop says so.
    template <class T>
    bool Room(std::vector<T>& list, size_t more) {
        return list.capacity() - list.size() >= more || Grow(list, more);
    }
    template <class T>
    bool Grow(std::vector<T>& list, size_t more) {
        const size_t want = std::max(list.size() + more, 2 * list.size());
        if (list.size() < kBigList) {
            list.reserve(want);
            return true;
        }
        std::vector<T> grown;
        grown.reserve(want);
        for (size_t i = 0; i < list.size(); i += kListPiece) {
            if (Busy((int64_t)kListPiece)) return false;
            grown.insert(grown.end(), list.begin() + i, list.begin() + std::min(i + kListPiece, list.size()));
        }
        list.swap(grown);
        return true;
    }

    // Room in the big lists of the reading for what the next stretch of
    // kStopCheckBytes of text can add to them (an entry takes two bytes at
    // least), so that none of them grows in one long step while it reads
    // (a smaller one grows as a vector does, by a copy of less than
    // kBigList entries).
    bool RoomAhead() {
        constexpr size_t kAhead = kStopCheckBytes / 2;
        auto ahead = [this](auto& list) { return list.size() < kBigList || Room(list, kAhead); };
        return ahead(positions) && ahead(texCoords) && ahead(normals) && ahead(faces) && ahead(polygons) &&
               ahead(polygonCorners) && ahead(faceLabels);
    }

    // Empties a list; one that grew big goes back to the system, and the
    // stop is asked after (freeing many pages takes a while).
    template <class T>
    void Release(std::vector<T>& list) {
        if (list.capacity() < kFreedList) {
            list.clear();
            return;
        }
        const size_t had = list.capacity();
        std::vector<T>().swap(list);
        Busy((int64_t)had);
    }

    // Appends `value` until the list holds n entries, a piece at a time,
    // asking the stop between pieces; false once it says stop.
    template <class T>
    bool Extend(std::vector<T>& list, size_t n, const T& value) {
        if (list.size() >= n) return true;
        if (!Room(list, n - list.size())) return false;
        while (list.size() < n) {
            const size_t piece = std::min(kListPiece, n - list.size());
            list.insert(list.end(), piece, value);
            if (Busy((int64_t)piece)) return false;
        }
        return true;
    }

    // Appends the n entries from `from` a piece at a time, asking the stop
    // between pieces; false once it says stop.
    template <class T>
    bool Append(std::vector<T>& list, const T* from, int64_t n) {
        if (n <= 0) return true;
        if (!Room(list, (size_t)n)) return false;
        for (int64_t i = 0; i < n; i += (int64_t)kListPiece) {
            const int64_t piece = std::min<int64_t>((int64_t)kListPiece, n - i);
            list.insert(list.end(), from + i, from + i + piece);
            if (Busy(piece)) return false;
        }
        return true;
    }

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
    // make no face. The numbers stay as written: the object's numbering is
    // known when it closes (relative ones count back alike then, as no
    // position, coordinate or normal comes between an object's faces).
    // Answers where the reading stopped.
    const char* ReadFace(const char* q, const char* e) {
        corners.clear();
        cObjCorner c = {0, 0, 0};
        bool named = true;  // every corner names a normal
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
            named = named && c.n != 0;
            corners.push_back(c);
            if (q < e && !IsBlank(*q)) break;
        }
        facesSeen = true;
        if (corners.size() < 3) return q;
        const size_t triangles = corners.size() - 2;
        int32_t label = smoothing;
        if (flat) {
            label = kFlatFirst - flatFaces;
            flatFaces = flatFaces + 1 == kFlatSpan ? 0 : flatFaces + 1;
        }
        if (label != kSmooth && !named && !labelled) {
            faceLabels.assign(faces.size(), kSmooth);
            labelled = true;
        }
        if (labelled) faceLabels.insert(faceLabels.end(), triangles, label);
        if (corners.size() > 3) {
            polygons.push_back({faces.size(), polygonCorners.size(), (int32_t)corners.size()});
            polygonCorners.insert(polygonCorners.end(), corners.begin(), corners.end());
        }
        for (size_t i = 2; i < corners.size(); ++i)
            faces.push_back({{corners[0], corners[i - 1], corners[i]}});
        return q;
    }

    // "s": the smoothing group of the faces that follow. "off" or 0 makes
    // them flat; a group number g makes them one smooth surface with the
    // other faces of g.
    const char* ReadSmoothing(const char* q, const char* e) {
        while (q < e && IsBlank(*q)) ++q;
        int32_t group = 0;
        if (e - q >= 3 && std::memcmp(q, "off", 3) == 0)
            q += 3;
        else if (!ReadInt(q, e, group) || group < 0)
            return q;
        flat = group == 0;
        if (!flat) smoothing = -1 - (group - 1) % kGroupSpan;
        return q;
    }

    // "p" and "l": points and lines, which are not drawn; their position
    // numbers (each "v" or "v/vt") say how the object numbers its positions.
    const char* ReadGuide(const char* q, const char* e) {
        const int64_t base = objectPositions, count = vertexTotal - base;
        cOwnNumbers own;
        bool any = false;
        int32_t number = 0, other = 0;
        while (ReadInt(q, e, number)) {
            if (Literal(q, e, '/')) ReadInt(q, e, other);
            own.Add(number, base, count, vertexTotal);
            any = true;
            if (q < e && !IsBlank(*q)) break;
        }
        if (!any) return q;
        guideFile += own.file;
        guideRestart += own.restart;
        guideFileOnly += own.FileOnly();
        return q;
    }

    // Whether the object of `count` positions from the file's `base`-th
    // numbers them from 1 again (files whose objects each restart) instead
    // of as the file does: only when that keeps more of its faces, points
    // and lines inside its own positions, and none of them names by the
    // file's numbers own positions that numbering from 1 again finds nothing
    // for. A few stray corners therefore never renumber a whole object.
    bool Restarts(int64_t base, int64_t count) {
        // The first object reads alike either way; one of no positions of its own as the file's.
        if (base == 0 || count == 0 || guideFileOnly > 0) return false;
        int64_t file = guideFile, restart = guideRestart;
        for (const cObjFace& f : faces) {
            if (Busy(3)) return false;
            cOwnNumbers own;
            for (const cObjCorner& c : f.c) own.Add(c.p, base, count, vertexTotal);
            if (own.FileOnly()) return false;
            file += own.file;
            restart += own.restart;
        }
        return restart > file;
    }

    // The object's faces become triangles of the file's meshes: a new group
    // for an object of positions of its own (or of nothing at all), the open
    // mesh for faces that only reach back to earlier positions.
    void FlushObject() {
        facesSeen = false;
        if (stop.stopped) return;
        const int64_t base = objectPositions;
        const int64_t count = (int64_t)vertexTotal - base;
        const bool restart = Restarts(base, count);
        objectStarts.push_back({base, objectTexCoords, (int64_t)texCoordTotal - objectTexCoords});

        // A corner as the vertex it wants; false when its position is none
        // of the file's (of the object's own, for an object numbered anew).
        const int64_t positionFirst = restart ? base : 0, texCoordFirst = restart ? objectTexCoords : 0,
                      normalFirst = restart ? objectNormals : 0;
        auto resolve = [&](const cObjCorner& c, cObjVertex& want) {
            want.k = ListIndex(c.p, vertexTotal, positionFirst);
            if (want.k < 0) return false;
            const int32_t t = ListIndex(c.t, texCoordTotal, texCoordFirst);
            want.t = t >= 0 ? t : TexCoordOf(want.k);
            want.n = ListIndex(c.n, normalTotal, normalFirst);
            return true;
        };
        // The polygon cut asks as it takes its corners (false once the stop
        // says so), each counted as the share of the cut it leads to, some
        // times a face corner's work.
        auto cutCorner = [&](const cObjCorner& c, cObjVertex& want) {
            return !Busy(kCutCornerWork) && resolve(c, want);
        };
        Triangulate(cutCorner);
        if (Stopped()) return;  // the reading ends: nothing of it is kept

        if (!open || count > 0 || faces.empty()) StartGroup(base, count);
        indices.reserve(indices.size() + 3 * faces.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            if (Busy(3)) return;
            const cObjFace& f = faces[i];
            cObjVertex want[3];
            if (!resolve(f.c[0], want[0]) || !resolve(f.c[1], want[1]) || !resolve(f.c[2], want[2])) continue;
            if (labelled)  // computed normals of the face's smoothing group
                for (cObjVertex& w : want)
                    if (w.n < 0) w.n = faceLabels[i];
            if (vertices.size() + 3 > (size_t)kMaxVertices) {
                size_t missing = 0;
                for (const cObjVertex& w : want) missing += Find(w) < 0;
                if (vertices.size() + missing > (size_t)kMaxVertices) StartMesh(rangeBase, rangeCount, false);
            }
            for (const cObjVertex& w : want) {
                // Most corners find their position's first vertex as they want it.
                const cFirst* own = First(w.k);
                int32_t v = own && own->mark == mark ? own->vertex : -1;
                if (v < 0 || vertices[v].t != w.t || vertices[v].n != w.n) v = Take(w);
                indices.push_back((uint16_t)v);
            }
        }

        objectPositions = vertexTotal;
        objectTexCoords = texCoordTotal;
        objectNormals = normalTotal;
        Release(faces);
        Release(faceLabels);
        labelled = false;
        Release(polygons);
        Release(polygonCorners);
        guideFile = guideRestart = guideFileOnly = 0;
    }

    // Every concave polygon of the object whose corners are all positions
    // replaces its fan by the triangles of its outline (as many, in place).
    template <class Resolve>
    void Triangulate(Resolve resolve) {
        std::vector<cObjTriangle> cut;
        for (const cObjPolygon& polygon : polygons) {
            const cObjCorner* corner = polygonCorners.data() + polygon.corner;
            polygonPoints.resize(polygon.count);
            bool all = true;
            for (int32_t i = 0; i < polygon.count && all; ++i) {
                cObjVertex want;
                all = resolve(corner[i], want);
                if (all) polygonPoints[i] = PositionAt(want.k);
            }
            if (!all) continue;
            cut.resize(polygon.count - 2);
            if (!EarClip(polygonPoints.data(), polygon.count, cut.data(), stop)) {
                if (stop.stopped) return;
                continue;
            }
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

    // The entry of position g among the open group's own, null for any other.
    cFirst* First(int32_t g) {
        const int64_t k = g - rangeBase;
        return k >= 0 && k < rangeCount ? &first[k] : nullptr;
    }
    const cFirst* First(int32_t g) const { return const_cast<cObjReader*>(this)->First(g); }

    // Closes the open group and opens the next, for the object of the
    // `count` positions from `base`.
    void StartGroup(int64_t base, int64_t count) {
        CloseGroup(base, objectTexCoords, objectNormals);
        groups.push_back({base, objectTexCoords, objectNormals, meshes.count});
        StartMesh(base, count, true);
    }

    // Closes the open mesh and opens the next, for the group's `count`
    // positions from `base`: its first (`positions`) holds a vertex for each
    // of them, in their order (as many as fit); the ones after only what
    // their corners take.
    void StartMesh(int64_t base, int64_t count, bool positions) {
        CloseMesh();
        open = true;
        ++mark;
        others.Clear();
        rangeBase = base;
        rangeCount = count;
        meshPositions = 0;
        if (!Extend(first, (size_t)count, cFirst{0, 0})) {
            rangeCount = 0;  // the reading ends: no position's entry is used
            return;
        }
        if (!positions) return;
        meshPositions = (int32_t)std::min<int64_t>(count, kMaxVertices);
        vertices.reserve(meshPositions);
        for (int32_t k = 0; k < meshPositions; ++k) {
            vertices.push_back({(int32_t)(base + k), TexCoordOf((int32_t)(base + k)), kFree});
            first[k] = {k, mark};
        }
    }

    // The vertex of the open mesh for a corner: the one with its texture
    // coordinate and normal on its position, its position's own while none
    // took it, -1 when there is none.
    int32_t Find(const cObjVertex& want) const {
        const cFirst* own = First(want.k);
        if (own && own->mark != mark) return -1;
        if (own) {
            const cObjVertex& have = vertices[own->vertex];
            if (have.n == kFree || (have.t == want.t && have.n == want.n)) return own->vertex;
        }
        return others.Find(want);
    }

    // The same, made when there is none (the mesh has room: see FlushObject).
    int32_t Take(const cObjVertex& want) {
        const int32_t v = (int32_t)vertices.size();
        cFirst* own = First(want.k);
        if (own && own->mark != mark) {
            *own = {v, mark};
        } else {
            if (own) {
                cObjVertex& have = vertices[own->vertex];
                if (have.n == kFree) have = want;
                if (have.t == want.t && have.n == want.n) return own->vertex;
            } else {
                acrossGroups = true;
            }
            const int32_t found = others.Find(want);
            if (found >= 0) return found;
            others.Insert(want, v);
        }
        vertices.push_back(want);
        return v;
    }

    // The open mesh becomes the reader's next: its vertices' positions,
    // texture coordinates and the file's normals they name, and one group of
    // its triangles in fixed colours; its record keeps what the normals
    // computed at the end need of its vertices.
    void CloseMesh() {
        if (!open) return;
        open = false;
        cMesh& mesh = meshes.Append();
        const int32_t count = (int32_t)vertices.size();
        AllocateVertices(mesh, count, count);
        for (int32_t v = 0; v < count; ++v) {
            const cObjVertex& vertex = vertices[v];
            mesh.positions[v] = PositionAt(vertex.k);
            if (vertex.t >= 0) mesh.texCoords[v] = TexCoordAt(vertex.t);
            if (vertex.n >= 0) mesh.normals[v] = NormalAt(vertex.n);
        }
        mesh.groups = new cFaceGroup[1];
        mesh.groupCount = 1;
        cFaceGroup& group = mesh.groups[0];
        AllocateGroup(group, (int32_t)(indices.size() / 3));
        if (!indices.empty()) std::memcpy(group.indices, indices.data(), sizeof(uint16_t) * indices.size());
        ResetVisible(group);
        for (int i = 0; i < 4; ++i) group.ambient[i] = 1.0f;
        group.diffuse[3] = 1.0f;
        group.specular[3] = 1.0f;

        records.emplace_back();
        cObjMeshRecord& record = records.back();
        record.positionBase = rangeBase;
        record.positionCount = meshPositions;
        record.extra.reserve((size_t)(count - meshPositions));
        for (int32_t v = meshPositions; v < count; ++v) record.extra.push_back(vertices[v].k);
        // Normals all computed, or the file's in a row: no list.
        record.normalFrom = count > 0 && vertices[0].n >= 0 ? vertices[0].n : -1;
        bool inRow = count == 0 || vertices[0].n >= -1;
        for (int32_t v = 0; v < count && inRow; ++v) inRow = vertices[v].n == record.Normal(v);
        if (!inRow) {
            record.normal.reserve((size_t)count);
            for (const cObjVertex& vertex : vertices) record.normal.push_back(vertex.n);
        }

        cObjGroup& own = groups.back();
        if (own.mesh == meshes.count - 1) {  // the group's first mesh: what it holds of the group's lists
            own.meshPositions = meshPositions;
            int32_t j = 0;
            while (j < meshPositions && vertices[j].t == own.texCoord + j) ++j;
            own.meshTexCoords = j;
            j = 0;
            while (j < meshPositions && vertices[j].n == own.normal + j) ++j;
            own.meshNormals = j;
        }
        Busy(count + (int64_t)indices.size() / 3);
        vertices.clear();
        indices.clear();
    }

    // Closes the open mesh and its group, whose lists end at the file's
    // numbers given: what its meshes do not hold of them is kept for the
    // groups after it (none after the `last`), and its normals are computed
    // unless a corner took a position outside a group.
    void CloseGroup(int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd, bool last = false) {
        if (!open) return;
        CloseMesh();
        cObjGroup& group = groups.back();
        if (!last) Keep(group, positionEnd, texCoordEnd, normalEnd);
        if (stop.stopped) return;
        if (!acrossGroups)
            FinishMeshes(group.mesh, meshes.count, group.position, positionEnd - group.position);
        // The lists from the next group's first on stay.
        positions.erase(positions.begin(), positions.begin() + (positionEnd - heldPosition));
        texCoords.erase(texCoords.begin(), texCoords.begin() + (texCoordEnd - heldTexCoord));
        normals.erase(normals.begin(), normals.begin() + (normalEnd - heldNormal));
        heldPosition = positionEnd;
        heldTexCoord = texCoordEnd;
        heldNormal = normalEnd;
    }

    // What the closing group's meshes do not hold of its lists, which end at
    // the file's numbers given.
    void Keep(cObjGroup& group, int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd) {
        group.overflow = overflowPositions.size();
        const int64_t position = group.position + group.meshPositions;
        if (!Append(overflowPositions, positions.data() + (position - heldPosition), positionEnd - position))
            return;
        group.meshTexCoords = std::min(group.meshTexCoords, texCoordEnd - group.texCoord);
        group.keptTexCoord = keptTexCoords.size();
        const int64_t texCoord = group.texCoord + group.meshTexCoords;
        if (!Append(keptTexCoords, texCoords.data() + (texCoord - heldTexCoord), texCoordEnd - texCoord))
            return;
        group.meshNormals = std::min(group.meshNormals, normalEnd - group.normal);
        group.keptNormal = keptNormals.size();
        const int64_t normal = group.normal + group.meshNormals;
        Append(keptNormals, normals.data() + (normal - heldNormal), normalEnd - normal);
    }

    // Meshes [from, to), whose vertices are the file's positions [base, base
    // + count), get the marks of their shared positions and their normals:
    // computed, then the file's where their corners name them.
    void FinishMeshes(int32_t from, int32_t to, int64_t base, int64_t count) {
        if (MarkCopies(from, to, base, count)) ShareNormals(from, to, base, count);
        if (Stopped()) return;
        // The file's normals, which the meshes have from CloseMesh, outlast the computed ones.
        fileNormals.clear();
        for (int32_t b = from; b < to; ++b) {
            if (Busy(meshes.meshes[b].vertexCount) ||
                !Room(fileNormals, (size_t)meshes.meshes[b].vertexCount))
                return;
            const cObjMeshRecord& record = records[b];
            const Vec3* normal = meshes.meshes[b].normals;
            if (record.normal.empty() && record.normalFrom >= 0)
                fileNormals.insert(fileNormals.end(), normal, normal + meshes.meshes[b].vertexCount);
            for (size_t v = 0; v < record.normal.size(); ++v)
                if (record.normal[v] >= 0) fileNormals.push_back(normal[v]);
        }
        ComputeMeshNormals(meshes.meshes + from, to - from, frontFace, &normalSums, &stop);
        const Vec3* kept = fileNormals.data();
        for (int32_t b = from; b < to; ++b) {
            if (Busy(meshes.meshes[b].vertexCount)) return;
            const cObjMeshRecord& record = records[b];
            Vec3* normal = meshes.meshes[b].normals;
            if (record.normal.empty() && record.normalFrom >= 0) {
                std::memcpy(normal, kept, sizeof(Vec3) * (size_t)meshes.meshes[b].vertexCount);
                kept += meshes.meshes[b].vertexCount;
            }
            for (size_t v = 0; v < record.normal.size(); ++v)
                if (record.normal[v] >= 0) normal[v] = *kept++;
        }
    }

    // Where a position became more than one vertex, in one mesh or across
    // meshes [from, to), each mesh holding such a vertex gets per vertex the
    // file's number of its position (0-based); an object's first mesh begins
    // with its own positions. False when every position is one vertex at most.
    bool MarkCopies(int32_t from, int32_t to, int64_t base, int64_t count) {
        if (to - from == 1 && records[from].extra.empty()) return false;  // its own positions only
        if (!stop.Fill(seen, (size_t)count, uint8_t(0))) return false;
        bool copies = false;
        for (int32_t b = from; b < to; ++b) {
            if (Busy(meshes.meshes[b].vertexCount)) return false;
            const cObjMeshRecord& record = records[b];
            for (int32_t v = 0; v < meshes.meshes[b].vertexCount; ++v) {
                uint8_t& s = seen[record.Position(v) - base];
                if (s < 2 && ++s == 2) copies = true;
            }
        }
        if (!copies) return false;
        for (int32_t b = from; b < to; ++b) {
            if (Busy(meshes.meshes[b].vertexCount)) return false;
            const cObjMeshRecord& record = records[b];
            cMesh& mesh = meshes.meshes[b];
            bool any = false;
            for (int32_t v = 0; v < mesh.vertexCount && !any; ++v) any = seen[record.Position(v) - base] == 2;
            if (!any) continue;
            mesh.positionOf = new int32_t[(size_t)mesh.vertexCount + 1];
            for (int32_t v = 0; v < mesh.vertexCount; ++v) mesh.positionOf[v] = record.Position(v);
            mesh.positionCount = record.positionCount;
        }
        return true;
    }

    // Where two taken vertices of meshes [from, to) have one position and one
    // normal number (a normal of the file, or one smoothing group's computed
    // normal), they are one smooth surface: every vertex gets the number of
    // its set (a vertex no corner took, and a flat face's, has one alone).
    void ShareNormals(int32_t from, int32_t to, int64_t base, int64_t count) {
        if (!stop.Fill(setNumber, (size_t)count, -1) || !Extend(setNormal, (size_t)count, 0)) return;
        numbers.clear();
        others.Clear();
        bool shared = false;
        int64_t total = shareTotal;
        for (int32_t b = from; b < to; ++b) {
            if (Busy(meshes.meshes[b].vertexCount) || !Room(numbers, (size_t)meshes.meshes[b].vertexCount))
                return;
            for (int32_t v = 0; v < meshes.meshes[b].vertexCount; ++v) {
                const int32_t k = records[b].Position(v), n = records[b].Normal(v);
                const size_t i = (size_t)(k - base);
                int32_t number;
                if (n == kFree || IsFlat(n)) {  // a vertex of its own
                    number = (int32_t)total++;
                } else if (setNumber[i] < 0) {
                    number = setNumber[i] = (int32_t)total++;
                    setNormal[i] = n;
                } else if (setNormal[i] == n) {
                    number = setNumber[i];
                    shared = true;
                } else {
                    const cObjVertex key = {k, 0, n};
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
        }
        if (!shared) return;
        shareTotal = total;
        const int32_t* number = numbers.data();
        for (int32_t b = from; b < to; ++b) {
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
    if (reader.stop.stopped) {  // the run ends: the object stays empty, nothing said
        object->loadStopped = 1;
        return 0;
    }
    reader.meshes.Commit(object);
    object->ComputeTangents();  // the normals are the reader's
    return 1;
}

int cObject::LoadObj(const char* path) {
    cObjReader reader;
    reader.frontFace = frontFace;
    reader.stop.check = engine ? engine->stopFn : nullptr;
    bool read = StreamLines(path, kReadChunk,
                            [&](const char* begin, const char* end) { return reader.ReadLines(begin, end); });
    if (!read) return 0;
    return FinishObj(this, reader);
}

int cObject::LoadObjMemory(const char* text, size_t size) {
    cObjReader reader;
    reader.frontFace = frontFace;
    reader.stop.check = engine ? engine->stopFn : nullptr;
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
