#pragma once

// A fine grid of where a boundary size field may fall below its global spacing: a cell is
// marked when it comes within some sample's reach, (global - spacing) / gradation grown by a
// margin, of that sample's box. A point in an unmarked cell has the global spacing, so a lookup
// there can be answered without searching the field. Finer than the field's own reach grid and
// measured by the distance to each sample's box rather than by the box grown along the axes,
// it also passes the points just off the boundary layer that the coarse grid keeps.

#include "meshing/native/sizingfield.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

class ReachGrid {
public:
    // Cells of about `step` (at most 2^25 of them, coarser when more would be needed).
    ReachGrid(const BoundarySizeField& field, double step);

    // True when every sample's spacing at p computes at or above the global spacing.
    bool beyondReach(const Point& p) const
    {
        if (marked.empty())
            return false;
        const double c[3] = {p.x, p.y, p.z};
        std::int64_t at[3];
        for (int a = 0; a < 3; ++a) {
            // In [0, cells) exactly when its floor is, and there truncation is the floor. The
            // product by the inverse step strays from the quotient far less than the marking's
            // slack, so the cell found still holds the point.
            const double f = (c[a] - origin[a]) * inverse;
            if (!(f >= 0.0 && f < double(cells[a])))
                return std::isfinite(c[a]);
            at[a] = std::int64_t(f);
        }
        const std::int64_t i = (at[2] * cells[1] + at[1]) * cells[0] + at[0];
        return !((marked[std::size_t(i >> 6)] >> (i & 63)) & 1u);
    }

private:
    void setRun(std::int64_t first, std::int64_t last);  // marks bits first..last

    std::vector<std::uint64_t> marked;  // one bit a cell, x fastest; empty: nothing known
    double origin[3] = {0.0, 0.0, 0.0};
    double step = 1.0;
    double inverse = 1.0;  // of the step
    std::int64_t cells[3] = {0, 0, 0};
};

}  // namespace vrix::meshing
