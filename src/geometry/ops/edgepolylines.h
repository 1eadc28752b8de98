#pragma once

// Boundary and crease lines of triangulated bodies, chained into polylines.

#include "geometry/ops/weldgrid.h"

#include <vector>

namespace vrix::geometry {

using VertexChain = std::vector<std::uint64_t>;

// Unit normal of triangle i, or the zero vector for a triangle without area.
Point3 triangleUnitNormal(const SolidMesh& mesh, std::size_t triangle);

// The feature edges of a welded mesh (open, non-manifold, between faces, or creased by 30 degrees
// or more) chained into vertex chains; a closed loop repeats its first vertex. In the strict mode
// an edge of three or more triangles throws std::runtime_error.
std::vector<VertexChain> featureEdgeChains(const SolidMesh& mesh, bool strict);

using EdgePolylines = std::vector<std::vector<Point3>>;

// The edge polylines of a solid in model coordinates; empty for an invalid solid.
EdgePolylines solidEdgePolylines(const Solid& solid);

}  // namespace vrix::geometry
