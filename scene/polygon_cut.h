// The cut of a polygon of more than three corners into triangles that keep
// its outline, for the model readers.
#pragma once

#include <cstdint>

#include "engine/types.h"

struct cWorkStop;  // scene/work_stop.h

// A triangle of a polygon's own corner numbers (0 to n - 1).
struct cObjTriangle {
    int32_t a, b, c;
};

// Cuts the polygon of the n > 3 points `point` into n - 2 triangles of its
// own corner numbers by ear clipping in its plane, in its own winding, into
// `out`. Answers false when the fan around the first corner already covers
// it (a convex polygon, or one without area), and when `stop` said stop (the
// triangles are then unfinished).
bool EarClip(const Vec3* point, int32_t n, cObjTriangle* out, cWorkStop& stop);
