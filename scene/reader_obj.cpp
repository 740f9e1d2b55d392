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
//
// This file reads the text into the object's lists and faces and holds the
// entry points; reader_obj_build.cpp builds the meshes, and
// reader_obj_steps.h holds what the two share.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/reader_obj.h"
#include "scene/reader_obj_steps.h"
#include "scene/work_stop.h"

namespace {

constexpr size_t kReadChunk = size_t(1) << 20;
constexpr ptrdiff_t kStopCheckBytes = ptrdiff_t(1) << 18;  // text read between two stop checks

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
    if (e < end && *e == '\r')
        ++e;
    else if (e < end)
        return e + 1;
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

}  // namespace

namespace reader_obj_steps {

// The lines of [p, end): whole lines, the last one perhaps without its
// line end. A line's values are read up to its line end, which no reading
// step passes. Answers false once a stop was asked.
bool cObjReader::ReadLines(const char* p, const char* end) {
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

// A statement at p (its line's blanks before it skipped). Answers where
// the reading stopped.
const char* cObjReader::ReadStatement(const char* p, const char* end) {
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
const char* cObjReader::SlashLine(const char* p, const char* end) {
    const char* slash = static_cast<const char*>(std::memchr(p, '\\', end - p));
    if (!slash) return end;
    while (slash > p && !IsLineEnd(slash[-1])) --slash;
    return slash;
}

// A line that holds a backslash, or goes on from the one before: one
// whose last character but blanks is a backslash goes on in the next,
// the backslash and its line end read as a blank (a comment never goes
// on). Answers the start of the next line.
const char* cObjReader::ReadSlashLine(const char* p, const char* end) {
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
void cObjReader::ReadJoined() {
    const char* p = joined.data();
    const char* end = p + joined.size();
    while (p < end && IsBlank(*p)) ++p;
    ReadStatement(p, end);
    joined.clear();
}

// Room in the big lists of the reading for what the next stretch of
// kStopCheckBytes of text can add to them (an entry takes two bytes at
// least), so that none of them grows in one long step while it reads
// (a smaller one grows as a vector does, by a copy of less than
// kBigList entries).
bool cObjReader::RoomAhead() {
    constexpr size_t kAhead = kStopCheckBytes / 2;
    auto ahead = [this](auto& list) { return list.size() < kBigList || Room(list, kAhead); };
    return ahead(positions) && ahead(texCoords) && ahead(normals) && ahead(faces) && ahead(polygons) &&
           ahead(polygonCorners) && ahead(faceLabels);
}

// Answers where the reading stopped.
const char* cObjReader::ReadVertex(const char* q, const char* end) {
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
const char* cObjReader::ReadFace(const char* q, const char* e) {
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
    for (size_t i = 2; i < corners.size(); ++i) faces.push_back({{corners[0], corners[i - 1], corners[i]}});
    return q;
}

// "s": the smoothing group of the faces that follow. "off" or 0 makes
// them flat; a group number g makes them one smooth surface with the
// other faces of g.
const char* cObjReader::ReadSmoothing(const char* q, const char* e) {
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
const char* cObjReader::ReadGuide(const char* q, const char* e) {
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

}  // namespace reader_obj_steps

using reader_obj_steps::cObjReader;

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
