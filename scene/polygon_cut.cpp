// Ear clipping of one polygon in its own plane: the plane's normal by
// Newell's rule, the corners projected on the two axes it leans least on,
// then ears cut one by one from a ring of the corners left.
#include "scene/polygon_cut.h"

#include <cmath>
#include <vector>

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

}  // namespace

bool EarClip(const Vec3* point, int32_t n, cObjTriangle* out, int64_t& budget) {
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
