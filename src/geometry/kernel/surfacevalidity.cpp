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

bool validMeshSurface(const Surface& s)
{
    if (!s.loops.empty())
        return false;
    if (!std::isfinite(s.deflection) || !(s.deflection >= 0.0))
        return false;
    const SurfaceMesh& m = *s.mesh;
    if (m.triangles.empty() || m.triangles.size() > 2000000 || m.vertices.size() > 6000000)
        return false;
    for (const Point3& v : m.vertices)
        if (!isFinite(v))
            return false;
    const std::size_t nv = m.vertices.size();
    for (const Triangle& t : m.triangles) {
        if (t[0] >= nv || t[1] >= nv || t[2] >= nv)
            return false;
        const Point3 a = m.vertices[t[0]];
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
    if (!(std::abs(magnitude(s.axis_u) - 1.0) <= 1e-8) ||
        !(std::abs(magnitude(s.axis_v) - 1.0) <= 1e-8) ||
        !(std::abs(dot(s.axis_u, s.axis_v)) <= 1e-8))
        return false;
    if (s.loops.empty())
        return false;
    double scale = 1.0;
    for (const BoundaryLoop& loop : s.loops) {
        if (loop.empty())
            return false;
        const std::size_t n = loop.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (!isValid(loop[i].curve))
                return false;
            if (!(distance(orientedEdgeEnd(loop[i]), orientedEdgeStart(loop[(i + 1) % n])) <= 1e-7))
                return false;
            scale = std::max(scale, distance(orientedEdgeStart(loop[i]), s.origin));
        }
    }
    for (const BoundaryLoop& loop : s.loops)
        for (const BoundaryEdge& entry : loop)
            if (!edgeInPlane(s, entry.curve, scale * 1e-7))
                return false;
    const std::vector<Polygon2d> polygons = projectLoops(s, 2e-4);
    for (const Polygon2d& p : polygons)
        if (p.size() < 3 || !(std::abs(signedArea(p)) > 1e-7 * 1e-7))
            return false;
    for (const Polygon2d& p : polygons)
        if (selfCrossing(p))
            return false;
    for (std::size_t k = 1; k < polygons.size(); ++k) {
        const Polygon2d& hole = polygons[k];
        if (!pointInPolygon2d(hole.front(), polygons.front()))
            return false;
        for (std::size_t m = 0; m < k; ++m) {
            if (m >= 1 && (pointInPolygon2d(hole.front(), polygons[m]) ||
                           pointInPolygon2d(polygons[m].front(), hole)))
                return false;
            if (polygonsMeet(hole, polygons[m]))
                return false;
        }
    }
    return true;
}

bool pointInPolygon2d(UvPoint p, const Polygon2d& polygon)
{
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const UvPoint pi = polygon[i];
        const UvPoint pj = polygon[i == 0 ? n - 1 : i - 1];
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
    const double c = (p.x - a.x) * aby - (p.y - a.y) * abx;
    const double length = std::hypot(abx, aby);
    if (!(std::abs(c) <= std::max(length, tolerance) * tolerance))
        return false;
    return p.x >= std::min(a.x, b.x) - tolerance && p.x <= std::max(a.x, b.x) + tolerance &&
           p.y >= std::min(a.y, b.y) - tolerance && p.y <= std::max(a.y, b.y) + tolerance;
}

bool segmentsIntersect2d(UvPoint a, UvPoint b, UvPoint c, UvPoint d, double tolerance)
{
    const auto p3 = [](UvPoint q) {
        return Point3{q.u, q.v, 0.0};
    };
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
    case EdgeKind::BSpline: return std::all_of(e.poles.begin(), e.poles.end(), near);
    case EdgeKind::Arc:
    case EdgeKind::Circle:
        return near(e.center) && std::abs(dot(n, e.axis_x)) * e.radius <= tolerance &&
               std::abs(dot(n, e.axis_y)) * e.radius <= tolerance;
    default: return false;
    }
}

}  // namespace vrix::geometry
