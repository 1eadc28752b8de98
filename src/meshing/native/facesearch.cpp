#include "meshing/native/facesearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::meshing {

namespace {

// The tree's own measures, in its arithmetic.
double boxDistance2(const double* min, const double* max, const Point& q)
{
    const double c[3] = {q.x, q.y, q.z};
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double d = std::max({min[a] - c[a], 0.0, c[a] - max[a]});
        sum += d * d;
    }
    return sum;
}

double pruneDistance2(double best2, double margin)
{
    const double d = std::sqrt(best2) + margin;
    return d * d;
}

}  // namespace

FaceSearch::FaceSearch(const SurfaceIndex& tree_, const std::vector<Triangle>& triangles)
    : tree(tree_)
{
    orderFaces.reserve(tree.order.size());
    for (const std::int32_t t : tree.order)
        orderFaces.push_back(triangles[std::size_t(t)].face);
    faces = orderFaces;
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    // A bit per face and node costs memory in proportion to their product: beyond a few
    // hundred faces only the ranges of dense indices say what a subtree may hold.
    constexpr std::size_t kMostWords = 4;
    words = (faces.size() + 63) / 64;
    if (words > kMostWords)
        words = 0;
    holding.assign(tree.nodes.size() * words, 0);
    slots.assign(tree.nodes.size(), {faces.size(), 0});
    // Children follow their parent in the node list: from the back, a parent meets its
    // children complete.
    for (std::size_t n = tree.nodes.size(); n-- > 0;) {
        const SurfaceIndex::Node& node = tree.nodes[n];
        std::uint64_t* bits = holding.data() + n * words;
        auto& [low, high] = slots[n];
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const std::size_t slot = std::size_t(slotOf(orderFaces[std::size_t(i)]));
                low = std::min(low, slot);
                high = std::max(high, slot);
                if (words > 0)
                    bits[slot / 64] |= std::uint64_t(1) << (slot % 64);
            }
            continue;
        }
        for (const std::int32_t child : node.children) {
            low = std::min(low, slots[std::size_t(child)].first);
            high = std::max(high, slots[std::size_t(child)].second);
            const std::uint64_t* from = holding.data() + std::size_t(child) * words;
            for (std::size_t w = 0; w < words; ++w)
                bits[w] |= from[w];
        }
    }
}

std::ptrdiff_t FaceSearch::slotOf(int face) const
{
    const auto at = std::lower_bound(faces.begin(), faces.end(), face);
    return at != faces.end() && *at == face ? at - faces.begin() : -1;
}

SurfaceIndex::ClosestHit FaceSearch::closestPoint(const Point& q, int face) const
{
    SurfaceIndex::ClosestHit hit;
    const std::ptrdiff_t found = slotOf(face);
    if (tree.nodes.empty() || found < 0 || !holds(0, std::size_t(found)))
        return hit;
    const std::size_t slot = std::size_t(found);
    const std::vector<Point>& points = *tree.points;
    const std::vector<Triangle>& triangles = *tree.triangles;
    double prune2 = std::numeric_limits<double>::infinity();
    const double margin =
        1e-12 * std::max({tree.extent, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    // Each node with its box distance when its parent has measured it already (-1 if not).
    struct Pending {
        std::int32_t node;
        double distance2;
    };
    Pending stack[128];
    int top = 0;
    stack[top++] = {0, -1.0};
    while (top > 0) {
        const Pending next = stack[--top];
        const SurfaceIndex::Node& node = tree.nodes[std::size_t(next.node)];
        const double distance2 =
            next.distance2 >= 0.0 ? next.distance2 : boxDistance2(node.min, node.max, q);
        if (distance2 > hit.distance2)
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const Box& box = tree.orderBoxes[std::size_t(i)];
                if (orderFaces[std::size_t(i)] != face ||
                    boxDistance2(box.data(), box.data() + 3, q) > prune2)
                    continue;
                const std::int32_t t = tree.order[std::size_t(i)];
                const auto& v = triangles[std::size_t(t)].v;
                Point p;
                double d2 = 0.0;
                closestPointOnTriangle(q, points[std::size_t(v[0])], points[std::size_t(v[1])],
                                       points[std::size_t(v[2])], p, d2);
                if (d2 < hit.distance2) {
                    hit = {p, t, d2};
                    prune2 = pruneDistance2(d2, margin);
                }
            }
            continue;
        }
        const std::int32_t a = node.children[0];
        const std::int32_t b = node.children[1];
        const bool inA = holds(a, slot), inB = holds(b, slot);
        if (!inA || !inB) {
            stack[top++] = {inA ? a : b, -1.0};
            continue;
        }
        const SurfaceIndex::Node& na = tree.nodes[std::size_t(a)];
        const SurfaceIndex::Node& nb = tree.nodes[std::size_t(b)];
        const double da = boxDistance2(na.min, na.max, q);
        const double db = boxDistance2(nb.min, nb.max, q);
        if (da < db) {
            stack[top++] = {b, db};
            stack[top++] = {a, da};
        } else {
            stack[top++] = {a, da};
            stack[top++] = {b, db};
        }
    }
    return hit;
}

std::int32_t FaceSearch::firstWithin(const Point& q, double limit2, int face) const
{
    const std::ptrdiff_t found = slotOf(face);
    if (tree.nodes.empty() || !(limit2 >= 0.0) || found < 0 || !holds(0, std::size_t(found)))
        return -1;
    const std::size_t slot = std::size_t(found);
    const std::vector<Point>& points = *tree.points;
    const std::vector<Triangle>& triangles = *tree.triangles;
    const double margin =
        1e-12 * std::max({tree.extent, std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    const double prune2 = pruneDistance2(limit2, margin);
    std::int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const SurfaceIndex::Node& node = tree.nodes[std::size_t(stack[--top])];
        if (boxDistance2(node.min, node.max, q) > prune2)
            continue;
        if (node.children[0] < 0) {
            for (std::int32_t i = node.first; i < node.last; ++i) {
                const Box& box = tree.orderBoxes[std::size_t(i)];
                if (orderFaces[std::size_t(i)] != face ||
                    boxDistance2(box.data(), box.data() + 3, q) > prune2)
                    continue;
                const std::int32_t t = tree.order[std::size_t(i)];
                const auto& v = triangles[std::size_t(t)].v;
                Point p;
                double d2 = 0.0;
                closestPointOnTriangle(q, points[std::size_t(v[0])], points[std::size_t(v[1])],
                                       points[std::size_t(v[2])], p, d2);
                if (d2 <= limit2)
                    return t;
            }
            continue;
        }
        for (const std::int32_t child : node.children) {
            if (holds(child, slot))
                stack[top++] = child;
        }
    }
    return -1;
}

}  // namespace vrix::meshing
