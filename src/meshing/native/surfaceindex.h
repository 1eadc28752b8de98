#pragma once

// The bounding-volume tree over a set of surface triangles: box queries, the closest point of the
// surface and the point-in-domain classification. Built once per triangle set and never
// updated; queries run over an explicit stack.

#include "meshing/native/records.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vrix::meshing {

// Squared distance from q to the closed triangle (a, b, c).
double pointTriangleDistance2(const Point& q, const Point& a, const Point& b, const Point& c);
// The closest point of that triangle to q and its squared distance, as the queries compute them.
void closestPointOnTriangle(const Point& q, const Point& a, const Point& b, const Point& c,
                            Point& point, double& d2);

// Whether beta = nb / w and gamma = ng / w (w > 1e-30) give beta >= 0, gamma >= 0 and
// beta + gamma <= 1, as computed in doubles. Positive numerators whose sum lies clearly off w
// settle it without dividing: the quotients and their sum lie within a few units in the last
// place of the exact ones, far inside the margin. A negative numerator gives a negative
// quotient unless it underflows to -0; the other cases take the quotients themselves.
inline bool barycentricInside(double nb, double ng, double w)
{
    if (nb > 0.0 && ng > 0.0) {
        const double sum = nb + ng;
        if (sum < w * (1.0 - 1e-12))
            return true;
        if (sum > w * (1.0 + 1e-12))
            return false;
    } else if ((nb < 0.0 && nb / w < 0.0) || (ng < 0.0 && ng / w < 0.0)) {
        return false;
    }
    const double beta = nb / w;
    const double gamma = ng / w;
    return beta >= 0.0 && gamma >= 0.0 && beta + gamma <= 1.0;
}

// The projection p of q into the plane of the triangle (a, b, c) when it falls inside the
// closed triangle; false for a point outside or a degenerate triangle. The triangle queries and
// the tolerance tests share it so that they agree to the bit.
inline bool projectionInTriangle(const Point& q, const Point& a, const Point& b, const Point& c,
                                 Point& p)
{
    const Point ab = geometry::subtract(b, a);
    const Point ac = geometry::subtract(c, a);
    const Point n = geometry::cross(ab, ac);
    const double w = geometry::dot(n, n);
    if (!(w > 1e-30))
        return false;
    const double s = geometry::dot(geometry::subtract(q, a), n) / w;
    p = Point{q.x - s * n.x, q.y - s * n.y, q.z - s * n.z};
    const Point ap = geometry::subtract(p, a);
    return barycentricInside(geometry::dot(geometry::cross(ap, ac), n),
                             geometry::dot(geometry::cross(ab, ap), n), w);
}

// The point of the segment from start to end nearest to q (start for a zero-length segment).
inline Point closestOnSegment(const Point& q, const Point& start, const Point& end)
{
    const Point e = geometry::subtract(end, start);
    const double length2 = geometry::dot(e, e);
    double t = 0.0;
    if (length2 > 0.0)
        t = std::clamp(geometry::dot(geometry::subtract(q, start), e) / length2, 0.0, 1.0);
    return Point{start.x + t * e.x, start.y + t * e.y, start.z + t * e.z};
}

// A triangle measured against many points: its box and the differences, normal and edge
// lengths that projectionInTriangle and closestOnSegment derive from its corners, taken once.
// Its queries compute the same operations on the same values and so answer bit for bit as those.
struct PreparedTriangle {
    PreparedTriangle() = default;
    PreparedTriangle(const Point& a, const Point& b, const Point& c)
        : corner{a, b, c}
        , ab(geometry::subtract(b, a))
        , ac(geometry::subtract(c, a))
        , n(geometry::cross(ab, ac))
        , w(geometry::dot(n, n))
        , edge{ab, geometry::subtract(c, b), geometry::subtract(a, c)}
    {
        for (std::size_t k = 0; k < 3; ++k)
            length2[k] = geometry::dot(edge[k], edge[k]);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double x = (&a.x)[axis], y = (&b.x)[axis], z = (&c.x)[axis];
            box[axis] = std::min({x, y, z});
            box[axis + 3] = std::max({x, y, z});
        }
    }

    // projectionInTriangle(q, a, b, c, p).
    bool projection(const Point& q, Point& p) const
    {
        if (!(w > 1e-30))
            return false;
        const double s = geometry::dot(geometry::subtract(q, corner[0]), n) / w;
        p = Point{q.x - s * n.x, q.y - s * n.y, q.z - s * n.z};
        const Point ap = geometry::subtract(p, corner[0]);
        return barycentricInside(geometry::dot(geometry::cross(ap, ac), n),
                                 geometry::dot(geometry::cross(ab, ap), n), w);
    }
    // closestPointOnTriangle(q, a, b, c, point, d2).
    void closest(const Point& q, Point& point, double& d2) const
    {
        auto distance2 = [&q](const Point& p) {
            const Point d = geometry::subtract(p, q);
            return geometry::dot(d, d);
        };
        point = corner[0];
        d2 = std::numeric_limits<double>::infinity();
        if (Point p; projection(q, p)) {
            point = p;
            d2 = distance2(p);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const Point p = closestOnEdge(q, k);
            const double e2 = distance2(p);
            if (e2 < d2) {
                point = p;
                d2 = e2;
            }
        }
    }
    // Whether closest(q, point, d2) gives d2 <= limit (a finite limit), stopping at the first
    // candidate within it: the least of the candidates is within the limit exactly when one of
    // them is, and a NaN from the projection is never replaced by an edge's.
    bool within(const Point& q, double limit) const
    {
        auto near = [&q, limit](const Point& p) {
            const Point d = geometry::subtract(p, q);
            return geometry::dot(d, d) <= limit;
        };
        if (Point p; projection(q, p)) {
            const Point d = geometry::subtract(p, q);
            const double d2 = geometry::dot(d, d);
            if (d2 <= limit)
                return true;
            if (std::isnan(d2))
                return false;
        }
        return near(closestOnEdge(q, 0)) || near(closestOnEdge(q, 1)) || near(closestOnEdge(q, 2));
    }
    // closestOnSegment(q, ...) of edge k: (a, b), (b, c), (c, a).
    Point closestOnEdge(const Point& q, std::size_t k) const
    {
        const Point& start = corner[k];
        const Point& e = edge[k];
        double t = 0.0;
        if (length2[k] > 0.0)
            t = std::clamp(geometry::dot(geometry::subtract(q, start), e) / length2[k], 0.0, 1.0);
        return Point{start.x + t * e.x, start.y + t * e.y, start.z + t * e.z};
    }

    std::array<Point, 3> corner;
    Point ab, ac, n;
    double w = 0.0;
    std::array<Point, 3> edge;
    std::array<double, 3> length2{};
    Box box{};  // least and greatest coordinates of the corners
};

// Euclidean length of a vector. Inline: the overlap measures take it for every candidate.
inline double norm(const Point& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class SurfaceIndex {
public:
    struct Node {
        double min[3] = {1e100, 1e100, 1e100};
        double max[3] = {-1e100, -1e100, -1e100};
        std::int32_t children[2] = {-1, -1};  // both -1 in a leaf
        std::int32_t first = 0;               // [first, last) of `order`
        std::int32_t last = 0;
    };

    struct ClosestHit {
        Point point{0.0, 0.0, 0.0};
        std::int32_t triangle = -1;
        double distance2 = std::numeric_limits<double>::infinity();
    };

    // Over the given triangle indices, or every triangle when the list is empty. The point and
    // triangle lists are borrowed and must outlive the index unchanged.
    SurfaceIndex(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                 std::vector<std::int32_t> order = {});

    // The nearest point of the triangles that `filter` accepts (a callable taking a triangle
    // index; ties: the first found).
    template <class Filter> ClosestHit closestPoint(const Point& q, Filter&& filter) const;
    ClosestHit closestPoint(const Point& q) const
    {
        return closestPoint(q, [](std::int32_t) { return true; });
    }

    // Whether closestPoint(q, filter).distance2 <= limit2, without finding the nearest: stops
    // at the first accepted triangle within reach.
    template <class Filter> bool anyWithin(const Point& q, double limit2, Filter&& filter) const
    {
        return firstWithin(q, limit2, filter) >= 0;
    }
    // The accepted triangle within reach that anyWithin stops at, or -1.
    template <class Filter>
    std::int32_t firstWithin(const Point& q, double limit2, Filter&& filter) const;
    // Whether triangle t lies within squared distance limit2 of q, measured as the queries
    // above measure it: a triangle that passes makes anyWithin true for any filter accepting it.
    bool triangleWithin(const Point& q, std::int32_t t, double limit2) const
    {
        Point p;
        double d2 = 0.0;
        closestOnTriangle(q, t, p, d2);
        return d2 <= limit2;
    }

    // Calls visit(triangle) for every triangle whose own box meets `box` grown by d.
    template <class Visitor> void visitBox(const Box& box, double d, Visitor&& visit) const;

    // The box queries of the passes, each the traversal above with its caller's visitor.
    template <class Visitor> void queryNear(const Box& box, double d, Visitor&& visit) const
    {
        visitBox(box, d, visit);
    }
    template <class Visitor> void queryForMatch(const Box& box, double d, Visitor&& visit) const
    {
        visitBox(box, d, visit);
    }
    template <class Visitor> void queryForWidth(const Box& box, double d, Visitor&& visit) const
    {
        visitBox(box, d, visit);
    }
    // Appends the triangles met to `out`.
    void collectNear(const Box& box, double d, std::vector<std::int32_t>& out) const;
    // Appends the plane normal of every triangle within d of q (squared distance at most
    // d^2 * 1.000001) to `out`.
    void queryNearTriangles(const Point& q, double d, const std::vector<Plane>& planes,
                            std::vector<Point>& out) const;

    Point point(std::int32_t i) const { return (*points)[std::size_t(i)]; }

    // 1 inside the closed boundary held by the tree, -1 outside, 0 on it.
    std::int32_t classifyPoint(const Point& q) const;
    // Whether the segment from a to b keeps more than `margin` away from every triangle, shown
    // beyond rounding; false whenever a triangle comes near it or may cross it. A clear segment
    // joins two points that classifyPoint puts on the same side: a point known inside or outside
    // and away from the boundary classifies its neighbours without casting rays.
    bool segmentClear(const Point& a, const Point& b, double margin) const;
    // Thin forms: q is not strictly inside; the first point of a list that is not inside (-1 when
    // every point is).
    bool notInside(const Point& q) const { return classifyPoint(q) < 1; }
    std::int32_t firstNotInside(const std::vector<Point>& candidates) const;

    const std::vector<Point>* points = nullptr;
    const std::vector<Triangle>* triangles = nullptr;
    std::vector<std::int32_t> order;
    std::vector<Node> nodes;
    // The bounds of triangle order[i] at i, so that a leaf is scanned without gathering points.
    std::vector<Box> orderBoxes;
    // The largest coordinate magnitude of the triangles' boxes.
    double extent = 0.0;
    // The squared distance from q to the box [min, max] (0 inside).
    // Per axis the larger of (min - q), 0 and (q - max), the earlier one on a tie or a NaN as
    // std::max takes it, squared and summed from 0 over the axes in order; x and y side by side.
    // _mm_max_pd(x, y) is x > y ? x : y: the later value replaces the larger so far only when
    // strictly larger. Every search scans leaf boxes with it: without branches it costs half.
    static double boxDistance2(const double* min, const double* max, const Point& q)
    {
        const __m128d c = _mm_loadu_pd(&q.x);
        __m128d d = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_loadu_pd(min), c));
        d = _mm_max_pd(_mm_sub_pd(c, _mm_loadu_pd(max)), d);
        d = _mm_mul_pd(d, d);
        __m128d z = _mm_max_sd(_mm_setzero_pd(), _mm_sub_sd(_mm_load_sd(min + 2), _mm_load_sd(&q.z)));
        z = _mm_max_sd(_mm_sub_sd(_mm_load_sd(&q.z), _mm_load_sd(max + 2)), z);
        double sum = 0.0;
        sum += _mm_cvtsd_f64(d);
        sum += _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
        const double dz = _mm_cvtsd_f64(z);
        sum += dz * dz;
        return sum;
    }
    // A margin far above the rounding of a computed point-triangle distance near q.
    double searchMargin(const Point& q) const
    {
        return 1e-12 * std::max({extent, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    }
    // The squared distance beyond which a triangle's box rules it out against a best hit:
    // `margin` lies far above the rounding of a computed point-triangle distance.
    static double pruneDistance2(double best2, double margin)
    {
        const double d = std::sqrt(best2) + margin;
        return d * d;
    }

private:
    // A triangle with its box while the tree is built: the partitions move the boxes with the
    // triangles, so that they read them in sequence rather than all over a table by triangle.
    struct Item {
        Box box;
        std::int32_t triangle;
    };
    std::int32_t build(std::int32_t start, std::int32_t end, std::vector<Item>& items);
    // Closest point of one triangle to q and its squared distance.
    void closestOnTriangle(const Point& q, std::int32_t t, Point& point, double& d2) const;
    static double boxDistance2(const Node& node, const Point& q)
    {
        return boxDistance2(node.min, node.max, q);
    }
    static double boxDistance2(const Box& box, const Point& q)
    {
        return boxDistance2(box.data(), box.data() + 3, q);
    }
};

template <class Filter>
SurfaceIndex::ClosestHit SurfaceIndex::closestPoint(const Point& q, Filter&& filter) const
{
    ClosestHit hit;
    if (nodes.empty())
        return hit;
    // Skipping a triangle by its own box keeps the result: only triangles that could not be
    // strictly nearer than the current hit are passed over, in the same visiting order.
    double prune2 = std::numeric_limits<double>::infinity();
    const double margin = searchMargin(q);
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        if (boxDistance2(node, q) > hit.distance2)
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const std::int32_t t = order[std::size_t(i)];
                if (!filter(t) || boxDistance2(orderBoxes[std::size_t(i)], q) > prune2)
                    continue;
                Point p;
                double d2 = 0.0;
                closestOnTriangle(q, t, p, d2);
                if (d2 < hit.distance2) {
                    hit = {p, t, d2};
                    prune2 = pruneDistance2(d2, margin);
                }
            }
            continue;
        }
        const std::int32_t a = node.children[0];
        const std::int32_t b = node.children[1];
        const double da = boxDistance2(nodes[std::size_t(a)], q);
        const double db = boxDistance2(nodes[std::size_t(b)], q);
        if (da < db) {
            stack[top++] = b;
            stack[top++] = a;
        } else {
            stack[top++] = a;
            stack[top++] = b;
        }
    }
    return hit;
}

template <class Filter>
std::int32_t SurfaceIndex::firstWithin(const Point& q, double limit2, Filter&& filter) const
{
    if (nodes.empty() || !(limit2 >= 0.0))
        return -1;
    // Boxes are ruled out only beyond the limit plus a margin far above the rounding of a
    // computed distance, so the triangle that closestPoint would find within the limit is
    // always reached; any triangle within the limit gives the same answer.
    const double margin = searchMargin(q);
    const double prune2 = pruneDistance2(limit2, margin);
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        if (boxDistance2(node, q) > prune2)
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const std::int32_t t = order[std::size_t(i)];
                if (!filter(t) || boxDistance2(orderBoxes[std::size_t(i)], q) > prune2)
                    continue;
                Point p;
                double d2 = 0.0;
                closestOnTriangle(q, t, p, d2);
                if (d2 <= limit2)
                    return t;
            }
            continue;
        }
        stack[top++] = node.children[0];
        stack[top++] = node.children[1];
    }
    return -1;
}

template <class Visitor>
void SurfaceIndex::visitBox(const Box& box, double d, Visitor&& visit) const
{
    if (nodes.empty())
        return;
    const double lo[3] = {box[0] - d, box[1] - d, box[2] - d};
    const double hi[3] = {box[3] + d, box[4] + d, box[5] + d};
    auto meets = [&](const double* mn, const double* mx) {
        return mn[0] <= hi[0] && mn[1] <= hi[1] && mn[2] <= hi[2] && mx[0] >= lo[0] &&
               mx[1] >= lo[1] && mx[2] >= lo[2];
    };
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes[std::size_t(stack[--top])];
        if (!meets(node.min, node.max))
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const Box& b = orderBoxes[std::size_t(i)];
                if (meets(b.data(), b.data() + 3))
                    visit(order[std::size_t(i)]);
            }
            continue;
        }
        stack[top++] = node.children[0];
        stack[top++] = node.children[1];
    }
}

}  // namespace vrix::meshing
