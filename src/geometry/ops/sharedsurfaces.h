#pragma once

// Triangulations of touching analytic regions that agree on their shared faces: one segment count
// for all regions and seams placed by the geometry alone.

#include "geometry/kernel/solid.h"

#include <vector>

namespace vrix::geometry {

// One triangulation per region, in order. Throws std::runtime_error with a user message.
std::vector<SolidMesh> prepareSharedSurfaces(const std::vector<Solid>& regions, double tolerance);

// Moves the seams of full-turn curved faces and the start points of full circles on planar
// faces to positions that depend only on the geometry.
void alignFaceSeams(std::vector<AnalyticFace>& faces);

// A unit vector perpendicular to the unit axis z.
Point3 seamAxis(const Point3& z);

}  // namespace vrix::geometry
