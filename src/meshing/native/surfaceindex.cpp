/*
 * Builds a bounding-box tree over a set of triangles and answers distance and box queries with it.
 * The constructor gathers one box per triangle, build partitions those items in place while
 * appending nodes, and the final sequence is copied to order and orderBoxes, so a node's range
 * addresses both arrays. The box queries here pass a visitor to visitBox, which walks that tree.
 * Point-triangle distances share one helper, so the free functions and the index's queries agree
 * on them.
 */
#include "meshing/native/surfaceindex.h"

#include "meshing/native/predicates.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vrix::meshing {

namespace {

inline double distance2(const Point& a, const Point& b)
{
    const Point d = geometry::subtract(a, b);
    return geometry::dot(d, d);
}

// The projection of q onto the plane of the triangle when it lies inside it (false otherwise or
// for a degenerate triangle), then the clamped point of each edge that is strictly nearer.
void closestOnTriangleImpl(const Point& q, const Point& a, const Point& b, const Point& c,
                           Point& best, double& best2)
{
    // If q holds a NaN, no comparison below succeeds and the result stays corner a at infinite
    // distance.
    best = a;
    best2 = std::numeric_limits<double>::infinity();
    if (Point p; projectionInTriangle(q, a, b, c, p)) {
        best = p;
        best2 = distance2(p, q);
    }
    const Point* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& edge : ends) {
        const Point p = closestOnSegment(q, *edge[0], *edge[1]);
        const double d2 = distance2(p, q);
        // On a tie the earlier candidate stays: when b is nearest, edges (a, b) and (b, c) both
        // give it and the first is kept.
        if (d2 < best2) {
            best = p;
            best2 = d2;
        }
    }
}

}  // namespace

void closestPointOnTriangle(const Point& q, const Point& a, const Point& b, const Point& c,
                            Point& point, double& d2)
{
    closestOnTriangleImpl(q, a, b, c, point, d2);
}

double pointTriangleDistance2(const Point& q, const Point& a, const Point& b, const Point& c)
{
    Point p;
    double d2 = 0.0;
    closestOnTriangleImpl(q, a, b, c, p, d2);
    return d2;
}

SurfaceIndex::SurfaceIndex(const std::vector<Point>& points_,
                           const std::vector<Triangle>& triangles_,
                           std::vector<std::int32_t> order_)
    : points(&points_)
    , triangles(&triangles_)
    , order(std::move(order_))
{
    if (order.empty()) {
        order.resize(triangles->size());
        std::iota(order.begin(), order.end(), 0);
    }
    // With no triangles nodes stays empty, which the tree queries test before reading the root.
    if (order.empty())
        return;
    std::vector<Item> items;
    items.reserve(order.size());
    for (std::int32_t t : order)
        items.push_back({triangleBounds((*triangles)[std::size_t(t)], *points), t});
    // Only ranges of 9 or more are split, so split leaves hold at least 4 items: 9 triangles make
    // 3 nodes, within the 6 reserved.
    nodes.reserve(2 * (order.size() / 4 + 1));
    build(0, std::int32_t(items.size()), items);
    orderBoxes.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Box& b = items[i].box;
        // build has permuted the items, so order must be rewritten to match the leaf ranges.
        order[i] = items[i].triangle;
        orderBoxes.push_back(b);
        for (const double x : b)
            extent = std::max(extent, std::fabs(x));
    }
}

std::int32_t SurfaceIndex::build(std::int32_t start, std::int32_t end, std::vector<Item>& items)
{
    const std::int32_t index = std::int32_t(nodes.size());
    // The slot is taken before recursing, which puts the root at index 0, where the traversals
    // start.
    nodes.emplace_back();
    Node node;
    for (std::int32_t i = start; i < end; ++i) {
        const Box& b = items[std::size_t(i)].box;
        for (int a = 0; a < 3; ++a) {
            node.min[a] = std::min(node.min[a], b[std::size_t(a)]);
            node.max[a] = std::max(node.max[a], b[std::size_t(a) + 3]);
        }
    }
    node.first = start;
    node.last = end;
    nodes[std::size_t(index)] = node;
    if (end - start <= 8)
        return index;
    const double dx = node.max[0] - node.min[0];
    const double dy = node.max[1] - node.min[1];
    const double dz = node.max[2] - node.min[2];
    // The widest axis is split; extents 4, 4, 1 pick axis 1, and three equal ones pick axis 2.
    int axis = 2;
    if (dx > dy)
        axis = dx > dz ? 0 : 2;
    else if (dy > dz)
        axis = 1;
    // Halving by count keeps the depth logarithmic even for coincident boxes, well within the
    // queries' fixed stacks.
    const std::int32_t mid = (start + end) / 2;
    const std::size_t lo = std::size_t(axis);
    std::nth_element(items.begin() + start, items.begin() + mid, items.begin() + end,
                     [lo](const Item& a, const Item& b) {
                         // The sum is twice the box centre, which orders the same as the centre.
                         return a.box[lo] + a.box[lo + 3] < b.box[lo] + b.box[lo + 3];
                     });
    const std::int32_t first = build(start, mid, items);
    const std::int32_t second = build(mid, end, items);
    nodes[std::size_t(index)].children[0] = first;
    nodes[std::size_t(index)].children[1] = second;
    return index;
}

void SurfaceIndex::closestOnTriangle(const Point& q, std::int32_t t, Point& point, double& d2) const
{
    const auto& v = (*triangles)[std::size_t(t)].v;
    closestOnTriangleImpl(q, (*points)[std::size_t(v[0])], (*points)[std::size_t(v[1])],
                          (*points)[std::size_t(v[2])], point, d2);
}

void SurfaceIndex::collectNear(const Box& box, double d, std::vector<std::int32_t>& out) const
{
    visitBox(box, d, [&out](std::int32_t t) { out.push_back(t); });
}

void SurfaceIndex::queryNearTriangles(const Point& q, double d, const std::vector<Plane>& planes,
                                      std::vector<Point>& out) const
{
    const Box box{q.x, q.y, q.z, q.x, q.y, q.z};
    // The slack keeps triangles at distance d despite rounding (d = 2 gives 4.000004), but their
    // boxes must still meet the one grown by d.
    const double limit = d * d * 1.000001;
    visitBox(box, d, [&](std::int32_t t) {
        const auto& v = (*triangles)[std::size_t(t)].v;
        if (pointTriangleDistance2(q, (*points)[std::size_t(v[0])], (*points)[std::size_t(v[1])],
                                   (*points)[std::size_t(v[2])]) <= limit)
            out.push_back(planes[std::size_t(t)].normal);
    });
}

std::int32_t SurfaceIndex::firstNotInside(const std::vector<Point>& candidates) const
{
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // A boundary point, classified 0, counts as not inside.
        if (classifyPoint(candidates[i]) <= 0)
            return std::int32_t(i);
    }
    return -1;
}

}  // namespace vrix::meshing
