// Ear clipping of one polygon in its own plane: the plane's normal by
// Newell's rule, the corners projected on the two axes it leans least on,
// then ears cut one by one from a ring of the corners left.
//
// An ear is a corner turning left whose triangle holds no other corner that
// turns right or goes straight (a blocker); a blocker on the same spot as one
// of the triangle's corners does not count (an exporter's cut through a ring
// runs twice over its corners). The blockers are found by place: the corners
// sorted once along a z-order curve over the polygon's box (16 bits a side),
// a bit for each that blocks now, and the curve's squares as a tree. An ear's
// test starts at the least square that holds its triangle and goes down only
// into squares that hold a blocker and meet the triangle, so it looks at the
// blockers near the triangle's edges, not at every one in its box: about
// log n for the ears of an outline, thin ones too. Cutting an ear changes the
// turns of its two neighbours only; their bits follow it.
//
// The search for an ear goes on from the corner after the last ear, round the
// ring, as the first cut of this reader always did: an outline whose ears
// come as the search goes round (stars, lettering, spirals, map and drawing
// outlines) costs about n log n. A simple outline always has an ear; one that
// crosses itself or runs back on itself need not: where a whole round finds
// none, the first corner met on it that goes straight is cut anyway, and when
// it met none, or such rounds have together tested twice the polygon's
// corners, the corners left become a fan from the corner the round began at.
// So a polygon takes at most n rounds, and at most 3n tests in rounds that
// find nothing. The stop check is asked as the work is counted.
#include "scene/polygon_cut.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/work_stop.h"

namespace {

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

// A set of the numbers 0 to n - 1 that finds its next member after any number
// in a few steps: a bit for each number, and above each level of words a bit
// for each word that holds one.
class cBitTree {
public:
    explicit cBitTree(int32_t n) {
        size_t words = (size_t)n;
        do {
            words = (words + 63) / 64;
            levels.emplace_back(words, 0);
        } while (words > 1);
    }
    void Set(int64_t i) {
        for (std::vector<uint64_t>& level : levels) {
            uint64_t& word = level[i >> 6];
            const bool had = word != 0;
            word |= uint64_t(1) << (i & 63);
            if (had) return;
            i >>= 6;
        }
    }
    void Clear(int64_t i) {
        for (std::vector<uint64_t>& level : levels) {
            uint64_t& word = level[i >> 6];
            word &= ~(uint64_t(1) << (i & 63));
            if (word) return;
            i >>= 6;
        }
    }
    bool Empty() const { return levels.back()[0] == 0; }
    // The least member from i on; -1 for none.
    int64_t Next(int64_t i) const {
        size_t level = 0;
        for (;; ++level) {
            if (level == levels.size()) return -1;
            const std::vector<uint64_t>& words = levels[level];
            const size_t w = (size_t)(i >> 6);
            if (w >= words.size()) return -1;
            const uint64_t bits = words[w] & (~uint64_t(0) << (i & 63));
            if (bits) {
                i = (int64_t)(w << 6) + __builtin_ctzll(bits);
                break;
            }
            i = (int64_t)w + 1;
        }
        while (level > 0) {
            --level;
            i = (i << 6) + __builtin_ctzll(levels[level][i]);
        }
        return i;
    }

private:
    std::vector<std::vector<uint64_t>> levels;
};

// The z-order key of a place of 16 bits on each axis: their bits by turns,
// x in the even ones.
uint32_t Spread(uint32_t v) {
    v = (v | v << 8) & 0x00FF00FF;
    v = (v | v << 4) & 0x0F0F0F0F;
    v = (v | v << 2) & 0x33333333;
    return (v | v << 1) & 0x55555555;
}

constexpr int kLevels = 16;    // bits of a place on each axis
constexpr int32_t kScan = 16;  // a square of at most this many corners, or of one place, is looked through

// The corners that turn right or go straight, found by place: every corner
// ranked once by the z-order key of its place, a bit for each rank whose
// corner blocks now. The squares of the curve are the tree: a square holds
// the corners of a run of ranks, a quarter of the square a part of the run.
class cBlockerIndex {
public:
    cBlockerIndex(const std::vector<cPoint2>& pt, const std::vector<uint8_t>& blocker)
        : pt(pt), set((int32_t)pt.size()) {
        const int32_t n = (int32_t)pt.size();
        minX = maxX = pt[0].x, minY = maxY = pt[0].y;
        for (const cPoint2& p : pt) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        const double span = (1 << kLevels) - 1;
        sx = maxX > minX ? span / (maxX - minX) : 0;
        sy = maxY > minY ? span / (maxY - minY) : 0;
        // What a place's square is widened by on each side: a place's width
        // and the rounding of points and turns.
        const double scale = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
        marginX = (maxX - minX) / span + 1e-12 * scale;
        marginY = (maxY - minY) / span + 1e-12 * scale;
        slack = 1e-12 * scale * scale;
        std::vector<uint64_t> sorted(n);
        for (int32_t i = 0; i < n; ++i) sorted[i] = (uint64_t)Key(pt[i]) << 32 | (uint32_t)i;
        std::sort(sorted.begin(), sorted.end());
        key.resize(n);
        corner.resize(n);
        rank.resize(n);
        for (int32_t k = 0; k < n; ++k) {
            key[k] = (uint32_t)(sorted[k] >> 32);
            corner[k] = (int32_t)(uint32_t)sorted[k];
            rank[corner[k]] = k;
            if (blocker[corner[k]]) set.Set(k);
        }
    }

    void Set(int32_t i, bool blocks) {
        if (blocks)
            set.Set(rank[i]);
        else
            set.Clear(rank[i]);
    }

    // Whether a blocker other than a, b and c lies in the triangle abc
    // (counter-clockwise) or on its edges, not on the spot of one of its
    // corners. `work` counts the squares and corners looked at.
    bool AnyIn(int32_t a, int32_t b, int32_t c, int64_t& work) const {
        if (set.Empty()) return false;
        const cPoint2 &pa = pt[a], &pb = pt[b], &pc = pt[c];
        const double x0 = std::min({pa.x, pb.x, pc.x}), x1 = std::max({pa.x, pb.x, pc.x});
        const double y0 = std::min({pa.y, pb.y, pc.y}), y1 = std::max({pa.y, pb.y, pc.y});
        // From the least square that holds the triangle's box.
        const uint32_t qx0 = Place(x0, minX, sx), qy0 = Place(y0, minY, sy);
        const uint32_t qx1 = Place(x1, minX, sx), qy1 = Place(y1, minY, sy);
        int32_t level = 0;
        while ((qx0 >> level) != (qx1 >> level) || (qy0 >> level) != (qy1 >> level)) ++level;
        const uint32_t sqx = level < kLevels ? qx0 >> level << level : 0;
        const uint32_t sqy = level < kLevels ? qy0 >> level << level : 0;
        const uint64_t first = Spread(sqx) | Spread(sqy) << 1, last = first + (uint64_t(1) << (2 * level));
        const int32_t from = (int32_t)(std::lower_bound(key.begin(), key.end(), first) - key.begin());
        const int32_t to = (int32_t)(std::lower_bound(key.begin() + from, key.end(), last) - key.begin());
        cSquare stack[4 * kLevels + 4];
        int depth = 0;
        stack[depth++] = {level, sqx, sqy, from, to};
        while (depth > 0) {
            const cSquare s = stack[--depth];
            ++work;
            int64_t k = set.Next(s.from);
            if (k < 0 || k >= s.to) continue;  // no blocker in it
            if (s.to - s.from > kScan && s.level > 0) {
                // The square's extent, widened: left out when it lies apart
                // from the triangle's box or wholly outside one of its edges.
                const double w = double(uint32_t(1) << s.level);
                const double qx0 = minX + s.x / Sx() - marginX, qx1 = minX + (s.x + w) / Sx() + marginX;
                const double qy0 = minY + s.y / Sy() - marginY, qy1 = minY + (s.y + w) / Sy() + marginY;
                if (qx1 < x0 || qx0 > x1 || qy1 < y0 || qy0 > y1) continue;
                const cPoint2 box[4] = {{qx0, qy0}, {qx1, qy0}, {qx0, qy1}, {qx1, qy1}};
                if (Outside(pa, pb, box) || Outside(pb, pc, box) || Outside(pc, pa, box)) continue;
                // Its quarters, the last pushed first.
                const int32_t level = s.level - 1;
                const uint32_t half = uint32_t(1) << level;
                const uint32_t base = Spread(s.x) | Spread(s.y) << 1;
                int32_t to = s.to;
                for (int q = 3; q >= 0; --q) {
                    const uint32_t first = base + uint32_t(q) * (uint32_t(1) << (2 * level));
                    const int32_t from =
                        (int32_t)(std::lower_bound(key.begin() + s.from, key.begin() + to, first) -
                                  key.begin());
                    if (from < to)
                        stack[depth++] = {level, s.x + (q & 1 ? half : 0), s.y + (q & 2 ? half : 0), from,
                                          to};
                    to = from;
                }
                continue;
            }
            for (; k >= 0 && k < s.to; k = set.Next(k + 1)) {
                ++work;
                const int32_t p = corner[k];
                const cPoint2& pp = pt[p];
                if (p == a || p == b || p == c || pp.x < x0 || pp.x > x1 || pp.y < y0 || pp.y > y1) continue;
                if (Same(pp, pa) || Same(pp, pb) || Same(pp, pc)) continue;
                if (InTriangle(pa, pb, pc, pp)) return true;
            }
        }
        return false;
    }

private:
    // A square of the curve: 2^level places a side from place (x, y), and the
    // run of the sorted corners in it.
    struct cSquare {
        int32_t level;
        uint32_t x, y;
        int32_t from, to;
    };

    const std::vector<cPoint2>& pt;
    cBitTree set;
    std::vector<uint32_t> key;          // of the corner at each rank: the order
    std::vector<int32_t> corner, rank;  // the corner at each rank, the rank of each corner
    double minX, maxX, minY, maxY, sx, sy, marginX, marginY, slack;

    double Sx() const { return sx > 0 ? sx : 1; }
    double Sy() const { return sy > 0 ? sy : 1; }
    // The place of coordinate v on an axis from `low`, `scale` places a unit.
    static uint32_t Place(double v, double low, double scale) {
        return (uint32_t)std::min(double((1 << kLevels) - 1), std::max(0.0, (v - low) * scale));
    }
    uint32_t Key(const cPoint2& p) const {
        return Spread(Place(p.x, minX, sx)) | Spread(Place(p.y, minY, sy)) << 1;
    }
    // Every corner of the box on the outer side of the edge uv, by more than rounding.
    bool Outside(const cPoint2& u, const cPoint2& v, const cPoint2 box[4]) const {
        for (int i = 0; i < 4; ++i)
            if (Turn(u, v, box[i]) >= -slack) return false;
        return true;
    }
};

}  // namespace

bool EarClip(const Vec3* point, int32_t n, cObjTriangle* out, cWorkStop& stop) {
    if (stop.Count(n)) return false;
    // The plane's normal (Newell), then the corners on the two axes it leans
    // least on, turned so that the polygon runs counter-clockwise.
    double nx = 0, ny = 0, nz = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Vec3& p = point[i];
        const Vec3& q = point[(i + 1) % n];
        nx += (double(p.y) - q.y) * (double(p.z) + q.z);
        ny += (double(p.z) - q.z) * (double(p.x) + q.x);
        nz += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax + ay + az > 0)) return false;  // no area, or not a number
    std::vector<cPoint2> pt(n);
    for (int32_t i = 0; i < n; ++i) {
        const Vec3& p = point[i];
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
    std::vector<uint8_t> blocker(n);
    for (int32_t i = 0; i < n; ++i) blocker[i] = Turn(pt[prev[i]], pt[i], pt[next[i]]) <= 0;

    if (stop.Count(n)) return false;
    cBlockerIndex blockers(pt, blocker);
    if (stop.Count(n)) return false;

    auto emit = [&](int32_t a, int32_t b, int32_t c) { *out++ = {a, b, c}; };
    // An ear: a corner turning left whose triangle holds no blocker.
    auto isEar = [&](int32_t b) {
        int64_t work = 1;
        if (Turn(pt[prev[b]], pt[b], pt[next[b]]) <= 0) {
            stop.Count(work);
            return false;
        }
        const bool ear = !blockers.AnyIn(prev[b], b, next[b], work);
        stop.Count(work);
        return ear;
    };
    // Corner i's turn after its neighbours changed.
    auto turnAgain = [&](int32_t i) {
        const bool now = Turn(pt[prev[i]], pt[i], pt[next[i]]) <= 0;
        if (now == (bool)blocker[i]) return;
        blocker[i] = now;
        blockers.Set(i, now);
    };
    auto cut = [&](int32_t b) {
        const int32_t a = prev[b], c = next[b];
        emit(a, b, c);
        next[a] = c;
        prev[c] = a;
        if (blocker[b]) blockers.Set(b, false);
        turnAgain(a);
        turnAgain(c);
    };

    int32_t left = n, at = 0;
    int64_t failedTests = 0;  // of the rounds that found no ear
    while (left > 3) {
        int32_t ear = -1, straight = -1;
        int32_t k = 0;
        for (int32_t b = at; k < left; ++k, b = next[b]) {
            if (isEar(b)) {
                ear = b;
                break;
            }
            if (straight < 0 && Turn(pt[prev[b]], pt[b], pt[next[b]]) == 0) straight = b;
            if (stop.stopped) return false;
        }
        if (ear < 0) {  // no ear: the outline crosses itself or runs back on itself
            failedTests += k;
            if (straight < 0 || failedTests > 2 * (int64_t)n) break;
            ear = straight;
        }
        cut(ear);
        at = next[ear];
        --left;
    }
    // What is left (the last triangle, or the corners no round found an ear among) as a fan.
    for (int32_t k = 2, b = next[next[at]]; k < left; ++k, b = next[b]) emit(at, prev[b], b);
    return !stop.Count(left);
}
