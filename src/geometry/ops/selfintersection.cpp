#include "geometry/ops/selfintersection.h"

#include <cmath>

namespace vrix::geometry {

namespace {

constexpr double kBand = 2e-11;

double boxDiagonal(const Bounds& b)
{
    return magnitude(subtract(b.max, b.min));
}

// Area of triangle a's part inside triangle b, both in one plane: a clipped by b's three edges.
double coplanarOverlap(const TriangleRecord& a, const TriangleRecord& b)
{
    std::vector<Point3> polygon{a.p0, a.p1, a.p2};
    std::vector<Point3> clipped;
    const Point3* corners[3] = {&b.p0, &b.p1, &b.p2};
    for (int k = 0; k < 3; ++k) {
        if (polygon.empty())
            return 0;
        const Point3& q = *corners[k];
        const Point3 e = subtract(*corners[(k + 1) % 3], q);
        const Point3 u = scale(cross(b.normal, e), 1.0 / magnitude(e));
        clipped.clear();
        const std::size_t m = polygon.size();
        for (std::size_t i = 0; i < m; ++i) {
            const Point3& p = polygon[i];
            const Point3& next = polygon[(i + 1) % m];
            const double s = dot(u, subtract(p, q));
            const double sn = dot(u, subtract(next, q));
            if (s >= -kBand)
                clipped.push_back(p);
            if ((s > kBand && sn < -kBand) || (s < -kBand && sn > kBand))
                clipped.push_back(add(p, scale(subtract(next, p), s / (s - sn))));
        }
        polygon.swap(clipped);
    }
    double area = 0;
    for (std::size_t k = 2; k < polygon.size(); ++k)
        area += 0.5 * magnitude(cross(subtract(polygon[k - 1], polygon[0]),
                                      subtract(polygon[k], polygon[0])));
    return area;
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
    const Point3& n = b.normal;
    const Point3& P = b.planePoint;
    const Point3* corners[3] = {&a.p0, &a.p1, &a.p2};
    const Point3* others[3] = {&b.p0, &b.p1, &b.p2};
    for (int k = 0; k < 3; ++k) {
        const Point3& from = *corners[k];
        const Point3& to = *corners[(k + 1) % 3];
        const double s0 = dot(subtract(from, P), n);
        const double s1 = dot(subtract(to, P), n);
        if (std::abs(s0) < kBand) {
            bool inside = true;
            for (int m = 0; m < 3 && inside; ++m) {
                const Point3 e = subtract(*others[(m + 1) % 3], *others[m]);
                inside = dot(cross(e, subtract(from, *others[m])), n) >= -kBand * magnitude(e);
            }
            if (inside && !nearSharedVertex(shared, from))
                return true;
        }
        if ((s0 > kBand && s1 < -kBand) || (s0 < -kBand && s1 > kBand)) {
            const Point3 x = add(from, scale(subtract(to, from), s0 / (s0 - s1)));
            if (pointInTriangle(b, x, kBand) && !nearSharedVertex(shared, x))
                return true;
        }
    }
    return false;
}

bool selfIntersects(SolidMesh mesh)
{
    if (mesh.vertices.empty() || mesh.triangles.empty())
        return true;
    for (const Point3& v : mesh.vertices) {
        if (!isFinite(v))
            return true;
    }
    Bounds box;
    for (const Point3& v : mesh.vertices)
        expandBounds(box, v);
    const Point3 extent = subtract(box.max, box.min);
    const double d = magnitude(extent);
    if (!(d > 0) || !std::isfinite(d))
        return true;
    const Point3 c = add(box.min, scale(extent, 0.5));
    const double inverse = 1.0 / d;
    for (Point3& v : mesh.vertices)
        v = scale(subtract(v, c), inverse);
    std::fill(mesh.face_index.begin(), mesh.face_index.end(), 0);
    mesh.face_index.resize(mesh.triangles.size(), 0);

    const auto set = buildTriangleSet(mesh, 1, {}, false, kBand);
    std::vector<std::uint64_t> candidates;
    std::vector<Point3> shared;
    for (std::size_t i = 0; i < set->triangles.size(); ++i) {
        const TriangleRecord& a = set->triangles[i];
        const auto& ia = set->meshTriangles[i];
        set->tree.queryBoxSorted(a.bounds, kBand, candidates);
        for (std::uint64_t j : candidates) {
            if (j <= i)
                continue;
            const TriangleRecord& b = set->triangles[j];
            const auto& ib = set->meshTriangles[j];
            shared.clear();
            for (int p = 0; p < 3; ++p) {
                for (int q = 0; q < 3; ++q) {
                    if (ia[p] == ib[q])
                        shared.push_back(mesh.vertices[ia[p]]);
                }
            }
            const bool coplanar = std::abs(dot(a.normal, b.normal)) > 0.9999999999 &&
                                  std::abs(dot(subtract(b.p0, a.p0), a.normal)) < kBand;
            if (coplanar) {
                if (coplanarOverlap(a, b) >
                    8 * kBand * std::max(boxDiagonal(a.bounds), boxDiagonal(b.bounds)))
                    return true;
                continue;
            }
            if (shared.size() >= 2)
                continue;
            if (edgesPierceTriangle(shared, a, b) || edgesPierceTriangle(shared, b, a))
                return true;
        }
    }
    return false;
}

}  // namespace vrix::geometry
