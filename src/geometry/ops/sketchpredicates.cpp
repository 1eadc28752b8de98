/*
 * Tolerance tests on sketch edges, loops and planar surfaces, and the search for contacts of two
 * edges in a plane. Loops are compared by sampling the curves of one and looking for a curve of
 * the other under each sample, once in each direction. The test for equal edges puts cheap
 * rejections by box and end points ahead of that sampling. No state is kept between calls; the
 * contact search appends to its caller's lists.
 */
#include "geometry/ops/sketchpredicates.h"

#include "geometry/ops/sketchcurves.h"

#include <algorithm>
#include <cmath>

namespace vrix::geometry {

namespace {

double pointDistance(Point3 p, Point3 q)
{
    return magnitude(subtract(p, q));
}

bool liesOnCurve(Point3 p, const Edge& curve, double tolerance)
{
    double t = 0.0;
    return curveParameter(curve, p, t, tolerance);
}

}  // namespace

bool SketchPlane::containsEdge(const Edge& edge) const
{
    const auto offset = [this](Point3 p) {
        return std::abs(dot(subtract(p, origin), normal));
    };
    if (edge.kind == EdgeKind::Line)
        return offset(edge.a) <= 1e-7 && offset(edge.b) <= 1e-7;
    // A B-spline stays within the convex hull of its poles, so poles near the plane hold the whole
    // curve near it.
    if (edge.kind == EdgeKind::BSpline)
        return std::all_of(edge.poles.begin(), edge.poles.end(),
                           [&offset](Point3 p) { return offset(p) <= 1e-7; });
    // The tilt of an axis is multiplied by the radius to give a distance: a tilt of 1e-9 passes at
    // radius 10 (1e-8) but not at radius 1000 (1e-6).
    return offset(edge.center) <= 1e-7 &&
           std::abs(dot(edge.axis_x, normal)) * edge.radius <= 1e-7 &&
           std::abs(dot(edge.axis_y, normal)) * edge.radius <= 1e-7;
}

bool planarEdgeContacts(const Edge& a, const Edge& b, Point3 n, std::vector<double>& la,
                        std::vector<double>& lb)
{
    if (!isValid(a) || !isValid(b) || !isFinite(n))
        return false;
    const double length = magnitude(n);
    if (length < 1e-12)
        return false;
    n = scale(n, 1.0 / length);

    std::vector<double> candidates;
    // A false result for an overlap does not end the search: the end contacts below are still
    // appended, and regionCoversSurface uses them while ignoring the result.
    const bool result = edgeIntersections(a, b, n, candidates);
    // End contacts are looked for both ways. An end of b near a contributes its projected
    // parameter on a; an end of a near b contributes e itself.
    for (double e : {0.0, 1.0}) {
        const Point3 p = b.valueAt(e);
        const double ta = closestEdgeParameter(a, p);
        if (pointDistance(a.valueAt(ta), p) <= 1e-7)
            candidates.push_back(ta);
        const Point3 q = a.valueAt(e);
        const double tb = closestEdgeParameter(b, q);
        if (pointDistance(b.valueAt(tb), q) <= 1e-7)
            candidates.push_back(e);
    }
    // Candidates are parameters on a. Each is projected onto b for its partner and kept only if
    // both points agree, so la and lb grow together.
    for (double c : candidates) {
        const double t = std::clamp(c, 0.0, 1.0);
        const Point3 p = a.valueAt(t);
        const double u = closestEdgeParameter(b, p);
        if (pointDistance(p, b.valueAt(u)) <= 2e-7) {
            la.push_back(t);
            lb.push_back(u);
        }
    }
    return result;
}

bool coplanarSurfaces(const Surface& s, const Surface& t)
{
    const Point3 ns = normal(s), nt = normal(t);
    // Opposite normals count as parallel; the gap is measured along t's normal.
    return std::abs(dot(ns, nt)) > 0.99999999 &&
           std::abs(dot(subtract(s.origin, t.origin), nt)) <= 1e-7;
}

// Tests one direction only, so a may cover just part of b. Neighbouring samples may lie on
// different curves of b, so a square still matches one with a side split in two. An empty a
// passes.
bool loopLiesOn(double tolerance, const BoundaryLoop& a, const BoundaryLoop& b)
{
    for (const BoundaryEdge& entry : a)
        for (int k = 0; k <= 8; ++k) {
            const Point3 p = entry.curve.valueAt(k * 0.125);
            if (std::none_of(b.begin(), b.end(), [&](const BoundaryEdge& other) {
                    return liesOnCurve(p, other.curve, tolerance);
                }))
                return false;
        }
    return true;
}

bool loopsCoincide(const BoundaryLoop& a, const BoundaryLoop& b, double tolerance)
{
    return loopLiesOn(tolerance, a, b) && loopLiesOn(tolerance, b, a);
}

bool regionContainsPoint(const Surface& s, Point3 p)
{
    const Point3 d = subtract(p, s.origin);
    const double b = dot(d, s.axis_u), c = dot(d, s.axis_v);
    for (std::size_t i = 0; i < s.loops.size(); ++i) {
        bool inside = false;
        for (const BoundaryEdge& entry : s.loops[i]) {
            const std::vector<Point3> points = entry.curve.sample(2e-4);
            for (std::size_t k = 1; k < points.size(); ++k) {
                const Point3 q1 = subtract(points[k - 1], s.origin);
                const Point3 q2 = subtract(points[k], s.origin);
                const double x1 = dot(q1, s.axis_u), y1 = dot(q1, s.axis_v);
                const double x2 = dot(q2, s.axis_u), y2 = dot(q2, s.axis_v);
                // A segment counts only if c separates its ends, so a shared vertex is not counted
                // twice and a horizontal segment never reaches the division. For a segment from
                // (2, 0) to (4, 2) and the point (1, 1), the crossing is at 3, right of the point,
                // and flips inside.
                if ((c < y1) != (c < y2) && b < (x2 - x1) * (c - y1) / (y2 - y1) + x1)
                    inside = !inside;
            }
        }
        // Fails for a point outside loop 0 as well as for one inside a later loop, which is a
        // hole.
        if (inside != (i == 0))
            return false;
    }
    return true;
}

Bounds edgeBounds(const Edge& edge)
{
    Bounds box;
    if (edge.kind == EdgeKind::Line) {
        expandBounds(box, edge.a);
        expandBounds(box, edge.b);
    } else if (edge.kind == EdgeKind::BSpline) {
        for (const Point3& p : edge.poles)
            expandBounds(box, p);
    } else {
        // The cube around the centre encloses the circle in any plane. It may be too large but not
        // too small, which suits a quick rejection.
        const double r = edge.radius;
        expandBounds(box, subtract(edge.center, {r, r, r}));
        expandBounds(box, add(edge.center, {r, r, r}));
    }
    return box;
}

bool boundsOverlap(const Bounds& a, const Bounds& b)
{
    return !(b.min.x > a.max.x + 1e-7 || b.min.y > a.max.y + 1e-7 || b.min.z > a.max.z + 1e-7 ||
             a.min.x > b.max.x + 1e-7 || a.min.y > b.max.y + 1e-7 || a.min.z > b.max.z + 1e-7);
}

bool sameSketchEdge(const Edge& a, const Edge& b)
{
    if (!boundsOverlap(edgeBounds(a), edgeBounds(b)))
        return false;
    const Point3 a0 = a.valueAt(0.0), a1 = a.valueAt(1.0);
    const Point3 b0 = b.valueAt(0.0), b1 = b.valueAt(1.0);
    const bool aClosed = pointDistance(a0, a1) <= 1e-7;
    const bool bClosed = pointDistance(b0, b1) <= 1e-7;
    if (aClosed != bClosed)
        return false;
    // Closed edges skip the end test, since the same curve may start at different points.
    if (!aClosed) {
        const bool forward = pointDistance(a0, b0) <= 1e-7 && pointDistance(a1, b1) <= 1e-7;
        const bool backward = pointDistance(a0, b1) <= 1e-7 && pointDistance(a1, b0) <= 1e-7;
        if (!forward && !backward)
            return false;
    }
    if (sameEdge(a, b))
        return true;
    // Equal ends do not make equal curves: two opposite half circles share both ends. The curves
    // are therefore sampled against each other as loops of one edge.
    return loopsCoincide({{a, false}}, {{b, false}}, 2e-7);
}

}  // namespace vrix::geometry
