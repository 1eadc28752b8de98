/*
 * Replaces the triangles of planar faces, taken per patch, with new ones built from the outline,
 * where that outline consists of closed loops. Triangles are grouped by index, edges used once
 * give the outline, and its vertices are projected onto two axes in the plane before
 * remeshParameterPatch fills it. Replacements collect in added while drop marks the old ones. The
 * triangle list is rewritten once, after the last group, so the indices stay valid and an
 * exception before then leaves that list unchanged.
 */
#include "meshing/native/planarremesh.h"

#include "meshing/native/paramremesh.h"
#include "meshing/native/surfacetopology.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace vrix::meshing {

namespace {

// Sums half the cross product length per triangle, over the subset or, when it is null, the whole
// list. Areas are unsigned, so overlapping or flipped triangles add up instead of cancelling.
double groupArea(const std::vector<Triangle>& triangles, const std::vector<std::int32_t>* subset,
                 const std::vector<Point>& points)
{
    double area = 0.0;
    auto add = [&](const Triangle& t) {
        const Point& p0 = points[std::size_t(t.v[0])];
        area += geometry::magnitude(
                    geometry::cross(geometry::subtract(points[std::size_t(t.v[1])], p0),
                                    geometry::subtract(points[std::size_t(t.v[2])], p0))) /
                2.0;
    };
    if (subset) {
        for (const std::int32_t i : *subset)
            add(triangles[std::size_t(i)]);
    } else {
        for (const Triangle& t : triangles)
            add(t);
    }
    return area;
}

}  // namespace

std::uint64_t remeshPlanarPatches(std::vector<Triangle>& triangles, std::vector<Point>& points,
                                  const SurfaceConstraint& constraint, double spacing,
                                  std::uint64_t pointBudget, const std::function<void()>& cancel,
                                  const BoundarySizeField* sizeField)
{
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::int32_t>> groups;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (constraint.planes.count(triangles[i].face))
            groups[{triangles[i].patch, triangles[i].face}].push_back(std::int32_t(i));
    }
    std::vector<char> drop(triangles.size(), 0);
    std::vector<Triangle> added;
    std::uint64_t count = 0;
    for (const auto& [key, group] : groups) {
        if (cancel)
            cancel();
        std::map<EdgeKey, int> uses;
        for (const std::int32_t i : group) {
            for (const EdgeKey& e : triangleEdgeKeys(triangles[std::size_t(i)]))
                ++uses[e];
        }
        std::vector<EdgeKey> boundary;
        std::map<std::int32_t, int> ends;
        for (const auto& [e, n] : uses) {
            // Two triangles forming a square have five edges; the diagonal counts 2 and is inner,
            // leaving four for the outline.
            if (n != 1)
                continue;
            boundary.push_back(e);
            ++ends[e.first];
            ++ends[e.second];
        }
        // With two outline edges at each vertex the edges split into closed loops, holes included.
        // A vertex where two loops touch counts 4, and the group then keeps its old triangles.
        bool loops = boundary.size() >= 3;
        for (const auto& [v, n] : ends)
            loops = loops && n == 2;
        if (!loops)
            continue;

        const Plane& plane = constraint.planes.at(key.second);
        const Point& o = plane.origin;
        const Point& n = plane.normal;
        // Avoids an axis nearly parallel to the normal, whose cross product would be close to
        // zero. For n = (0, 0, 1) this gives e1 = (0, -1, 0) and e2 = (1, 0, 0), so e1, e2, n are
        // right-handed.
        const Point axis = std::fabs(n.x) < 0.8 ? Point{1.0, 0.0, 0.0} : Point{0.0, 1.0, 0.0};
        const Point an = geometry::cross(axis, n);
        const Point e1 = geometry::scale(an, 1.0 / geometry::magnitude(an));
        const Point e2 = geometry::cross(n, e1);

        ParameterPatch patch;
        std::map<std::int32_t, std::int32_t> position;
        for (const auto& [v, k] : ends) {
            (void)k;
            // Patch points are numbered by ascending vertex id; pointIds leads back to the shared
            // point list.
            position[v] = std::int32_t(patch.points.size());
            const Point d = geometry::subtract(points[std::size_t(v)], o);
            patch.points.push_back({geometry::dot(d, e1), geometry::dot(d, e2)});
            patch.pointIds.push_back(v);
        }
        for (const EdgeKey& e : boundary)
            patch.edges.emplace_back(position[e.first], position[e.second]);

        const auto planeToSpace = [o, e1, e2](const UV& q) {
            return Point{e1.x * q.u + e2.x * q.v + o.x, e1.y * q.u + e2.y * q.v + o.y,
                         e1.z * q.u + e2.z * q.v + o.z};
        };
        std::function<double(const UV&)> planeSpacing;
        if (sizeField)
            planeSpacing = [sizeField, planeToSpace](const UV& q) {
                return sizeField->spacingAt(planeToSpace(q));
            };
        std::vector<Triangle> fresh =
            remeshParameterPatch(patch, planeToSpace, spacing, key.first, key.second, points,
                                 pointBudget, cancel, planeSpacing);
        const double oldArea = groupArea(triangles, &group, points);
        const double newArea = groupArea(fresh, nullptr, points);
        // The tolerance is relative: an old area of 50 allows a change of 5e-7.
        if (std::fabs(newArea - oldArea) > oldArea * 1e-8)
            throw std::runtime_error("Planar remeshing changed the patch area.");
        for (const std::int32_t i : group)
            drop[std::size_t(i)] = 1;
        added.insert(added.end(), fresh.begin(), fresh.end());
        ++count;
    }
    if (count == 0)
        return 0;
    std::vector<Triangle> kept;
    kept.reserve(triangles.size() + added.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!drop[i])
            kept.push_back(triangles[i]);
    }
    // Survivors keep their order and the new triangles follow by patch, then face.
    kept.insert(kept.end(), added.begin(), added.end());
    triangles = std::move(kept);
    return count;
}

}  // namespace vrix::meshing
