#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/mesh.h"

#include <memory>
#include <vector>

namespace vrix::geometry {

// One entry of a loop: a curve and whether the loop runs it from t = 1 to t = 0.
struct BoundaryEdge {
    Edge curve;
    bool backward = false;
};

using BoundaryLoop = std::vector<BoundaryEdge>;

// A point of a surface's plane or of an analytic face's parameter domain.
struct UvPoint {
    double u = 0.0;
    double v = 0.0;
};

// A polygon of UvPoints, closed implicitly from its last point to its first.
using Polygon2d = std::vector<UvPoint>;

// A planar surface (frame and boundary loops, loop 0 the outer boundary, further loops holes) or
// a triangulated surface (a shared, immutable mesh in world coordinates and no loops). The
// normal is axis_u x axis_v, negated when reversed. Copies share the mesh.
struct Surface {
    Point3 origin;
    Point3 axis_u{1.0, 0.0, 0.0};
    Point3 axis_v{0.0, 1.0, 0.0};
    std::vector<BoundaryLoop> loops;
    bool reversed = false;
    bool construction = false;  // an auxiliary plane, no face of any body
    std::shared_ptr<const SurfaceMesh> mesh;
    double deflection = 0.0;  // tolerance the triangulation was made with
};

// Start and end point of an entry as the loop traverses it.
Point3 orientedEdgeStart(const BoundaryEdge& entry);
Point3 orientedEdgeEnd(const BoundaryEdge& entry);

Point3 normal(const Surface& s);
double signedArea(const Polygon2d& polygon);
std::vector<Polygon2d> projectLoops(const Surface& s, double tolerance);
bool normalizeLoops(Surface& s);
double area(const Surface& s);
bool planarSurfaceFromEdges(const std::vector<Edge>& edges, Surface& out);
// The mesh's lists are taken over (pass it moved).
bool surfaceFromMesh(SurfaceMesh mesh, double deflection, Surface& out);
Surface rectangleTrim(double ua, double ub, double va, double vb);
// Winding-number test of p's x and y against loops lying in a z = 0 parameter plane.
bool surfaceContains(const Surface& s, Point3 p);
bool sameSurface(const Surface& a, const Surface& b);
Surface transformSurface(const Surface& s, double x, double y, double z, bool rotate);
bool isValidSurface(const Surface& s);

bool pointInPolygon2d(UvPoint p, const Polygon2d& polygon);
bool segmentsIntersect2d(UvPoint a, UvPoint b, UvPoint c, UvPoint d, double tolerance);
// p lies on the segment a-b within the tolerance; x and y are used, z is ignored.
bool pointOnSegment2d(Point3 p, Point3 a, Point3 b, double tolerance);
bool edgeInPlane(const Surface& s, const Edge& e, double tolerance);

}  // namespace vrix::geometry
