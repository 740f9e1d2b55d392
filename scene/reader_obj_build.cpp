// The OBJ reader's building steps: when an object closes, its numbering is
// decided, its concave polygons are cut and its faces become vertices and
// triangles of the file's meshes; a closed group's meshes, or at the end all
// of them, get the marks of their shared positions and their normals. The
// design is told at the head of reader_obj.cpp.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "scene/object.h"
#include "scene/polygon_cut.h"
#include "scene/reader_common.h"
#include "scene/reader_obj_steps.h"
#include "scene/work_stop.h"

namespace reader_obj_steps {

namespace {

constexpr int32_t kMaxVertices = 65536;  // what 16-bit indices address
constexpr int64_t kCutCornerWork = 8;    // a polygon corner's share of its cut, in face corners

bool IsFlat(int32_t n) { return n <= kFlatFirst && n != kFree; }

// The 0-based index into a list of `total` entries of a corner's number,
// counted back from the last when negative, else from entry `first` (the
// file's first, or the object's own first where it numbers from 1 again);
// -1 when it names none of the entries from `first` on (0 names none).
int32_t ListIndex(int32_t number, int64_t total, int64_t first) {
    const int64_t i = number < 0 ? total + number : first + number - 1;
    return i >= first && i < total ? (int32_t)i : -1;
}

}  // namespace

// Closes the last object, whatever was read since the one before, and
// gives the meshes their normals and the marks of their shared positions.
void cObjReader::Finish() {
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

// The closed group that holds the file's `number` of a list whose first
// one of each group is `field`.
const cObjReader::cObjGroup& cObjReader::GroupOf(int64_t number, int64_t cObjGroup::*field) const {
    return *(std::upper_bound(groups.begin(), groups.end(), number,
                              [field](int64_t n, const cObjGroup& g) { return n < g.*field; }) -
             1);
}

// The file's i-th (0-based) of a list of which `held` holds the ones from
// the `heldFirst`-th on; an earlier one is read back from the closed
// group it is in: the group's first `inMesh` from `array` of its first
// mesh, the ones after them from `kept` on from `keptFirst`.
template <class T>
const T& cObjReader::ListAt(int64_t i, const std::vector<T>& held, int64_t heldFirst,
                            int64_t cObjGroup::*first, int64_t cObjGroup::*inMesh, T* cMesh::*array,
                            const std::vector<T>& kept, size_t cObjGroup::*keptFirst) const {
    if (i >= heldFirst) return held[i - heldFirst];
    const cObjGroup& group = GroupOf(i, first);
    const int64_t j = i - group.*first;
    return j < group.*inMesh ? (meshes.meshes[group.mesh].*array)[j]
                             : kept[group.*keptFirst + (j - group.*inMesh)];
}
const Vec3& cObjReader::PositionAt(int64_t g) const {
    return ListAt(g, positions, heldPosition, &cObjGroup::position, &cObjGroup::meshPositions,
                  &cMesh::positions, overflowPositions, &cObjGroup::overflow);
}
const TexCoord& cObjReader::TexCoordAt(int64_t t) const {
    return ListAt(t, texCoords, heldTexCoord, &cObjGroup::texCoord, &cObjGroup::meshTexCoords,
                  &cMesh::texCoords, keptTexCoords, &cObjGroup::keptTexCoord);
}
const Vec3& cObjReader::NormalAt(int64_t n) const {
    return ListAt(n, normals, heldNormal, &cObjGroup::normal, &cObjGroup::meshNormals, &cMesh::normals,
                  keptNormals, &cObjGroup::keptNormal);
}

// Whether the object of `count` positions from the file's `base`-th
// numbers them from 1 again (files whose objects each restart) instead
// of as the file does: only when that keeps more of its faces, points
// and lines inside its own positions, and none of them names by the
// file's numbers own positions that numbering from 1 again finds nothing
// for. A few stray corners therefore never renumber a whole object.
bool cObjReader::Restarts(int64_t base, int64_t count) {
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

// Every concave polygon of the object whose corners are all positions
// replaces its fan by the triangles of its outline (as many, in place).
template <class Resolve>
void cObjReader::Triangulate(Resolve resolve) {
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

// The object's faces become triangles of the file's meshes: a new group
// for an object of positions of its own (or of nothing at all), the open
// mesh for faces that only reach back to earlier positions.
void cObjReader::FlushObject() {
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

// The texture coordinate a corner on position g takes when it names none.
int32_t cObjReader::TexCoordOf(int32_t g) const {
    auto start = objectStarts.end() - 1;
    if (g < start->position)
        start = std::upper_bound(objectStarts.begin(), objectStarts.end(), (int64_t)g,
                                 [](int64_t p, const cObjectStart& o) { return p < o.position; }) -
                1;
    const int64_t k = g - start->position;
    return k < start->texCoords ? (int32_t)(start->texCoord + k) : -1;
}

// The entry of position g among the open group's own, null for any other.
cObjReader::cFirst* cObjReader::First(int32_t g) {
    const int64_t k = g - rangeBase;
    return k >= 0 && k < rangeCount ? &first[k] : nullptr;
}
const cObjReader::cFirst* cObjReader::First(int32_t g) const {
    return const_cast<cObjReader*>(this)->First(g);
}

// Closes the open group and opens the next, for the object of the
// `count` positions from `base`.
void cObjReader::StartGroup(int64_t base, int64_t count) {
    CloseGroup(base, objectTexCoords, objectNormals);
    groups.push_back({base, objectTexCoords, objectNormals, meshes.count});
    StartMesh(base, count, true);
}

// Closes the open mesh and opens the next, for the group's `count`
// positions from `base`: its first (`positions`) holds a vertex for each
// of them, in their order (as many as fit); the ones after only what
// their corners take.
void cObjReader::StartMesh(int64_t base, int64_t count, bool positions) {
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
int32_t cObjReader::Find(const cObjVertex& want) const {
    const cFirst* own = First(want.k);
    if (own && own->mark != mark) return -1;
    if (own) {
        const cObjVertex& have = vertices[own->vertex];
        if (have.n == kFree || (have.t == want.t && have.n == want.n)) return own->vertex;
    }
    return others.Find(want);
}

// The same, made when there is none (the mesh has room: see FlushObject).
int32_t cObjReader::Take(const cObjVertex& want) {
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
void cObjReader::CloseMesh() {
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
void cObjReader::CloseGroup(int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd, bool last) {
    if (!open) return;
    CloseMesh();
    cObjGroup& group = groups.back();
    if (!last) Keep(group, positionEnd, texCoordEnd, normalEnd);
    if (stop.stopped) return;
    if (!acrossGroups) FinishMeshes(group.mesh, meshes.count, group.position, positionEnd - group.position);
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
void cObjReader::Keep(cObjGroup& group, int64_t positionEnd, int64_t texCoordEnd, int64_t normalEnd) {
    group.overflow = overflowPositions.size();
    const int64_t position = group.position + group.meshPositions;
    if (!Append(overflowPositions, positions.data() + (position - heldPosition), positionEnd - position))
        return;
    group.meshTexCoords = std::min(group.meshTexCoords, texCoordEnd - group.texCoord);
    group.keptTexCoord = keptTexCoords.size();
    const int64_t texCoord = group.texCoord + group.meshTexCoords;
    if (!Append(keptTexCoords, texCoords.data() + (texCoord - heldTexCoord), texCoordEnd - texCoord)) return;
    group.meshNormals = std::min(group.meshNormals, normalEnd - group.normal);
    group.keptNormal = keptNormals.size();
    const int64_t normal = group.normal + group.meshNormals;
    Append(keptNormals, normals.data() + (normal - heldNormal), normalEnd - normal);
}

// Meshes [from, to), whose vertices are the file's positions [base, base
// + count), get the marks of their shared positions and their normals:
// computed, then the file's where their corners name them.
void cObjReader::FinishMeshes(int32_t from, int32_t to, int64_t base, int64_t count) {
    if (MarkCopies(from, to, base, count)) ShareNormals(from, to, base, count);
    if (Stopped()) return;
    // The file's normals, which the meshes have from CloseMesh, outlast the computed ones.
    fileNormals.clear();
    for (int32_t b = from; b < to; ++b) {
        if (Busy(meshes.meshes[b].vertexCount) || !Room(fileNormals, (size_t)meshes.meshes[b].vertexCount))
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
bool cObjReader::MarkCopies(int32_t from, int32_t to, int64_t base, int64_t count) {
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
void cObjReader::ShareNormals(int32_t from, int32_t to, int64_t base, int64_t count) {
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

}  // namespace reader_obj_steps
