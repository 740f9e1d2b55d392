// Geometric tests for collision and line of sight: segments against planes,
// convex polygons and the six faces of a bounding box. Pure functions of
// their arguments; the engine's picking and path queries (picking.cpp) are
// built on them.
#pragma once

#include "engine/types.h"

// Axis-aligned extent of eight box corners; coordinates beyond +-65535 are
// clipped to those bounds.
struct BoxExtent {
    float min[3];
    float max[3];
};
BoxExtent ExtentOfCorners(const Vec3 corners[8]);

// Plane through the triangle p0, p1, p2 with normal (p2 - p0) x (p1 - p0)
// (normalised unless zero) into *normal and *constant (n . x + d = 0); 1 when
// s0 and s1 lie strictly on opposite sides of it.
int SegmentCrossesPlane(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& s0, const Vec3& s1,
                        Vec3* normal, float* constant);

// Where the line through s0 and s1 meets the plane n . x + d = 0; s0 itself
// when the line runs parallel to the plane (or s0 == s1).
void IntersectLinePlane(Vec3* out, const Vec3& s0, const Vec3& s1, const Vec3& normal, float constant);

// 1 when x lies inside the convex polygon of `count` corners (in its plane):
// the angles the corners subtend at x add up to a full turn. A point on a
// corner counts as inside.
int PointInPolygon(const Vec3* corners, int count, const Vec3& x);

// 1 when the segment s0-s1 passes through the polygon (plane of its first
// three corners, ends strictly on opposite sides, crossing point inside).
int SegmentHitsPolygon(const Vec3* corners, const Vec3& s0, const Vec3& s1, int count);

// 1 when the segment passes through none of the six faces of the box given
// by its eight corners (bounding-box corner order).
int SegmentMissesBox(const Vec3 corners[8], const Vec3& s0, const Vec3& s1);
