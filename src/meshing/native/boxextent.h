#pragma once

// What the grids over a surface tree's triangle boxes share: the boxes' extent and mean size, the
// cell of a coordinate along an axis and the cells a segment's box spans.

#include "meshing/native/surfaceindex.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::meshing {

// The least and greatest coordinates over the boxes and the mean of their largest sides; false
// when a box is not finite (it meets queries the tree's way only, so the grid is left empty).
inline bool boxExtent(const std::vector<Box>& boxes, double lo[3], double hi[3], double& meanSize)
{
    double sizes = 0.0;
    for (int a = 0; a < 3; ++a) {
        lo[a] = 1e300;
        hi[a] = -1e300;
    }
    for (const Box& b : boxes) {
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(b[std::size_t(a)]) || !std::isfinite(b[std::size_t(a + 3)]))
                return false;
            lo[a] = std::min(lo[a], b[std::size_t(a)]);
            hi[a] = std::max(hi[a], b[std::size_t(a + 3)]);
        }
        sizes += std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    }
    meanSize = sizes / double(boxes.size());
    return true;
}

// Cubic cells over [lo, hi] with `room` cells to spare beyond each side, their side grown from
// `step` (the largest extent when it is not positive) by a quarter at a time until there are at
// most `most` of them; sets the origin, the side, its inverse and the cell counts. Counted in
// doubles, so a side far below the extent only grows.
template <class Int>
inline void layCells(const double lo[3], const double hi[3], double most, int room,
                     double origin[3], double& step, double& inverse, Int cells[3])
{
    if (!(step > 0.0))
        step = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-300});
    auto count = [&](int a) { return std::floor((hi[a] - lo[a]) / step) + double(1 + 2 * room); };
    while (count(0) * count(1) * count(2) > most)
        step *= 1.25;
    for (int a = 0; a < 3; ++a) {
        origin[a] = lo[a] - double(room) * step;
        cells[a] = Int(count(a));
    }
    inverse = 1.0 / step;
}

// The cell of x along an axis of `cells` cells from `origin`, clamped to the grid: a monotone
// function of x, so two intervals that share a point share a cell.
template <class Int>
inline Int gridCell(double x, double origin, double inverse, Int cells)
{
    const double f = (x - origin) * inverse;
    if (!(f > 0.0))
        return 0;
    return f < double(cells) ? Int(f) : cells - 1;
}

// The box of the segment a-b grown by the margin, as the tree's segment test grows it, in lo and
// hi, and the cells it spans along each axis in first and last. False when a coordinate is not
// finite or the box spans more than 64 cells: the tree settles such a segment faster.
template <class Int>
inline bool segmentCells(const Point& a, const Point& b, double margin, const double origin[3],
                         double inverse, const Int cells[3], double lo[3], double hi[3],
                         Int first[3], Int last[3])
{
    lo[0] = std::min(a.x, b.x) - margin;
    lo[1] = std::min(a.y, b.y) - margin;
    lo[2] = std::min(a.z, b.z) - margin;
    hi[0] = std::max(a.x, b.x) + margin;
    hi[1] = std::max(a.y, b.y) + margin;
    hi[2] = std::max(a.z, b.z) + margin;
    std::int64_t span = 1;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]))
            return false;
        first[k] = gridCell(lo[k], origin[k], inverse, cells[k]);
        last[k] = gridCell(hi[k], origin[k], inverse, cells[k]);
        span *= last[k] - first[k] + 1;
    }
    return span <= 64;
}

}  // namespace vrix::meshing
