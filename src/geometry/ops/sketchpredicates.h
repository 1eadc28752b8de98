#pragma once

// Predicates of the sketch operations on edges, loops and planar surfaces, and the contacts of
// two edges of one sketch plane, end points included. Loops are read through their curves only;
// the backward flags do not matter here.

#include "geometry/kernel/surface.h"
#include "geometry/ops/triangleset.h"

#include <vector>

namespace vrix::geometry {

// A plane of a sketch; axis_v = normal x axis_u, all three of unit length.
struct SketchPlane {
    Point3 origin;
    Point3 normal;
    Point3 axis_u;
    Point3 axis_v;

    // The edge lies in the plane within 1e-7 (lines by their ends, B-splines by their poles,
    // arcs and circles by centre and axes).
    bool containsEdge(const Edge& edge) const;
};

// Appends to la and lb, in step, the parameter pairs at which a and b meet in the plane of
// normal n: crossings and end-point contacts, not deduplicated. The result is that of
// edgeIntersections (false when they overlap along a stretch); false at once, nothing appended,
// for an invalid edge or normal.
bool planarEdgeContacts(const Edge& a, const Edge& b, Point3 n, std::vector<double>& la,
                        std::vector<double>& lb);

// Parallel within |cos| > 0.99999999 and 1e-7 apart at most; never for mesh surfaces.
bool coplanarSurfaces(const Surface& s, const Surface& t);

// Nine samples of every curve of a lie within tolerance on some curve of b.
bool loopLiesOn(double tolerance, const BoundaryLoop& a, const BoundaryLoop& b);
bool loopsCoincide(const BoundaryLoop& a, const BoundaryLoop& b, double tolerance);

// Even-odd test in the surface's own frame: inside the outer loop and outside every hole. The
// point need not lie in the plane. A surface without loops contains every point.
bool regionContainsPoint(const Surface& s, Point3 p);

// Box around the edge's defining points (the whole circle for an arc).
Bounds edgeBounds(const Edge& edge);
// Overlap with a margin of 1e-7.
bool boundsOverlap(const Bounds& a, const Bounds& b);

// The two edges run along the same curve between the same ends (either direction), within 2e-7.
bool sameSketchEdge(const Edge& a, const Edge& b);

}  // namespace vrix::geometry
