/*
 * Decides whether a surface is well formed and supplies the plane tests this needs. Mesh surfaces
 * get index, finiteness and area checks. Loop surfaces pass through the frame, the joints and the
 * planarity of the edges before the loops are projected to polygons, with the first as the outer
 * boundary and the rest as holes. Box sweeps narrow down the candidate pairs and
 * segmentsIntersect2d settles them.
 */
#include "geometry/kernel/surface.h"

#include "geometry/kernel/uvops.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vrix::geometry {

using namespace detail;

namespace {

struct Box2 {
    double u0, v0, u1, v1;
};

Box2 segmentBox(UvPoint a, UvPoint b, double grow)
{
    return {std::min(a.u, b.u) - grow, std::min(a.v, b.v) - grow, std::max(a.u, b.u) + grow,
            std::max(a.v, b.v) + grow};
}

// Calls visit(i, j) for the pairs of segments whose boxes, grown by tol, overlap; segment k of a
// polygon runs from point k to point k + 1 (mod n). segmentsIntersect2d can only answer true
// for such pairs, so skipping the others changes no answer. visit returns true to stop; the
// function then returns true.
template <typename Visit>
bool anyOverlappingPair(const Polygon2d& p, const Polygon2d& q, bool samePolygon, double tol,
                        Visit visit)
{
    const std::size_t np = p.size();
    const std::size_t nq = q.size();
    std::vector<Box2> bp(np), bq(nq);
    for (std::size_t i = 0; i < np; ++i)
        bp[i] = segmentBox(p[i], p[(i + 1) % np], tol);
    for (std::size_t j = 0; j < nq; ++j)
        bq[j] = segmentBox(q[j], q[(j + 1) % nq], tol);
    // With q's segments sorted by low u, those starting to the right of a segment's box form a
    // tail that one binary search cuts off.
    std::vector<std::size_t> order(nq);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return bq[x].u0 < bq[y].u0; });
    std::vector<double> starts(nq);
    for (std::size_t k = 0; k < nq; ++k)
        starts[k] = bq[order[k]].u0;
    for (std::size_t i = 0; i < np; ++i) {
        const Box2& a = bp[i];
        // NaN boxes compare false everywhere: fall back to every pair.
        const bool finite = std::isfinite(a.u0) && std::isfinite(a.u1);
        const std::size_t end =
            finite
                ? std::size_t(std::upper_bound(starts.begin(), starts.end(), a.u1) - starts.begin())
                : nq;
        for (std::size_t k = 0; k < end; ++k) {
            const std::size_t j = order[k];
            // Within one polygon a pair is visited once, with i < j, and a segment is not paired
            // with itself.
            if (samePolygon && j <= i)
                continue;
            const Box2& b = bq[j];
            if (finite && (b.u1 < a.u0 || b.v1 < a.v0 || b.v0 > a.v1))
                continue;
            if (visit(i, j))
                return true;
        }
    }
    return false;
}

bool selfCrossing(const Polygon2d& p)
{
    const std::size_t n = p.size();
    return anyOverlappingPair(p, p, true, 1e-7, [&](std::size_t i, std::size_t j) {
        // Neighbouring segments share a point and would count as crossing. The second condition
        // covers the closing segment: with n = 4, just the pairs (0,2) and (1,3) are tested.
        if (j == i + 1 || (i == 0 && j == n - 1))
            return false;
        return segmentsIntersect2d(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n], 1e-7);
    });
}

bool polygonsMeet(const Polygon2d& p, const Polygon2d& q)
{
    return anyOverlappingPair(p, q, false, 1e-7, [&](std::size_t i, std::size_t j) {
        return segmentsIntersect2d(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()], 1e-7);
    });
}

// True when two holes meet or one holds the other's first point. Only holes whose boxes come
// within the segment tolerance of each other can: outside a polygon's box the point test is
// false, and segments farther apart than the tolerance do not intersect. So the pairs are found
// by a sweep over the boxes sorted by their low u.
bool holesMeet(const std::vector<Polygon2d>& polygons)
{
    // A hole lying wholly inside another crosses none of its segments, so containment is tested
    // too, in both directions because either may be the larger.
    const auto pairMeets = [&](std::size_t k, std::size_t m) {
        return pointInPolygon2d(polygons[k].front(), polygons[m]) ||
               pointInPolygon2d(polygons[m].front(), polygons[k]) ||
               polygonsMeet(polygons[k], polygons[m]);
    };
    const std::size_t n = polygons.size();
    std::vector<Box2> boxes(n);
    bool finite = true;
    // Index 0 is the outer loop; its box stays unset and is left out of the sweep.
    for (std::size_t k = 1; k < n; ++k) {
        Box2 b{polygons[k].front().u, polygons[k].front().v, polygons[k].front().u,
               polygons[k].front().v};
        for (const UvPoint& q : polygons[k])
            b = {std::min(b.u0, q.u), std::min(b.v0, q.v), std::max(b.u1, q.u),
                 std::max(b.v1, q.v)};
        // The margin covers the 1e-7 segment tolerance for both holes plus rounding relative to
        // the coordinates: a box from (0,0) to (1,1) grows by 2e-7 + 2e-9 = 2.02e-7.
        const double grow =
            2e-7 + 1e-9 * (std::abs(b.u0) + std::abs(b.u1) + std::abs(b.v0) + std::abs(b.v1));
        boxes[k] = {b.u0 - grow, b.v0 - grow, b.u1 + grow, b.v1 + grow};
        finite = finite && std::isfinite(boxes[k].u0) && std::isfinite(boxes[k].u1) &&
                 std::isfinite(boxes[k].v0) && std::isfinite(boxes[k].v1);
    }
    // Boxes with NaN or infinite bounds cannot be swept reliably, so the holes are compared pair
    // by pair.
    if (!finite) {
        for (std::size_t k = 2; k < n; ++k)
            for (std::size_t m = 1; m < k; ++m)
                if (pairMeets(k, m))
                    return true;
        return false;
    }
    std::vector<std::size_t> order;
    for (std::size_t k = 1; k < n; ++k)
        order.push_back(k);
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return boxes[x].u0 < boxes[y].u0; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Box2& a = boxes[order[i]];
        // The boxes are in order of low u, so the first one starting beyond a.u1 ends the search
        // for this hole.
        for (std::size_t j = i + 1; j < order.size() && boxes[order[j]].u0 <= a.u1; ++j) {
            const Box2& b = boxes[order[j]];
            if (b.v1 < a.v0 || b.v0 > a.v1)
                continue;
            if (pairMeets(order[i], order[j]))
                return true;
        }
    }
    return false;
}

bool validMeshSurface(const Surface& s)
{
    if (!s.loops.empty())
        return false;
    if (!std::isfinite(s.deflection) || !(s.deflection >= 0.0))
        return false;
    const SurfaceMesh& m = *s.mesh;
    // The vertex limit equals three separate vertices for each triangle at the triangle limit.
    if (m.triangles.empty() || m.triangles.size() > 2000000 || m.vertices.size() > 6000000)
        return false;
    for (const Point3& v : m.vertices)
        if (!isFinite(v))
            return false;
    const std::size_t nv = m.vertices.size();
    for (const Triangle& t : m.triangles) {
        // The indices must pass before the vertices are read below.
        if (t[0] >= nv || t[1] >= nv || t[2] >= nv)
            return false;
        const Point3 a = m.vertices[t[0]];
        // The cross product's length is twice the area. Zero means repeated or collinear corners,
        // and an overflow to infinity is refused as well.
        const double len = magnitude(cross(m.vertices[t[1]] - a, m.vertices[t[2]] - a));
        if (!(len > 0.0) || !std::isfinite(len))
            return false;
    }
    return true;
}

}  // namespace

bool isValidSurface(const Surface& s)
{
    if (s.mesh)
        return validMeshSurface(s);
    if (!isFinite(s.origin) || !isFinite(s.axis_u) || !isFinite(s.axis_v))
        return false;
    // edgeInPlane takes the cross product of the axes as a unit normal, so its tolerances are true
    // distances only while the axes are unit length and perpendicular. The negated comparisons
    // also refuse NaN.
    if (!(std::abs(magnitude(s.axis_u) - 1.0) <= 1e-8) ||
        !(std::abs(magnitude(s.axis_v) - 1.0) <= 1e-8) ||
        !(std::abs(dot(s.axis_u, s.axis_v)) <= 1e-8))
        return false;
    if (s.loops.empty())
        return false;
    // Makes the plane tolerance grow with the surface but not fall below 1e-7: an edge starting 50
    // units from the origin raises it to 5e-6.
    double scale = 1.0;
    for (const BoundaryLoop& loop : s.loops) {
        if (loop.empty())
            return false;
        const std::size_t n = loop.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (!isValid(loop[i].curve))
                return false;
            // The index wraps round, so the last edge must meet the first, and a loop of one edge
            // must close on itself.
            if (!(distance(orientedEdgeEnd(loop[i]), orientedEdgeStart(loop[(i + 1) % n])) <= 1e-7))
                return false;
            scale = std::max(scale, distance(orientedEdgeStart(loop[i]), s.origin));
        }
    }
    // A separate pass, because scale is final only after the loop above has seen the edges of all
    // loops.
    for (const BoundaryLoop& loop : s.loops)
        for (const BoundaryEdge& entry : loop)
            if (!edgeInPlane(s, entry.curve, scale * 1e-7))
                return false;
    const std::vector<Polygon2d> polygons = projectLoops(s, 2e-4);
    // Either winding is accepted here; a polygon whose area is at most 1e-14 is not.
    for (const Polygon2d& p : polygons)
        if (p.size() < 3 || !(std::abs(signedArea(p)) > 1e-7 * 1e-7))
            return false;
    for (const Polygon2d& p : polygons)
        if (selfCrossing(p))
            return false;
    // One point is enough to place a hole: if it is inside and the boundaries do not meet, the
    // rest of the hole is inside too.
    for (std::size_t k = 1; k < polygons.size(); ++k)
        if (!pointInPolygon2d(polygons[k].front(), polygons.front()) ||
            polygonsMeet(polygons[k], polygons.front()))
            return false;
    return !holesMeet(polygons);
}

bool pointInPolygon2d(UvPoint p, const Polygon2d& polygon)
{
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const UvPoint pi = polygon[i];
        const UvPoint pj = polygon[i == 0 ? n - 1 : i - 1];
        // Toggles on each side crossed by a ray towards +u. The v test is half-open, so a shared
        // corner is not counted twice and the divisor is not zero. For (0.5, 0.5) in the unit
        // square, only the side at u = 1 toggles, giving inside.
        if ((p.v < pi.v) != (p.v < pj.v) &&
            p.u < (pj.u - pi.u) * (p.v - pi.v) / (pj.v - pi.v) + pi.u)
            inside = !inside;
    }
    return inside;
}

bool pointOnSegment2d(Point3 p, Point3 a, Point3 b, double tolerance)
{
    const double abx = b.x - a.x;
    const double aby = b.y - a.y;
    // This cross product is the distance from the line times the segment's length, so comparing it
    // with length times tolerance avoids a division. For a = (0,0), b = (2,0), p = (1, 5e-8), 1e-7
    // is within 2e-7. The max keeps a segment of almost no length usable.
    const double c = (p.x - a.x) * aby - (p.y - a.y) * abx;
    const double length = std::hypot(abx, aby);
    if (!(std::abs(c) <= std::max(length, tolerance) * tolerance))
        return false;
    // The test above accepts points anywhere along the infinite line; the widened box limits them
    // to the segment.
    return p.x >= std::min(a.x, b.x) - tolerance && p.x <= std::max(a.x, b.x) + tolerance &&
           p.y >= std::min(a.y, b.y) - tolerance && p.y <= std::max(a.y, b.y) + tolerance;
}

bool segmentsIntersect2d(UvPoint a, UvPoint b, UvPoint c, UvPoint d, double tolerance)
{
    const auto p3 = [](UvPoint q) {
        return Point3{q.u, q.v, 0.0};
    };
    // Touching ends and collinear overlaps are caught here, since the straddle test below needs
    // points clearly on opposite sides.
    if (pointOnSegment2d(p3(a), p3(c), p3(d), tolerance) ||
        pointOnSegment2d(p3(b), p3(c), p3(d), tolerance) ||
        pointOnSegment2d(p3(c), p3(a), p3(b), tolerance) ||
        pointOnSegment2d(p3(d), p3(a), p3(b), tolerance))
        return true;
    const auto straddles = [tolerance](UvPoint p, UvPoint q, UvPoint r, UvPoint s) {
        const UvPoint pq = minus(q, p);
        const double t = std::max(std::hypot(pq.u, pq.v), tolerance) * tolerance;
        const double c1 = cross2(pq, minus(r, p));
        const double c2 = cross2(pq, minus(s, p));
        return (c1 > t && c2 < -t) || (c1 < -t && c2 > t);
    };
    // One straddle shows that a segment's ends lie on either side of the other's line; both
    // together place the crossing within both segments.
    return straddles(a, b, c, d) && straddles(c, d, a, b);
}

bool edgeInPlane(const Surface& s, const Edge& e, double tolerance)
{
    const Point3 n = cross(s.axis_u, s.axis_v);
    const auto near = [&](Point3 q) {
        return std::abs(dot(n, q - s.origin)) <= tolerance;
    };
    switch (e.kind) {
    case EdgeKind::Line: return near(e.a) && near(e.b);
    // A B-spline stays within the hull of its poles, so poles near the plane keep the curve near
    // it.
    case EdgeKind::BSpline: return std::all_of(e.poles.begin(), e.poles.end(), near);
    case EdgeKind::Arc:
    case EdgeKind::Circle:
        // An axis's component along the normal times the radius is how far the curve can rise out
        // of the plane in that axis's direction.
        return near(e.center) && std::abs(dot(n, e.axis_x)) * e.radius <= tolerance &&
               std::abs(dot(n, e.axis_y)) * e.radius <= tolerance;
    default: return false;
    }
}

}  // namespace vrix::geometry
