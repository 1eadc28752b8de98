#pragma once

// Boundary and crease lines of triangulated bodies, chained into polylines.

#include "geometry/ops/weldgrid.h"

#include <functional>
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

// Does part(0) up to part(count - 1), each once and perhaps several at the same time, and returns
// when every part is done.
using PartRunner =
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& part)>;

// The edge polylines of a solid in model coordinates; empty for an invalid solid. With a runner,
// the passes over every point, triangle and vertex are done in parts through it; the polylines
// are the same.
EdgePolylines solidEdgePolylines(const Solid& solid, const PartRunner& runner = {});

}  // namespace vrix::geometry
