#pragma once

// Open boundary edges of bodies as native edges: the polyline of an offered edge becomes a
// line or a degree-1 B-spline, or the body's own exact edge that runs along it.

#include "geometry/kernel/edge.h"
#include "geometry/ops/fill.h"

#include <QString>

#include <vector>

namespace vrix::geostage {

using BoundaryPolyline = std::vector<vrix::geometry::Point3>;

// The edge runs along the polyline: closed exactly when it is closed, the same ends (either
// way round) for an open one, and seven of its points on the edge, all within 1e-6.
bool edgeMatchesBoundaryPolyline(const vrix::geometry::Edge& edge, bool closed,
                                 const BoundaryPolyline& polyline);

// A line through two points, a degree-1 B-spline through more; false for fewer points or a
// segment that cannot be built.
bool polylineEdge(const BoundaryPolyline& polyline, vrix::geometry::Edge& out);

// The points of offered edge `index` of the edge-pick walls, in order; empty for an index out
// of range.
BoundaryPolyline offeredEdgePoints(const vrix::geometry::FillWalls& walls, int index);

// The name an offered edge goes by in the Edge surface selection: the owner, "#boundary:" and
// the edge number.
QString boundaryEdgeKey(const QString& owner, int index);

}  // namespace vrix::geostage
