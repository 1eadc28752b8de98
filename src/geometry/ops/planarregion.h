#pragma once

// Small helpers on planar surfaces shared by the face dividers, their merge and the profile
// operations: the failed result, a surface's own plane coordinates, its planar analytic face, its
// loops as closed polylines, a winding test against them and the distance to a segment.

#include "geometry/ops/records.h"

#include <string>
#include <vector>

namespace vrix::geometry {

// Status 3 with the message, no solids and no face sources.
BooleanResult failedResult(std::string message);

// (dot(p - origin, axis_u), dot(p - origin, axis_v), 0) with the axes as stored.
Point3 toPlaneCoordinates(const Surface& surface, Point3 point);
// Points and poles mapped as points, the axes of arcs and circles as directions.
Edge edgeToPlaneCoordinates(const Surface& surface, const Edge& edge);
// The loops in plane coordinates under the default frame; not reversed, no construction flag,
// no mesh. The form surfaceContains expects.
Surface surfaceToPlaneCoordinates(const Surface& surface);
// A plane face with the surface's frame, its loops as the trim and its reversed flag.
AnalyticFace planarAnalyticFace(const Surface& surface);

// The loop's curves sampled at 2e-4 in loop direction, each curve's last point left out (it is
// the next one's first): a polygon closed implicitly.
std::vector<Point3> loopPolyline(const BoundaryLoop& loop);
// One polyline per loop (sampled at 2e-4, closed implicitly), in loop order; a loop whose curves
// sample to nothing gives an empty polyline.
std::vector<std::vector<Point3>> loopPolylines(const Surface& surface);
// Nonzero winding over all loop polylines, along the ray +axis_u in the surface's plane; the
// point's offset from the plane is ignored.
bool pointInsideSurface(Point3 point, const Surface& surface);

double pointSegmentDistance(Point3 p, Point3 a, Point3 b);

}  // namespace vrix::geometry
