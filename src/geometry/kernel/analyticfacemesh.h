#pragma once

// The mesh of one analytic face in its (u, v) parameter plane, with the body point of every
// mesh point: the grid of a sphere face and the refinement until the chords follow the surface
// within the deflection.

#include "geometry/kernel/analyticface.h"
#include "geometry/kernel/mesh.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vrix::geometry::detail {

// A parameter mesh of one face: (u, v, 0) points, their body points and triangles.
struct FaceMesh {
    std::vector<Point3> uv;
    std::vector<Point3> body;
    std::vector<Triangle> triangles;
};

// A triangle side as (smaller, larger) mesh point number.
using Side = std::pair<std::uint64_t, std::uint64_t>;

inline Side sideKey(std::uint64_t a, std::uint64_t b)
{
    return {std::min(a, b), std::max(a, b)};
}

// A sphere face trimmed by a parameter rectangle whose opposite sides carry the same samples is
// meshed as the grid of those samples, the way a sphere is built from parallels and meridians.
// A side collapsed into a pole carries no samples of its own; when both are, the columns are
// spaced as a circle of the widest parallel would be sampled. Anything else gives nothing.
SurfaceMesh sphereGridMesh(const AnalyticFace& face, const Surface& polygon, double deflection);

// Splits every side but the boundary ones whose chord strays from the surface by more than the
// deflection, pass after pass (at most 14, and while the mesh has fewer than 150,000
// triangles). alongGenerators: the mesh is a strip or a grid, so a side from a point where the
// face collapses runs along the generator or meridian of its other end.
void refineFaceMesh(const AnalyticFace& face, const std::map<Side, bool>& boundary,
                    double deflection, bool alongGenerators, FaceMesh& mesh);

}  // namespace vrix::geometry::detail
