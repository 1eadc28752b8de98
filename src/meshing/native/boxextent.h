#pragma once

// What the two grids over a surface tree's triangle boxes share: the boxes' extent and mean size,
// and the cell of a coordinate along an axis.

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

}  // namespace vrix::meshing
