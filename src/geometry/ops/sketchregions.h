#pragma once

// The closed planar regions that a set of sketch edges bounds: the planes of the edges, the
// edges split at their contacts, dangling pieces dropped, the bounded faces of each plane's
// graph traced, duplicates merged and smaller regions nested as holes of larger ones.

#include "geometry/ops/sketchpredicates.h"

#include <vector>

namespace vrix::geometry {

struct SketchRegion {
    // In the frame of the plane it was found in; loop 0 the outline, further loops holes.
    Surface surface;
    // Input positions (invalid edges counted) of every edge that bounds the region; ascending.
    std::vector<int> sourceEdges;
};

// Never fails: invalid or open input gives fewer regions or none. A region nested in another
// stays in the list as well as being a hole of the other.
std::vector<SketchRegion> sketchRegions(const std::vector<Edge>& edges);

// Appends the plane through point with the given normal (its largest component made positive)
// unless an equal plane is listed or the normal is zero or not finite.
void addSketchPlane(std::vector<SketchPlane>& planes, Point3 point, Point3 normal);

// Area of the loop in the plane's axes; positive when it turns from axis_u towards axis_v.
double signedLoopArea(const BoundaryLoop& loop, const SketchPlane& plane);

// Index of the first listed point within the tolerance, else of the point appended.
int findOrAddPoint(std::vector<Point3>& points, Point3 point, double tolerance = 1e-7);

}  // namespace vrix::geometry
