#include "meshing/native/leafgrid.h"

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

LeafGrid::LeafGrid(const BoundarySizeField& field_, double wanted)
    : field(&field_)
{
    const BoundarySizeField& f = field_;
    const double global = f.globalSpacing;
    const double gradation = f.gradation;
    if (f.nodes.empty() || !(gradation > 0.0) || !std::isfinite(gradation) || !(global > 0.0) ||
        !std::isfinite(global) || !(wanted > 0.0) || !std::isfinite(wanted))
        return;
    // A sample lowers the spacing below the global one only within the field's reach of its
    // box, and a leaf's box holds its samples' boxes: the leaf reaches as far as a sample of its
    // smallest spacing would, with room for the rounding of the cell a point falls in.
    const double slack = 1e-9 * (1.0 + f.sampleExtent()) + 1e-6 * wanted;
    std::vector<std::int32_t> leaves;
    std::vector<double> reach;
    double lo[3] = {1e300, 1e300, 1e300};
    double hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        const BoundarySizeField::Node& n = f.nodes[i];
        if (n.children[0] >= 0 || !(n.minSpacing < global))
            continue;
        const double r = (global - n.minSpacing) / gradation +
                         1e-9 * (1.0 + f.sampleExtent() + global) + slack;
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(n.min[a] - r) || !std::isfinite(n.max[a] + r))
                return;  // left empty: the lookups walk the tree
            lo[a] = std::min(lo[a], n.min[a] - r);
            hi[a] = std::max(hi[a], n.max[a] + r);
        }
        leaves.push_back(std::int32_t(i));
        reach.push_back(r);
    }
    if (leaves.empty()) {
        // No leaf lowers the spacing anywhere: one empty cell says so.
        cells[0] = cells[1] = cells[2] = 1;
        start.assign(2, 0);
        return;
    }
    // A cell of room on every side: a point that falls outside the grid lies well beyond.
    step = wanted;
    auto count = [&](int a) { return std::int64_t(std::floor((hi[a] - lo[a]) / step)) + 3; };
    while (double(count(0)) * double(count(1)) * double(count(2)) > double(std::int64_t(1) << 21))
        step *= 1.25;
    for (int a = 0; a < 3; ++a) {
        origin[a] = lo[a] - step;
        cells[a] = count(a);
    }
    inverse = 1.0 / step;
    const std::size_t total = std::size_t(cells[0] * cells[1] * cells[2]);
    // The cell of x along axis a, clamped to the grid, found as the lookups find it.
    auto index = [&](double x, int a) { return gridCell(x, origin[a], inverse, cells[a]); };
    auto low = [&](std::int64_t i, int a) { return origin[a] + double(i) * step; };
    // Calls visit(cell) for every cell within leaf k's reach of its box: along each row, one
    // run of cells meeting the box's x extent grown by what is left of the reach.
    auto cover = [&](std::size_t k, auto&& visit) {
        const BoundarySizeField::Node& n = f.nodes[std::size_t(leaves[k])];
        const double r = reach[k];
        const double r2 = r * r;
        const std::int64_t z0 = index(n.min[2] - r, 2), z1 = index(n.max[2] + r, 2);
        const std::int64_t y0 = index(n.min[1] - r, 1), y1 = index(n.max[1] + r, 1);
        for (std::int64_t z = z0; z <= z1; ++z) {
            const double dz = gap(low(z, 2), low(z + 1, 2), n.min[2], n.max[2]);
            for (std::int64_t y = y0; y <= y1; ++y) {
                const double dy = gap(low(y, 1), low(y + 1, 1), n.min[1], n.max[1]);
                const double dyz = dy * dy + dz * dz;
                if (dyz > r2)
                    continue;
                const double w = std::sqrt(r2 - dyz);
                const std::int64_t row = (z * cells[1] + y) * cells[0];
                const std::int64_t x1 = index(n.max[0] + w, 0);
                for (std::int64_t x = index(n.min[0] - w, 0); x <= x1; ++x)
                    visit(std::size_t(row + x));
            }
        }
    };
    // Counted, then filled in leaf order through the counts turned into running ends.
    start.assign(total + 1, 0);
    std::uint64_t listed = 0;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        cover(k, [&](std::size_t i) {
            ++start[i + 1];
            ++listed;
        });
    }
    // Leaves spread far beyond their neighbours could list many times the cells: past 2^24
    // entries (64 MiB) the lookups walk the tree instead.
    if (listed > (std::uint64_t(1) << 24)) {
        std::vector<std::uint32_t>().swap(start);
        return;
    }
    for (std::size_t i = 0; i < total; ++i)
        start[i + 1] += start[i];
    entries.resize(start[total]);
    for (std::size_t k = 0; k < leaves.size(); ++k)
        cover(k, [&](std::size_t i) { entries[start[i]++] = leaves[k]; });
    // start[i] now ends cell i: shifted up by one, it begins it again.
    for (std::size_t i = total; i > 0; --i)
        start[i] = start[i - 1];
    start[0] = 0;
}

}  // namespace vrix::meshing
