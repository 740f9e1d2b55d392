// The wireframe of a bounding box, for the debug overlays.
#pragma once

#include "engine/types.h"

// The twelve edges of an eight-corner box (bounding-box corner order) as five line strips in
// the current colour; culling, depth test and 2D texturing are switched off for it and on
// again afterwards.
void DrawBoxWireframe(const Vec3 corners[8]);
