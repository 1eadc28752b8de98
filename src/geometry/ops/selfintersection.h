#pragma once

// Whether a triangulated surface can bound a body: no two triangles may cross, touch away from a
// shared vertex, or overlap in a common plane.

#include "geometry/ops/triangleset.h"

#include <optional>
#include <utility>
#include <vector>

namespace vrix::geometry {

// True when the surface must be rejected: empty, not finite, without extent, or two triangles
// intersect or overlap. A degenerate triangle raises the triangle set's error instead.
bool selfIntersects(SolidMesh mesh);
// The same test on a vertex list (taken over) and triangles as vertex-number triples.
bool selfIntersects(std::vector<Point3> vertices,
                    const std::vector<std::array<std::uint32_t, 3>>& triangles);

// The two triangles (numbers in the list, the lower first) that the same test finds meeting, or
// none when no two meet. A surface rejected as a whole (empty, not finite, without extent) has
// none either.
std::optional<std::pair<std::uint32_t, std::uint32_t>>
intersectingPair(std::vector<Point3> vertices,
                 const std::vector<std::array<std::uint32_t, 3>>& triangles);

// True when a corner or edge of a meets b at a point that is none of the shared vertices.
bool edgesPierceTriangle(const std::vector<Point3>& shared, const TriangleRecord& a,
                         const TriangleRecord& b);

// True when p lies within 8e-9 of an entry of the list.
bool nearSharedVertex(const std::vector<Point3>& shared, const Point3& p);

}  // namespace vrix::geometry
