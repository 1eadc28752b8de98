#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <TopoDS_Shape.hxx>

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Read-only queries of the geometry model for display and status.
namespace vrix::geometry {

// The edges of a native solid for display and picking, one per polyline of its tessellation
// (as solidEdgePolylines gives them): the solid's own curved edges where a polyline follows one,
// else a line, a circle or an arc through its points, else a degree-1 B-spline.
std::vector<Edge> nativeSolidEdges(const Solid& solid,
                                   const std::vector<std::vector<Point3>>& polylines);
// The same with the solid's box (boundingBox) already at hand: a large mesh body's takes a pass
// over all its points.
std::vector<Edge> nativeSolidEdges(const Solid& solid,
                                   const std::vector<std::vector<Point3>>& polylines,
                                   const SolidBounds& bounds);

// 0 when the circle edge runs along the surface's outer loop, 1 along one of its holes, -1 when
// it is no circle, runs along no loop or along several.
int findFaceLoop(const Surface& surface, const Edge& edge, double tolerance);

// Counts of distinct solids, faces, edges and vertices of the shapes (shared sub-shapes once)
// and their bounding box (minimum x, y, z, maximum x, y, z). The box is written only when the
// shapes have extent.
void geometryStatistics(const QMap<QString, TopoDS_Shape>& shapes,
                        std::array<std::int32_t, 4>& counts, std::array<double, 6>& bounds);

}  // namespace vrix::geometry
