#pragma once

// Remeshing one surface patch in a 2-D parameter plane: the boundary points are triangulated,
// refined by Delaunay insertion until every inside triangle fits the local spacing and is well
// shaped, the free points smoothed and mapped to space. The boundary points and edges never
// change, and the result must use every boundary edge as often as the old patch did.

#include "meshing/native/records.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vrix::meshing {

struct ParameterPatch {
    std::vector<UV> points;                                // boundary vertices in the plane
    std::vector<std::int32_t> pointIds;                    // their mesher point indices
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;  // positions in `points`
    std::vector<bool> edgeFlags;  // empty: every boundary edge shapes the spacing
};

// A boundary edge short against the global spacing, which lowers the spacing near it.
struct SpacingSegment {
    UV start;
    UV direction;
    UV boxMin;
    UV boxMax;
    double length2 = 0.0;
    double spacing = 0.0;  // 0.8 x length
};

// The target spacing at q: the global spacing, lowered by the spacing function and by every
// segment whose box holds q to 0.35 d + 0.8 L.
double parameterSpacing(const UV& q, double spacing,
                        const std::function<double(const UV&)>& spacingFunction,
                        const std::vector<SpacingSegment>& segments);

// One segment per boundary edge (flagged, when flags are given) shorter than spacing / 0.8.
std::vector<SpacingSegment> spacingSegments(const ParameterPatch& patch, double spacing);

// Returns the new triangles (counterclockwise in the plane) with the given patch and face;
// appends the added points to `points`.
std::vector<Triangle> remeshParameterPatch(const ParameterPatch& patch,
                                           const std::function<Point(const UV&)>& map,
                                           double spacing, std::int32_t patchIndex,
                                           std::int32_t faceIndex, std::vector<Point>& points,
                                           std::uint64_t pointBudget,
                                           const std::function<void()>& cancel,
                                           const std::function<double(const UV&)>& spacingFunction);

}  // namespace vrix::meshing
