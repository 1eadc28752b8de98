#pragma once

// Curve services of the sketch operations on every edge kind: a deviation-bounded polyline with
// the parameter of every vertex, the nearest point of an edge, and the points where two edges of
// one sketch plane meet. Parameters are the edges' normalised ones in [0, 1].

#include "geometry/kernel/edge.h"

#include <utility>
#include <vector>

namespace vrix::geometry {

namespace detail {

// (t, E(t)) pairs from (0, E(0)) to (1, E(1)), broken at the interior knots of a B-spline and
// refined until every chord deviates by at most 1e-4 of the edge's extent (at least 1e-7).
std::vector<std::pair<double, Point3>> samples(const Edge& edge);

}  // namespace detail

// Parameter of the edge's point nearest to the point.
double closestEdgeParameter(const Edge& edge, Point3 point);

// Appends a's parameter of p when p lies on both edges within 2e-7.
void addCommonPoint(const Edge& a, const Edge& b, Point3 p, std::vector<double>& parameters);

// Appends the parameters on a of the points where a meets b (n: the unit normal of their plane).
// False when the edges overlap along a stretch or the list grows beyond 1024 entries. The list
// is never cleared, sorted or merged, so a crossing may be listed more than once.
bool edgeIntersections(const Edge& a, const Edge& b, Point3 n, std::vector<double>& parameters);

}  // namespace vrix::geometry
