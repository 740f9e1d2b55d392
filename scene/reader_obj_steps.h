// The OBJ reader's steps that its two files share: the records of a load and
// the reader itself. reader_obj.cpp reads the text into the object's lists
// and faces; reader_obj_build.cpp makes them meshes, their copies and
// normals. No other file includes this.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/object.h"
#include "scene/reader_common.h"
#include "scene/work_stop.h"

namespace reader_obj_steps {

constexpr int32_t kFree = INT32_MIN;  // a position's vertex that no corner has taken yet
constexpr int32_t kCounterClockwise = 0x901;

// A list past kBigList entries grows a piece of kListPiece at a time,
// asking the stop between pieces (see cObjReader::Room); one past
// kFreedList goes back to the system once its object is done with it.
constexpr size_t kBigList = size_t(1) << 16;
constexpr size_t kListPiece = size_t(1) << 17;
constexpr size_t kFreedList = size_t(1) << 20;

// The normal number of a corner that names no normal of the file: the
// corners of one position whose numbers are alike share one computed normal.
// kSmooth for the faces before any "s" line and those of smoothing group 1,
// -g for group g, and for each face of no group ("s off", "s 0") a number of
// its own from kFlatFirst down, so that it is flat.
constexpr int32_t kSmooth = -1;
constexpr int32_t kGroupSpan = int32_t(1) << 30;
constexpr int32_t kFlatFirst = -kGroupSpan - 1;
constexpr int32_t kFlatSpan = kGroupSpan - 2;  // kFlatFirst - kFlatSpan stays above kFree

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

// The reader of one load. Its members are defined in reader_obj.cpp (the
// reading of the text) and reader_obj_build.cpp (the building of the
// meshes); one declared inline is defined in, and called only from, one of
// them, whose compiler may then fold it into its callers.
class cObjReader {
public:
    cStagedMeshes meshes{0};
    int32_t frontFace = kCounterClockwise;  // of the object read into, for its normals

    cWorkStop stop;  // asked now and then; once it says stop, the reading ends

    inline bool ReadLines(const char* p, const char* end);  // reader_obj.cpp
    void Finish();                                          // reader_obj_build.cpp

    // Asks the stop check (once it said so, the answer stays).
    bool Stopped() { return stop.Now(); }
    // Counts `items` of work and asks the stop check now and then.
    bool Busy(int64_t items) { return stop.Count(items); }

private:
    bool atStart = true;   // nothing read yet: a UTF-8 byte-order mark may come
    bool afterCR = false;  // the last piece ended in CR
    bool joining = false;  // a line ending in a backslash goes on in `joined`
    std::string joined;

    // The reading of the text (reader_obj.cpp).
    inline const char* ReadStatement(const char* p, const char* end);
    static inline const char* SlashLine(const char* p, const char* end);
    inline const char* ReadSlashLine(const char* p, const char* end);
    void ReadJoined();
    inline bool RoomAhead();
    inline const char* ReadVertex(const char* q, const char* end);
    inline const char* ReadFace(const char* q, const char* e);
    inline const char* ReadSmoothing(const char* q, const char* e);
    inline const char* ReadGuide(const char* q, const char* e);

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

    // Room for `more` entries after a list's last. A list past kBigList
    // entries grows into a block twice as large a piece at a time, asking
    // the stop between pieces, where the vector would copy it in one long
    // step; false, the list as it was, once the stop says so.
    template <class T>
    bool Room(std::vector<T>& list, size_t more) {
        return list.capacity() - list.size() >= more || Grow(list, more);
    }
    template <class T>
    bool Grow(std::vector<T>& list, size_t more) {
        // Twice the block, not the entries: asked for room ahead again and
        // again, the list still grows geometrically.
        const size_t want = std::max(list.size() + more, 2 * list.capacity());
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

    // The building of the meshes (reader_obj_build.cpp).
    inline const cObjGroup& GroupOf(int64_t number, int64_t cObjGroup::*field) const;
    template <class T>
    inline const T& ListAt(int64_t i, const std::vector<T>& held, int64_t heldFirst,
                           int64_t cObjGroup::*first, int64_t cObjGroup::*inMesh, T* cMesh::*array,
                           const std::vector<T>& kept, size_t cObjGroup::*keptFirst) const;
    inline const Vec3& PositionAt(int64_t g) const;
    inline const TexCoord& TexCoordAt(int64_t t) const;
    inline const Vec3& NormalAt(int64_t n) const;
    inline bool Restarts(int64_t base, int64_t count);
    void FlushObject();
    template <class Resolve>
    inline void Triangulate(Resolve resolve);
    inline int32_t TexCoordOf(int32_t g) const;
    inline cFirst* First(int32_t g);
    inline const cFirst* First(int32_t g) const;
    inline void StartGroup(int64_t base, int64_t count);
    inline void StartMesh(int64_t base, int64_t count, bool positions);
    inline int32_t Find(const cObjVertex& want) const;
    inline int32_t Take(const cObjVertex& want);
    inline void CloseMesh();
    inline void CloseGroup(int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd, bool last = false);
    inline void Keep(cObjGroup& group, int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd);
    inline void FinishMeshes(int32_t from, int32_t to, int64_t base, int64_t count);
    inline bool MarkCopies(int32_t from, int32_t to, int64_t base, int64_t count);
    inline void ShareNormals(int32_t from, int32_t to, int64_t base, int64_t count);
};

}  // namespace reader_obj_steps
