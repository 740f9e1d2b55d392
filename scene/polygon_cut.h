// The cut of a polygon of more than three corners into triangles that keep
// its outline, for the model readers.
#pragma once

#include <cstdint>

#include "engine/types.h"

// A triangle of a polygon's own corner numbers (0 to n - 1).
struct cObjTriangle {
    int32_t a, b, c;
};

// Counted work of the cut (an inside test, a corner set up) between two asks
// of the stop check: a few milliseconds.
constexpr int64_t kCutWorkPerAsk = int64_t(1) << 16;

// The stop check of the cuts of one load: `ask` (given `context`) is asked
// after every kCutWorkPerAsk units of work, counted across the polygons; once
// it says stop, the cut ends and every later one ends at once.
struct cCutStop {
    bool (*ask)(void* context) = nullptr;
    void* context = nullptr;
    int64_t work = 0;  // since the last ask
    bool stopped = false;

    // Counts `units` of work; answers true once a stop was asked.
    bool Spend(int64_t units) {
        work += units;
        if (work >= kCutWorkPerAsk && !stopped) {
            work = 0;
            stopped = ask && ask(context);
        }
        return stopped;
    }
};

// Cuts the polygon of the n > 3 points `point` into n - 2 triangles of its
// own corner numbers by ear clipping in its plane, in its own winding, into
// `out`. Answers false when the fan around the first corner already covers
// it (a convex polygon, or one without area), and when `stop` said stop (the
// triangles are then unfinished).
bool EarClip(const Vec3* point, int32_t n, cObjTriangle* out, cCutStop& stop);
