// The cut of a polygon of more than three corners into triangles that keep
// its outline, for the model readers.
#pragma once

#include <cstdint>

#include "engine/types.h"

// A triangle of a polygon's own corner numbers (0 to n - 1).
struct cObjTriangle {
    int32_t a, b, c;
};

// Inside tests that ear clipping may spend on one file; past them polygons
// keep their fan, so that no file takes long to read.
constexpr int64_t kEarClipBudget = int64_t(1) << 27;

// Cuts the polygon of the n > 3 points `point` into n - 2 triangles of its
// own corner numbers by ear clipping in its plane, in its own winding, into
// `out`. Answers false when the fan around the first corner already covers
// it: a convex polygon, or one without area. `budget` counts down the inside
// tests; once it runs out the rest of the polygon is fanned.
bool EarClip(const Vec3* point, int32_t n, cObjTriangle* out, int64_t& budget);
