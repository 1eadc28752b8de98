/*
 * Maps input points into a frame where their longest side is 1, and back again. The origin and
 * scale come first, since the cell size check and both point conversions depend on them. Bad input
 * throws here.
 */
#include "meshing/native/normalization.h"

#include "geometry/ops/triangleset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vrix::meshing {

std::uint64_t clampPointBudget(std::uint64_t pointBudget)
{
    return pointBudget == 0 ? kMaxPointBudget : std::min(pointBudget, kMaxPointBudget);
}

Normalization normalizationOf(const std::vector<Point>& points)
{
    geometry::Bounds bounds;
    geometry::emptyBounds(bounds);
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw std::runtime_error("Non-finite surface vertex.");
        geometry::expandBounds(bounds, p);
    }
    const Point d{bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y,
                  bounds.max.z - bounds.min.z};
    const double scale = std::max({d.x, d.y, d.z});
    // The negated test also catches NaN. Coincident points give 0 and throw, while a flat set
    // passes because only the largest extent counts.
    if (!(scale > 0.0) || !std::isfinite(scale))
        throw std::runtime_error("Invalid surface bounds.");
    Normalization n;
    // With x from 2 to 10 as the longest side, the origin is 6 and the scale 8, so x spans -0.5 to
    // 0.5.
    n.origin = {bounds.min.x + 0.5 * d.x, bounds.min.y + 0.5 * d.y, bounds.min.z + 0.5 * d.z};
    n.scale = scale;
    return n;
}

double relativeCellSize(double cellSize, const Normalization& normalization,
                        std::uint64_t callerPointBudget)
{
    const double h = cellSize / normalization.scale;
    if (!(h > 0.0) || !std::isfinite(h))
        throw std::runtime_error("Invalid relative cell size.");
    if (h <= 1e-10)
        throw std::runtime_error(
            "Cell size is below the native mesher's numerical coordinate resolution.");
    // A budget of 100 rejects any h below 0.01; zero skips the test.
    if (callerPointBudget != 0 && 1.0 / double(clampPointBudget(callerPointBudget)) > h)
        throw std::runtime_error("Native sampling budget exceeded; increase the cell size.");
    return h;
}

Point normalizePoint(const Point& p, const Normalization& normalization)
{
    return geometry::scale(geometry::subtract(p, normalization.origin), 1.0 / normalization.scale);
}

void denormalizePoints(const std::vector<Point>& normalised, const Normalization& normalization,
                       std::vector<Point>& world)
{
    // `world` must not be the same vector as `normalised`, or its points are lost here.
    world.clear();
    world.reserve(normalised.size());
    for (const Point& p : normalised)
        world.push_back(normalization.toWorld(p));
}

}  // namespace vrix::meshing
