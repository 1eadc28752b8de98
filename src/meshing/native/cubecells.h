#pragma once

// Cubic cells over a box, as the sizing field's reach and leaf grids lay them: a cell of room on
// every side, the side grown from the wanted one by a quarter at a time until the count fits.

#include "meshing/native/boxextent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vrix::meshing {

// The distance along one axis from the interval [lo, hi] to the interval [min, max].
inline double intervalGap(double lo, double hi, double min, double max)
{
    return std::max({min - hi, lo - max, 0.0});
}

struct CubeCells {
    static constexpr std::int64_t kBeyond = -1;    // a finite point outside the cells
    static constexpr std::int64_t kUnplaced = -2;  // a point with a coordinate not finite

    double origin[3] = {0.0, 0.0, 0.0};
    double step = 1.0;
    double inverse = 1.0;  // of the step
    std::int64_t cells[3] = {0, 0, 0};

    // Cells over [lo, hi] of about `wanted`, at most `most` of them.
    void lay(const double lo[3], const double hi[3], double wanted, double most)
    {
        step = wanted;
        layCells(lo, hi, most, 1, origin, step, inverse, cells);
    }

    std::int64_t total() const { return cells[0] * cells[1] * cells[2]; }

    // The cell holding p, x fastest, or kBeyond / kUnplaced.
    std::int64_t cellOf(const Point& p) const
    {
        const double c[3] = {p.x, p.y, p.z};
        std::int64_t at[3];
        for (int a = 0; a < 3; ++a) {
            // In [0, cells) exactly when its floor is, and there truncation is the floor. The
            // product by the inverse step strays from the quotient far less than the markings'
            // slack, so the cell found still holds the point.
            const double f = (c[a] - origin[a]) * inverse;
            if (!(f >= 0.0 && f < double(cells[a])))
                return std::isfinite(c[a]) ? kBeyond : kUnplaced;
            at[a] = std::int64_t(f);
        }
        return (at[2] * cells[1] + at[1]) * cells[0] + at[0];
    }

    // Calls run(first, last) for every row of cells (z, y) that comes within r of the box
    // [min, max], first..last the row's cells meeting the box's x extent grown by what is left
    // of the reach.
    template <class Run>
    void forRowsWithin(const double min[3], const double max[3], double r, Run&& run) const
    {
        // The cell of x along axis a, clamped to the grid, found as the lookups find it.
        auto index = [&](double x, int a) { return gridCell(x, origin[a], inverse, cells[a]); };
        auto low = [&](std::int64_t i, int a) { return origin[a] + double(i) * step; };
        const double r2 = r * r;
        const std::int64_t z0 = index(min[2] - r, 2), z1 = index(max[2] + r, 2);
        const std::int64_t y0 = index(min[1] - r, 1), y1 = index(max[1] + r, 1);
        // Each row's squared gap along y, the same in every layer, worked out once when the
        // rows are few enough to keep on the stack.
        constexpr std::int64_t kKept = 128;
        double gapsY[kKept];
        const bool kept = y1 - y0 < kKept;
        for (std::int64_t y = y0; kept && y <= y1; ++y) {
            const double dy = intervalGap(low(y, 1), low(y + 1, 1), min[1], max[1]);
            gapsY[y - y0] = dy * dy;
        }
        for (std::int64_t z = z0; z <= z1; ++z) {
            const double dz = intervalGap(low(z, 2), low(z + 1, 2), min[2], max[2]);
            for (std::int64_t y = y0; y <= y1; ++y) {
                double dyy;
                if (kept) {
                    dyy = gapsY[y - y0];
                } else {
                    const double dy = intervalGap(low(y, 1), low(y + 1, 1), min[1], max[1]);
                    dyy = dy * dy;
                }
                const double dyz = dyy + dz * dz;
                if (dyz > r2)
                    continue;
                const double w = std::sqrt(r2 - dyz);
                const std::int64_t row = (z * cells[1] + y) * cells[0];
                run(row + index(min[0] - w, 0), row + index(max[0] + w, 0));
            }
        }
    }
};

}  // namespace vrix::meshing
