#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <array>
#include <string>
#include <vector>

// Builders that turn picked or typed points into native edges and surfaces. The geometry
// controller builds its shapes with them and the geometry view validates and previews with the
// very same functions, so a request is built exactly as it was checked. Each returns false and
// leaves its output untouched on any failure; a non-finite input always fails, and direction
// arguments are normalised (a length of 1e-12 or less, or not finite, fails).
namespace vrix::geometry {

// A full circle about the normal through the centre; the point fixes the radius (its
// component along the normal is dropped).
bool circleEdge(Point3 centre, Point3 point, Point3 normal, Edge& out);

// The short arc from p1 to p2 about the centre (counter-clockwise about (p1 - c) x (p2 - c)),
// or with fullCircle the whole circle in that plane. p1 and p2 must be equidistant from the
// centre and not collinear with it.
bool circularArc(Point3 centre, Point3 p1, Point3 p2, bool fullCircle, Edge& out);

// An ellipse as a closed rational quadratic B-spline: the first point gives the major
// semi-axis, the second point's distance from that axis the minor one.
bool ellipseEdge(Point3 centre, Point3 axisPoint, Point3 secondPoint, Point3 normal, Edge& out);

// A cubic B-spline from p0 through p1 to p2.
bool curveThroughPoints(Point3 p0, Point3 p1, Point3 p2, Edge& out);

// A planar surface with one loop of four lines: corner1, and corner2 measured along the two
// perpendicular in-plane directions r and u.
bool rectangleEdges(Point3 corner1, Point3 corner2, Point3 r, Point3 u, Surface& out);

// The sides of a regular polygon (3 to 128 sides) whose first vertex is the given point.
bool regularPolygonEdges(Point3 centre, Point3 vertex, Point3 normal, int sides,
                         std::vector<Edge>& out);

// A planar quadrilateral p0, p1, p2, p3 (coplanar, not self-crossing).
bool surfaceFromFourPoints(Point3 p0, Point3 p1, Point3 p2, Point3 p3, Surface& out);

// The construction plane through the used axis intercepts (x, 0, 0), (0, y, 0), (0, 0, z),
// sized to the geometry's bounds, which come back widened by the intercept points. On failure
// the message says why.
bool planeFromIntercepts(Point3 intercepts, std::array<bool, 3> used, Point3& boundsMin,
                         Point3& boundsMax, Surface& out, std::string& message);

// The centroid of a solid by its kind (always gives a point).
Point3 solidCentroid(const Solid& solid);

}  // namespace vrix::geometry
