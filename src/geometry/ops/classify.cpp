#include "geometry/ops/classify.h"

#include <cmath>
#include <stdexcept>

namespace vrix::geometry {

namespace {

// Fixed, deliberately irregular directions: a ray along one of them rarely grazes the edges of
// meshes built on axis-aligned or regular grids.
constexpr Point3 kRayDirections[5] = {
    {0.872431, 0.391273, 0.293731},  {0.197731, 0.917311, 0.345127},
    {0.398123, 0.218791, 0.904371},  {-0.717213, 0.547391, 0.431297},
    {0.512731, -0.817291, 0.317937},
};

}  // namespace

void RayCrossing::visitTriangle(std::uint64_t index)
{
    const TriangleRecord& t = set->triangles[index];
    const Point3& n = t.normal;
    const double b = dot(n, direction);
    if (std::abs(b) < 1e-14)
        return;
    const double s = -dot(subtract(origin, t.planePoint), n) / b;
    if (s <= tolerance)
        return;
    const Point3 hit = add(origin, scale(direction, s));
    if (!pointInTriangle(t, hit, tolerance))
        return;
    const Point3* corners[3] = {&t.p0, &t.p1, &t.p2};
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *corners[k];
        const Point3 e = subtract(*corners[(k + 1) % 3], start);
        if (std::abs(dot(cross(e, subtract(hit, start)), n)) < 4.0 * tolerance * magnitude(e))
            ambiguous = true;
    }
    count += b > 0 ? 1 : -1;
}

std::int32_t classifyPoint(const TriangleSet& set, const Point3& point, Point3& normal)
{
    const double t = set.tolerance;
    Bounds box;
    box.min = point;
    box.max = point;
    thread_local std::vector<std::uint64_t> candidates;
    set.tree.queryBoxSorted(box, 4.0 * t, candidates);
    for (std::uint64_t index : candidates) {
        const TriangleRecord& tri = set.triangles[index];
        if (pointInTriangle(tri, point, 4.0 * t)) {
            normal = tri.normal;
            return 0;
        }
    }
    for (const Point3& direction : kRayDirections) {
        RayCrossing ray;
        ray.set = &set;
        ray.direction = direction;
        ray.origin = point;
        ray.tolerance = t;
        set.tree.traverseRay(point, direction, t,
                             [&ray](std::uint64_t index) { ray.visitTriangle(index); });
        if (ray.ambiguous)
            continue;
        if (ray.count == 0)
            return -1;
        if (ray.count == 1)
            return 1;
    }
    throw std::runtime_error(
        "An intersection could not be classified reliably. The original bodies were retained.");
}

}  // namespace vrix::geometry
