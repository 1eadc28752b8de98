#include "geometry/ops/selfintersection.h"

#include "geometry/kernel/largepages.h"
#include "geometry/ops/boxpairs.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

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

// Whether a difference is at most the shared-vertex distance long. The length is never shorter
// than the largest coordinate, so a longer coordinate settles it without the length.
bool withinSharedDistance(const Point3& d)
{
    if (std::abs(d.x) > 8e-9 || std::abs(d.y) > 8e-9 || std::abs(d.z) > 8e-9)
        return false;
    return magnitude(d) <= 8e-9;
}

// Whether x lies on the inner side of the edge from start with vector e (seen along the normal),
// or less than the band outside it.
bool withinEdge(const Point3& e, const Point3& start, const Point3& normal, const Point3& x)
{
    const double side = dot(cross(e, subtract(x, start)), normal);
    if (std::isnan(side) || !isFinite(e))
        return side >= -kBand * magnitude(e);
    return !beyondEdgeBand(side, e, kBand);
}

// The positions of the vertices that two triangles of one surface share (at most three).
struct SharedVertices {
    Point3 p[3];
    int count = 0;

    bool near(const Point3& x) const
    {
        for (int i = 0; i < count; ++i) {
            if (withinSharedDistance(subtract(x, p[i])))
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

// pointInTriangle with the band as its tolerance.
bool onTriangle(const Corners& t, const Point3& x)
{
    if (std::abs(dot(subtract(x, *t.plane), t.normal)) > kBand)
        return false;
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *t.p[k];
        const Point3 e = subtract(*t.p[(k + 1) % 3], start);
        if (beyondEdgeBand(dot(cross(e, subtract(x, start)), t.normal), e, kBand))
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
    // Nothing to report unless a corner other than a shared one lies in b's plane, or a corner
    // lies clearly on each side (every two corners are joined by an edge).
    unsigned inPlane = 0;
    unsigned above = 0;
    unsigned below = 0;
    for (int k = 0; k < 3; ++k) {
        inPlane |= std::abs(s[k]) < kBand ? 1u << k : 0u;
        above |= s[k] > kBand ? 1u << k : 0u;
        below |= s[k] < -kBand ? 1u << k : 0u;
    }
    if ((inPlane & ~sharedCorners) == 0 && (above == 0 || below == 0))
        return false;
    const Point3& n = b.normal;
    for (int k = 0; k < 3; ++k) {
        const Point3& from = *a.p[k];
        const Point3& to = *a.p[(k + 1) % 3];
        const double s0 = s[k];
        const double s1 = s[(k + 1) % 3];
        if (std::abs(s0) < kBand && !(sharedCorners & (1u << k))) {
            bool inside = true;
            for (int m = 0; m < 3 && inside; ++m)
                inside = withinEdge(subtract(*b.p[(m + 1) % 3], *b.p[m]), *b.p[m], n, from);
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

// A triangle of the surface: its vertex numbers and unit normal.
struct Item {
    std::uint64_t v[3];
    Point3 normal;
};

// Whether all of a lies on the outer side of one of b's edge lines, or on it (both in one
// plane). Clipping a by b's edges then keeps at most a strip of a as wide as the band along that
// line: an area of at most the band times a's diameter, far below the overlap limit, so the
// clipping can be skipped. Corners on the line (shared vertices) give exactly zero here.
bool outsideAnEdge(const Corners& a, const Corners& b)
{
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *b.p[k];
        const Point3 edge = subtract(*b.p[(k + 1) % 3], start);
        bool outside = true;
        for (int m = 0; m < 3 && outside; ++m)
            outside = dot(cross(edge, subtract(*a.p[m], start)), b.normal) <= 0;
        if (outside)
            return true;
    }
    return false;
}

double diagonalOf(const Corners& t)
{
    Bounds box;
    for (const Point3* p : t.p)
        expandBounds(box, *p);
    return boxDiagonal(box);
}

// Whether two triangles of the surface, the one of the lower number first, overlap in a common
// plane, or cross or touch away from their shared vertices.
bool trianglesMeet(const Item& ti, const Item& tj, const std::vector<Point3>& vertices,
                   ClipBuffers& clip)
{
    const Point3* i0 = &vertices[ti.v[0]];
    const Point3* j0 = &vertices[tj.v[0]];
    const Corners a{{i0, &vertices[ti.v[1]], &vertices[ti.v[2]]}, ti.normal, i0};
    const Corners b{{j0, &vertices[tj.v[1]], &vertices[tj.v[2]]}, tj.normal, j0};
    const bool coplanar = std::abs(dot(a.normal, b.normal)) > 0.9999999999 &&
                          std::abs(dot(subtract(*b.p[0], *a.p[0]), a.normal)) < kBand;
    if (coplanar) {
        if (outsideAnEdge(a, b))
            return false;
        // No overlap at all (the usual neighbours) cannot exceed the limit.
        const double area = coplanarOverlap(a, b, clip);
        return area > 0 && area > 8 * kBand * std::max(diagonalOf(a), diagonalOf(b));
    }
    SharedVertices shared;
    unsigned sharedA = 0;
    unsigned sharedB = 0;
    for (unsigned p = 0; p < 3; ++p) {
        for (unsigned q = 0; q < 3; ++q) {
            if (ti.v[p] == tj.v[q]) {
                shared.p[shared.count++] = *a.p[p];
                sharedA |= 1u << p;
                sharedB |= 1u << q;
            }
        }
    }
    // Neighbours across an edge are not tested.
    if (shared.count >= 2)
        return false;
    double s[3];
    planeDistances(a, b, s);
    if (pierces(shared, sharedA, a, s, b))
        return true;
    planeDistances(b, a, s);
    return pierces(shared, sharedB, b, s, a);
}

// What the test found: nothing, a surface unusable as a whole, or a pair of triangles that meet
// (their numbers in the caller's list, the lower first).
struct Finding {
    bool rejected = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pair;
};

constexpr Finding kUnusable{true, std::nullopt};

// The test on the caller's copy of the vertices, which it moves and scales.
template <typename TriangleList>
Finding surfaceIntersects(std::vector<Point3>& vertices, const TriangleList& triangles)
{
    if (vertices.empty() || triangles.empty())
        return kUnusable;
    for (const Point3& v : vertices) {
        if (!isFinite(v))
            return kUnusable;
    }
    Bounds box;
    for (const Point3& v : vertices)
        expandBounds(box, v);
    const Point3 extent = subtract(box.max, box.min);
    const double d = magnitude(extent);
    if (!(d > 0) || !std::isfinite(d))
        return kUnusable;
    const Point3 c = add(box.min, scale(extent, 0.5));
    const double inverse = 1.0 / d;
    for (Point3& v : vertices)
        v = scale(subtract(v, c), inverse);
    Bounds normalised;
    normalised.min = scale(subtract(box.min, c), inverse);
    normalised.max = scale(subtract(box.max, c), inverse);

    // The triangles checked in order as a triangle set checks them, and their places on the
    // curve that the pair search lays them out along. A normal with a coordinate above the limit
    // is longer than it, so most need no length here.
    const std::size_t n = triangles.size();
    LargeList<std::uint32_t> codes;
    codes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& tri = triangles[i];
        const Point3& p0 = vertices.at(tri[0]);
        const Point3& p1 = vertices.at(tri[1]);
        const Point3& p2 = vertices.at(tri[2]);
        const Point3 nrm = cross(subtract(p1, p0), subtract(p2, p0));
        const bool clearlyLong =
            std::abs(nrm.x) > 1e-24 || std::abs(nrm.y) > 1e-24 || std::abs(nrm.z) > 1e-24;
        if ((!clearlyLong || !isFinite(nrm)) && !(magnitude(nrm) > 1e-24))
            throw std::runtime_error("Input tessellation contains a degenerate triangle.");
        Bounds triangleBox;
        expandBounds(triangleBox, p0);
        expandBounds(triangleBox, p1);
        expandBounds(triangleBox, p2);
        codes.push_back(BoxPairs::curveCode(triangleBox, normalised));
    }
    BoxPairs pairs(std::move(codes), kBand);

    // The triangles in the order of the pair search, with their boxes and unit normals.
    LargeList<Item> items;
    LargeList<Bounds> boxes;
    items.reserve(n);
    boxes.reserve(n);
    for (std::size_t p = 0; p < n; ++p) {
        const auto& tri = triangles[pairs.order()[p]];
        const Point3& p0 = vertices[tri[0]];
        const Point3& p1 = vertices[tri[1]];
        const Point3& p2 = vertices[tri[2]];
        Bounds& triangleBox = boxes.emplace_back();
        expandBounds(triangleBox, p0);
        expandBounds(triangleBox, p1);
        expandBounds(triangleBox, p2);
        const Point3 nrm = cross(subtract(p1, p0), subtract(p2, p0));
        items.push_back({{tri[0], tri[1], tri[2]}, scale(nrm, 1.0 / magnitude(nrm))});
    }
    pairs.setBoxes(std::move(boxes));

    // Each pair comes with the triangle of the lower number first.
    ClipBuffers clip;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> batch;
    while (pairs.next(batch)) {
        for (const auto& [first, second] : batch) {
            if (trianglesMeet(items[first], items[second], vertices, clip))
                return {true, std::make_pair(pairs.order()[first], pairs.order()[second])};
        }
    }
    return {};
}

}  // namespace

bool nearSharedVertex(const std::vector<Point3>& shared, const Point3& p)
{
    for (const Point3& s : shared) {
        if (withinSharedDistance(subtract(p, s)))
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
    return surfaceIntersects(mesh.vertices, mesh.triangles).rejected;
}

bool selfIntersects(std::vector<Point3> vertices,
                    const std::vector<std::array<std::uint32_t, 3>>& triangles)
{
    return surfaceIntersects(vertices, triangles).rejected;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>>
intersectingPair(std::vector<Point3> vertices,
                 const std::vector<std::array<std::uint32_t, 3>>& triangles)
{
    return surfaceIntersects(vertices, triangles).pair;
}

}  // namespace vrix::geometry
