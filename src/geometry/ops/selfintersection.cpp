#include "geometry/ops/selfintersection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

constexpr double kBand = 2e-11;

// One triangle as the pair tests see it: its corners, unit normal and plane point.
struct Corners {
    const Point3* p[3];
    Point3 normal;
    const Point3* plane;
};

Corners cornersOf(const TriangleRecord& t)
{
    return {{&t.p0, &t.p1, &t.p2}, t.normal, &t.planePoint};
}

// The positions of the vertices that two triangles of one surface share (at most three).
struct SharedVertices {
    Point3 p[3];
    int count = 0;

    bool near(const Point3& x) const
    {
        for (int i = 0; i < count; ++i) {
            if (magnitude(subtract(x, p[i])) <= 8e-9)
                return true;
        }
        return false;
    }
};

double boxDiagonal(const Bounds& b)
{
    return magnitude(subtract(b.max, b.min));
}

// The signed distances of a's corners from b's plane.
void planeDistances(const Corners& a, const Corners& b, double s[3])
{
    for (int k = 0; k < 3; ++k)
        s[k] = dot(subtract(*a.p[k], *b.plane), b.normal);
}

bool allOnOneSide(const double s[3])
{
    return (s[0] > kBand && s[1] > kBand && s[2] > kBand) ||
           (s[0] < -kBand && s[1] < -kBand && s[2] < -kBand);
}

// pointInTriangle with the band as its tolerance.
bool onTriangle(const Corners& t, const Point3& x)
{
    if (std::abs(dot(subtract(x, *t.plane), t.normal)) > kBand)
        return false;
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *t.p[k];
        const Point3 e = subtract(*t.p[(k + 1) % 3], start);
        if (dot(cross(e, subtract(x, start)), t.normal) < -kBand * magnitude(e))
            return false;
    }
    return true;
}

// edgesPierceTriangle, given the distances s of a's corners from b's plane. A corner that is
// itself a shared vertex (bit k of sharedCorners) lies within the shared-vertex distance of one,
// so its own test can never report.
template <typename Shared>
bool pierces(const Shared& shared, unsigned sharedCorners, const Corners& a, const double s[3],
             const Corners& b)
{
    const Point3& n = b.normal;
    for (int k = 0; k < 3; ++k) {
        const Point3& from = *a.p[k];
        const Point3& to = *a.p[(k + 1) % 3];
        const double s0 = s[k];
        const double s1 = s[(k + 1) % 3];
        if (std::abs(s0) < kBand && !(sharedCorners & (1u << k))) {
            bool inside = true;
            for (int m = 0; m < 3 && inside; ++m) {
                const Point3 e = subtract(*b.p[(m + 1) % 3], *b.p[m]);
                inside = dot(cross(e, subtract(from, *b.p[m])), n) >= -kBand * magnitude(e);
            }
            if (inside && !shared.near(from))
                return true;
        }
        if ((s0 > kBand && s1 < -kBand) || (s0 < -kBand && s1 > kBand)) {
            const Point3 x = add(from, scale(subtract(to, from), s0 / (s0 - s1)));
            if (onTriangle(b, x) && !shared.near(x))
                return true;
        }
    }
    return false;
}

// Room for the clipping of one triangle by another: each pass keeps a polygon's vertices and adds
// at most one crossing per vertex, so three passes leave at most 24 vertices.
struct ClipBuffers {
    Point3 polygon[24];
    Point3 clipped[24];
    double side[24];
};

// Area of triangle a's part inside triangle b, both in one plane: a clipped by b's three edges.
double coplanarOverlap(const Corners& a, const Corners& b, ClipBuffers& buffers)
{
    Point3* polygon = buffers.polygon;
    Point3* clipped = buffers.clipped;
    double* side = buffers.side;
    std::size_t m = 3;
    for (int k = 0; k < 3; ++k)
        polygon[k] = *a.p[k];
    for (int k = 0; k < 3; ++k) {
        if (m == 0)
            return 0;
        const Point3& q = *b.p[k];
        const Point3 e = subtract(*b.p[(k + 1) % 3], q);
        const Point3 u = scale(cross(b.normal, e), 1.0 / magnitude(e));
        for (std::size_t i = 0; i < m; ++i)
            side[i] = dot(u, subtract(polygon[i], q));
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t j = i + 1 == m ? 0 : i + 1;
            const double s = side[i];
            const double sn = side[j];
            if (s >= -kBand)
                clipped[kept++] = polygon[i];
            if ((s > kBand && sn < -kBand) || (s < -kBand && sn > kBand))
                clipped[kept++] =
                    add(polygon[i], scale(subtract(polygon[j], polygon[i]), s / (s - sn)));
        }
        std::swap(polygon, clipped);
        m = kept;
    }
    double area = 0;
    for (std::size_t k = 2; k < m; ++k)
        area += 0.5 * magnitude(cross(subtract(polygon[k - 1], polygon[0]),
                                      subtract(polygon[k], polygon[0])));
    return area;
}

inline bool overlaps(const Bounds& n, const Bounds& b, double m)
{
    return n.min.x <= b.max.x + m && n.max.x >= b.min.x - m && n.min.y <= b.max.y + m &&
           n.max.y >= b.min.y - m && n.min.z <= b.max.z + m && n.max.z >= b.min.z - m;
}

// Calls test(i, j), i < j, for every pair of items whose boxes a box search of the tree would
// pair: item j's box overlaps item i's box grown by the margin. Pairs of tree nodes are walked
// together; a node pair is skipped only when no item pair in it can overlap either way round,
// since the nodes' boxes hold their items' boxes exactly. Stops when test returns true.
template <typename Test>
bool anyOverlappingPair(const BoundingVolumeTree& tree, double margin, Test test)
{
    if (tree.nodes.empty())
        return false;
    const std::vector<Bounds>& boxes = *tree.items;
    auto visit = [&](std::uint64_t a, std::uint64_t b) {
        const std::uint64_t i = std::min(a, b);
        const std::uint64_t j = std::max(a, b);
        return overlaps(boxes[j], boxes[i], margin) && test(i, j);
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const auto& nx = tree.nodes[static_cast<std::size_t>(x)];
        const auto& ny = tree.nodes[static_cast<std::size_t>(y)];
        if (x == y) {
            if (nx.left >= 0) {
                stack.push_back({nx.left, nx.left});
                stack.push_back({nx.right, nx.right});
                stack.push_back({nx.left, nx.right});
                continue;
            }
            for (std::uint64_t p = nx.first; p < nx.last; ++p)
                for (std::uint64_t q = p + 1; q < nx.last; ++q)
                    if (visit(tree.order[p], tree.order[q]))
                        return true;
            continue;
        }
        if (!overlaps(nx.bounds, ny.bounds, margin) && !overlaps(ny.bounds, nx.bounds, margin))
            continue;
        const bool leafX = nx.left < 0;
        const bool leafY = ny.left < 0;
        if (leafX && leafY) {
            for (std::uint64_t p = nx.first; p < nx.last; ++p)
                for (std::uint64_t q = ny.first; q < ny.last; ++q)
                    if (visit(tree.order[p], tree.order[q]))
                        return true;
        } else if (leafY || (!leafX && nx.last - nx.first >= ny.last - ny.first)) {
            stack.push_back({nx.left, y});
            stack.push_back({nx.right, y});
        } else {
            stack.push_back({x, ny.left});
            stack.push_back({x, ny.right});
        }
    }
    return false;
}

// The test on the caller's copy of the vertices, which it moves and scales.
template <typename TriangleList>
bool surfaceIntersects(std::vector<Point3>& vertices, const TriangleList& triangles)
{
    if (vertices.empty() || triangles.empty())
        return true;
    for (const Point3& v : vertices) {
        if (!isFinite(v))
            return true;
    }
    Bounds box;
    for (const Point3& v : vertices)
        expandBounds(box, v);
    const Point3 extent = subtract(box.max, box.min);
    const double d = magnitude(extent);
    if (!(d > 0) || !std::isfinite(d))
        return true;
    const Point3 c = add(box.min, scale(extent, 0.5));
    const double inverse = 1.0 / d;
    for (Point3& v : vertices)
        v = scale(subtract(v, c), inverse);

    // The triangles' boxes and unit normals, checked in order as a triangle set checks them.
    const std::size_t n = triangles.size();
    std::vector<Bounds> boxes(n);
    std::vector<Point3> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& tri = triangles[i];
        const Point3& p0 = vertices.at(tri[0]);
        const Point3& p1 = vertices.at(tri[1]);
        const Point3& p2 = vertices.at(tri[2]);
        expandBounds(boxes[i], p0);
        expandBounds(boxes[i], p1);
        expandBounds(boxes[i], p2);
        const Point3 nrm = cross(subtract(p1, p0), subtract(p2, p0));
        const double len = magnitude(nrm);
        if (!(len > 1e-24))
            throw std::runtime_error("Input tessellation contains a degenerate triangle.");
        normals[i] = scale(nrm, 1.0 / len);
    }
    const BoundingVolumeTree tree(boxes);

    const auto corners = [&](std::uint64_t i) {
        const auto& t = triangles[i];
        const Point3* p0 = &vertices[t[0]];
        return Corners{{p0, &vertices[t[1]], &vertices[t[2]]}, normals[i], p0};
    };
    ClipBuffers clip;
    return anyOverlappingPair(tree, kBand, [&](std::uint64_t i, std::uint64_t j) {
        const Corners a = corners(i);
        const Corners b = corners(j);
        const bool coplanar = std::abs(dot(a.normal, b.normal)) > 0.9999999999 &&
                              std::abs(dot(subtract(*b.p[0], *a.p[0]), a.normal)) < kBand;
        if (coplanar) {
            // No overlap at all (the usual neighbours) cannot exceed the limit.
            const double area = coplanarOverlap(a, b, clip);
            return area > 0 &&
                   area > 8 * kBand * std::max(boxDiagonal(boxes[i]), boxDiagonal(boxes[j]));
        }
        const auto& ti = triangles[i];
        const auto& tj = triangles[j];
        SharedVertices shared;
        unsigned sharedA = 0;
        unsigned sharedB = 0;
        for (unsigned p = 0; p < 3; ++p) {
            for (unsigned q = 0; q < 3; ++q) {
                if (ti[p] == tj[q]) {
                    shared.p[shared.count++] = *a.p[p];
                    sharedA |= 1u << p;
                    sharedB |= 1u << q;
                }
            }
        }
        if (shared.count >= 2)
            return false;
        double s[3];
        planeDistances(a, b, s);
        if (!allOnOneSide(s) && pierces(shared, sharedA, a, s, b))
            return true;
        planeDistances(b, a, s);
        return !allOnOneSide(s) && pierces(shared, sharedB, b, s, a);
    });
}

}  // namespace

bool nearSharedVertex(const std::vector<Point3>& shared, const Point3& p)
{
    for (const Point3& s : shared) {
        if (magnitude(subtract(p, s)) <= 8e-9)
            return true;
    }
    return false;
}

bool edgesPierceTriangle(const std::vector<Point3>& shared, const TriangleRecord& a,
                         const TriangleRecord& b)
{
    struct SharedList {
        const std::vector<Point3>& list;
        bool near(const Point3& x) const { return nearSharedVertex(list, x); }
    };
    const Corners ca = cornersOf(a);
    const Corners cb = cornersOf(b);
    double s[3];
    planeDistances(ca, cb, s);
    return pierces(SharedList{shared}, 0, ca, s, cb);
}

bool selfIntersects(SolidMesh mesh)
{
    return surfaceIntersects(mesh.vertices, mesh.triangles);
}

bool selfIntersects(std::vector<Point3> vertices,
                    const std::vector<std::array<std::uint32_t, 3>>& triangles)
{
    return surfaceIntersects(vertices, triangles);
}

}  // namespace vrix::geometry
