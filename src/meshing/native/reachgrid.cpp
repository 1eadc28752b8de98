#include "meshing/native/reachgrid.h"

#include "meshing/native/boxextent.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

namespace {

// The distance along one axis from the interval [lo, hi] to the interval [min, max].
double gap(double lo, double hi, double min, double max)
{
    return std::max({min - hi, lo - max, 0.0});
}

}  // namespace

ReachGrid::ReachGrid(const BoundarySizeField& field, double wanted)
{
    const double global = field.globalSpacing;
    const double gradation = field.gradation;
    if (field.samples.empty() || !(gradation > 0.0) || !std::isfinite(gradation) ||
        !(global > 0.0) || !std::isfinite(global) || !(wanted > 0.0) || !std::isfinite(wanted))
        return;
    // Room beyond the field's own margin for the rounding of the cell a point falls in.
    const double slack = 1e-9 * (1.0 + field.sampleExtent()) + 1e-6 * wanted;
    double lo[3], hi[3];
    if (!field.reachBox(lo, hi)) {
        // No sample lowers the spacing anywhere: one empty cell says so.
        cells[0] = cells[1] = cells[2] = 1;
        marked.assign(1, 0);
        return;
    }
    // A cell of room on every side: a point that falls outside the grid lies well beyond.
    step = wanted;
    auto count = [&](int a) { return std::int64_t(std::floor((hi[a] - lo[a]) / step)) + 3; };
    while (double(count(0)) * double(count(1)) * double(count(2)) > double(std::int64_t(1) << 25))
        step *= 1.25;
    for (int a = 0; a < 3; ++a) {
        origin[a] = lo[a] - step;
        cells[a] = count(a);
    }
    inverse = 1.0 / step;
    marked.assign(std::size_t((cells[0] * cells[1] * cells[2] + 63) / 64), 0);
    // The cell of x along axis a, clamped to the grid, found as the queries find it.
    auto index = [&](double x, int a) { return gridCell(x, origin[a], inverse, cells[a]); };
    auto low = [&](std::int64_t i, int a) { return origin[a] + double(i) * step; };
    for (const BoundarySizeField::Sample& s : field.samples) {
        if (!(s.spacing < global))
            continue;
        const double r = field.reachOf(s) + slack;
        const double r2 = r * r;
        std::int64_t first[3], last[3];
        for (int a = 0; a < 3; ++a) {
            first[a] = index(s.min[a] - r, a);
            last[a] = index(s.max[a] + r, a);
        }
        for (std::int64_t z = first[2]; z <= last[2]; ++z) {
            const double dz = gap(low(z, 2), low(z + 1, 2), s.min[2], s.max[2]);
            for (std::int64_t y = first[1]; y <= last[1]; ++y) {
                const double dy = gap(low(y, 1), low(y + 1, 1), s.min[1], s.max[1]);
                const double dyz = dy * dy + dz * dz;
                if (dyz > r2)
                    continue;
                // Along the row, the cells within reach are those meeting the sample's x
                // extent grown by what is left of the reach: one run of bits.
                const double w = std::sqrt(r2 - dyz);
                const std::int64_t row = (z * cells[1] + y) * cells[0];
                setRun(row + index(s.min[0] - w, 0), row + index(s.max[0] + w, 0));
            }
        }
    }
}

void ReachGrid::setRun(std::int64_t first, std::int64_t last)
{
    for (std::int64_t word = first >> 6; word <= last >> 6; ++word) {
        std::uint64_t bits = ~std::uint64_t(0);
        if (word == first >> 6)
            bits &= ~std::uint64_t(0) << (first & 63);
        if (word == last >> 6)
            bits &= ~std::uint64_t(0) >> (63 - (last & 63));
        marked[std::size_t(word)] |= bits;
    }
}

}  // namespace vrix::meshing
