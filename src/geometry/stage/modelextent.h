#pragma once

#include "geometry/kernel/point3.h"

#include <array>
#include <cstdint>

class geoStore;

// The size and the counts of the stored model, for the status bar and the plane tool.
namespace vrix::geostage {

struct ModelStatistics {
    // Solids, faces, edges, vertices.
    std::array<std::int32_t, 4> counts{};
    // Minimum x, y, z, maximum x, y, z; all zero for an empty model.
    std::array<double, 6> bounds{};
};

// The CAD shapes' distinct solids, faces, edges and vertices and their box, then the native
// entities: a point adds a vertex, an edge one edge and two vertices, a surface one face, a
// solid one solid, its faces, its edge polylines and their distinct end points. Edges widen the
// box by their samples, surfaces by their tessellation, solids by their bounding box.
ModelStatistics modelStatistics(const geoStore& store);

// The box of the visible geometry, always holding the origin: points, edge samples, the
// tessellation of surfaces other than construction planes and the corners of solids.
void visibleModelBounds(const geoStore& store, geometry::Point3& lower, geometry::Point3& upper);

}  // namespace vrix::geostage
