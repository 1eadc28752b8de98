#pragma once

// The bounding-volume tree over a set of surface triangles: box queries, the closest point of the
// surface and the point-in-domain classification. Built once per triangle set and never
// updated; queries run over an explicit stack.

#include "meshing/native/records.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace vrix::meshing {

// Squared distance from q to the closed triangle (a, b, c).
double pointTriangleDistance2(const Point& q, const Point& a, const Point& b, const Point& c);

// Euclidean length of a vector.
double norm(const Point& v);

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
    // Thin forms: q is not strictly inside; the first point of a list that is not inside (-1 when
    // every point is).
    bool notInside(const Point& q) const { return classifyPoint(q) < 1; }
    std::int32_t firstNotInside(const std::vector<Point>& candidates) const;

    const std::vector<Point>* points = nullptr;
    const std::vector<Triangle>* triangles = nullptr;
    std::vector<std::int32_t> order;
    std::vector<Node> nodes;

private:
    std::int32_t build(std::int32_t start, std::int32_t end, const std::vector<Box>& boxes);
    // Closest point of one triangle to q and its squared distance.
    void closestOnTriangle(const Point& q, std::int32_t t, Point& point, double& d2) const;
    static double boxDistance2(const Node& node, const Point& q);
};

template <class Filter>
SurfaceIndex::ClosestHit SurfaceIndex::closestPoint(const Point& q, Filter&& filter) const
{
    ClosestHit hit;
    if (nodes.empty())
        return hit;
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
                if (!filter(t))
                    continue;
                Point p;
                double d2 = 0.0;
                closestOnTriangle(q, t, p, d2);
                if (d2 < hit.distance2)
                    hit = {p, t, d2};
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
                const std::int32_t t = order[std::size_t(i)];
                const auto& v = (*triangles)[std::size_t(t)].v;
                double mn[3] = {1e100, 1e100, 1e100};
                double mx[3] = {-1e100, -1e100, -1e100};
                for (std::int32_t k : v) {
                    const Point& p = (*points)[std::size_t(k)];
                    mn[0] = p.x < mn[0] ? p.x : mn[0];
                    mn[1] = p.y < mn[1] ? p.y : mn[1];
                    mn[2] = p.z < mn[2] ? p.z : mn[2];
                    mx[0] = p.x > mx[0] ? p.x : mx[0];
                    mx[1] = p.y > mx[1] ? p.y : mx[1];
                    mx[2] = p.z > mx[2] ? p.z : mx[2];
                }
                if (meets(mn, mx))
                    visit(t);
            }
            continue;
        }
        stack[top++] = node.children[0];
        stack[top++] = node.children[1];
    }
}

}  // namespace vrix::meshing
