#pragma once

// Remeshing one surface patch in a 2-D parameter plane: the boundary points are triangulated,
// refined by Delaunay insertion until every inside triangle fits the local spacing and is well
// shaped, the free points smoothed and mapped to space. The boundary points and edges never
// change, and the result must use every boundary edge as often as the old patch did.

#include "meshing/native/records.h"

#include <algorithm>
#include <cmath>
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

// The spacing s lowered to 0.35 d + 0.8 L when the segment's box holds q (d: the distance from
// q to the segment).
inline double lowerBySegment(const SpacingSegment& g, const UV& q, double s)
{
    if (q.u < g.boxMin.u || q.v < g.boxMin.v || q.u > g.boxMax.u || q.v > g.boxMax.v)
        return s;
    const double t = std::clamp(
        ((q.u - g.start.u) * g.direction.u + (q.v - g.start.v) * g.direction.v) / g.length2, 0.0,
        1.0);
    const double d =
        std::hypot(q.u - (g.start.u + t * g.direction.u), q.v - (g.start.v + t * g.direction.v));
    return std::min(s, 0.35 * d + g.spacing);
}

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
