#pragma once

// Division of a convex planar polygon by a plane, with a band in which vertices count as lying
// on the plane.

#include "geometry/ops/triangleset.h"

#include <vector>

namespace vrix::geometry {

using Polygon = std::vector<Point3>;

// One copy of the polygon when the plane does not cut it strictly; otherwise the part on the
// non-negative side followed by the part on the non-positive side. Never fails.
std::vector<Polygon> splitPolygonByPlane(const Polygon& polygon, const OrientedPlane& plane,
                                         double tolerance);

// The same split into the caller's buffers: returns false (outputs untouched) when the polygon
// is not cut, else fills both halves.
bool splitPolygonByPlane(const Polygon& polygon, const OrientedPlane& plane, double tolerance,
                         Polygon& positive, Polygon& negative);

}  // namespace vrix::geometry
