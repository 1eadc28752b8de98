#pragma once

// Splicing the holes of a planar face into its outer polygon, for the ear clipping of the
// kernel's surface tessellation.

#include "geometry/kernel/surface.h"

#include <vector>

namespace vrix::geometry::detail {

// polygons: the outer polygon (counter-clockwise) first, then the holes (clockwise). P becomes
// the outer polygon with every hole spliced in through a bridge walked both ways: the hole's
// point H of largest u (the first such), the hole's points from H round to H again, then the
// bridge end once more. The bridge end is the nearest point of the polygon built so far (the
// first of equal distances in its order) whose bridge midpoint lies inside the outer polygon
// and outside every hole, and whose bridge meets no boundary segment and no earlier bridge (at
// the length tolerance tl; segments with an end within tl of the bridge's ends do not count).
// Holes go in loop order; when a hole finds no bridge end that way, all holes are spliced again
// from the start in the order of their H, largest u first. False when that fails too.
bool bridgeHoles(const std::vector<Polygon2d>& polygons, Polygon2d& P, double tl);

}  // namespace vrix::geometry::detail
