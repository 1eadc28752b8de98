#pragma once

// The points of a one-loop polygon in the (u, v) plane that lie on the sides of its bounding
// rectangle, sorted along each side: what the strip and grid triangulations of curved faces
// stand on.

#include "geometry/kernel/surface.h"

#include <cstdint>
#include <vector>

namespace vrix::geometry::detail {

struct RectangleSides {
    std::vector<Point3> points;  // the loop's points in loop order
    // Point numbers on each side: bottom and top by ascending u, left and right by ascending v.
    std::vector<std::uint64_t> bottom, top, left, right;
    double tu = 0;  // the tolerances that put a point on a side
    double tv = 0;
};

// False unless the polygon has one loop of at least four points, all on the sides of a
// rectangle of positive extent, each side with two or more points and the corners shared.
bool rectangleSides(const Surface& polygon, RectangleSides& out);

}  // namespace vrix::geometry::detail
