#pragma once

// Every point of the working surface enters through addSurfacePoint: points within 1e-10 of one
// already stored become that point. The key index files points by cells of that width, so a
// merge looks at the 27 cells around the new point only.

#include "meshing/native/records.h"

#include <compare>
#include <cstdint>
#include <map>
#include <vector>

namespace vrix::meshing {

// floor(coordinate x 1e10) of a normalised point, ordered x, then y, then z.
struct PointKey {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    auto operator<=>(const PointKey&) const = default;
};

PointKey pointKeyOf(const Point& p);

// Key to the indices of the points filed under it, in insertion order.
using PointKeyIndex = std::map<PointKey, std::vector<std::int32_t>>;

struct SurfacePointContext {
    PointKeyIndex& keys;
    std::vector<Point>& points;
    std::uint64_t pointBudget;  // as clamped by the attempt
};

// The index of the stored point within 1e-10 of p (the last found over the 27 neighbouring key
// cells, x outermost), or of p appended. Throws "Native point budget exceeded." when a new point
// would pass the budget.
std::int32_t addSurfacePoint(SurfacePointContext& context, const Point& p);

struct CompactionContext {
    std::vector<std::int32_t>& remap;  // old point index to new, -1 for a dropped point
    std::vector<Point>& points;
    std::vector<Triangle>& triangles;
    PointKeyIndex& keys;
};

// Drops the points no triangle uses and numbers the rest in order of first use; the key index is
// rebuilt without merging.
void compactSurfacePoints(CompactionContext& context);

}  // namespace vrix::meshing
