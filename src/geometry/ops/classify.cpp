/*
 * Decides which side of a closed, outward-facing triangle surface a point lies on, first by a
 * touch test and then by counting signed ray crossings. The batch form works in rounds: points on
 * the surface are settled at once, and the rest share one ray direction per round until it gives a
 * clear count or the directions run out. The single-point form wraps it and turns an undecided
 * result into an exception.
 */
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

// Adds one triangle to the signed count: leaving through an outward face is +1, entering is -1.
// Over a closed surface the sum is 1 from inside and 0 from outside; a ray that starts outside a
// box and passes through it gives -1 + 1 = 0.
void RayCrossing::visitTriangle(std::uint64_t index)
{
    const TriangleRecord& t = set->triangles[index];
    const Point3& n = t.normal;
    const double b = dot(n, direction);
    // A ray nearly parallel to the plane has no dependable hit, and the division below needs b
    // away from zero.
    if (std::abs(b) < 1e-14)
        return;
    const double s = -dot(subtract(origin, t.planePoint), n) / b;
    if (s <= tolerance)
        return;
    const Point3 hit = add(origin, scale(direction, s));
    if (!pointInTriangle(t, hit, tolerance))
        return;
    // A hit within four tolerances of an edge could be counted by both neighbouring triangles or
    // by neither, so the whole ray is marked and classifyPoints ignores its count.
    const Point3* corners[3] = {&t.p0, &t.p1, &t.p2};
    for (int k = 0; k < 3; ++k) {
        const Point3& start = *corners[k];
        const Point3 e = subtract(*corners[(k + 1) % 3], start);
        if (std::abs(dot(cross(e, subtract(hit, start)), n)) < 4.0 * tolerance * magnitude(e))
            ambiguous = true;
    }
    count += b > 0 ? 1 : -1;
}

namespace {

// The on-surface test: a triangle within four tolerances of the point.
bool onSurface(const TriangleSet& set, const Point3& point, Point3& normal,
               std::vector<std::uint64_t>& candidates)
{
    const double t = set.tolerance;
    Bounds box;
    box.min = point;
    box.max = point;
    set.tree.queryBoxSorted(box, 4.0 * t, candidates);
    for (std::uint64_t index : candidates) {
        const TriangleRecord& tri = set.triangles[index];
        if (pointInTriangle(tri, point, 4.0 * t)) {
            normal = tri.normal;
            return true;
        }
    }
    return false;
}

constexpr const char* kUnclassified =
    "An intersection could not be classified reliably. The original bodies were retained.";

}  // namespace

std::int32_t classifyPoint(const TriangleSet& set, const Point3& point, Point3& normal)
{
    std::vector<std::int32_t> sides;
    std::vector<Point3> normals;
    classifyPoints(set, {point}, sides, normals);
    if (sides[0] == 2)
        throw std::runtime_error(kUnclassified);
    // The caller's normal is left untouched for a point off the surface.
    if (sides[0] == 0)
        normal = normals[0];
    return sides[0];
}

void classifyPoints(const TriangleSet& set, const std::vector<Point3>& points,
                    std::vector<std::int32_t>& sides, std::vector<Point3>& normals)
{
    const std::size_t n = points.size();
    // 2 means undecided and is what remains when no direction gives a clear count, so callers have
    // to check for it.
    sides.assign(n, 2);
    normals.assign(n, Point3{0, 0, 0});
    // Kept from call to call: a Boolean classifies a few points at a time, thousands of times.
    thread_local std::vector<std::uint64_t> candidates;
    thread_local std::vector<std::size_t> open;
    thread_local std::vector<std::size_t> still;
    thread_local std::vector<Point3> origins;
    thread_local std::vector<RayCrossing> rays;
    open.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (onSurface(set, points[i], normals[i], candidates))
            sides[i] = 0;
        else
            open.push_back(i);
    }
    for (const Point3& direction : kRayDirections) {
        if (open.empty())
            break;
        origins.clear();
        // Fresh records, so that no count or ambiguous mark carries over from the previous
        // direction.
        rays.assign(open.size(), RayCrossing{});
        for (std::size_t r = 0; r < open.size(); ++r) {
            origins.push_back(points[open[r]]);
            rays[r].set = &set;
            rays[r].direction = direction;
            rays[r].origin = points[open[r]];
            rays[r].tolerance = set.tolerance;
        }
        set.tree.traverseRays(
            origins.data(), origins.size(), direction, set.tolerance,
            [&rays](std::size_t r, std::uint64_t index) { rays[r].visitTriangle(index); });
        still.clear();
        for (std::size_t r = 0; r < open.size(); ++r) {
            const RayCrossing& ray = rays[r];
            // Any other sum, such as 2 or -1, cannot belong to a point off a closed outward
            // surface, so the point is retried like one whose ray grazed an edge.
            if (!ray.ambiguous && (ray.count == 0 || ray.count == 1))
                sides[open[r]] = ray.count == 0 ? -1 : 1;
            else
                still.push_back(open[r]);
        }
        open.swap(still);
    }
}

}  // namespace vrix::geometry
