#include "meshing/native/leafgrid.h"

#include "meshing/native/cubecells.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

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
    for (std::size_t i = 0; i < f.leaves.size(); ++i) {
        const BoundarySizeField::Leaf& n = f.leaves[i];
        if (!(n.minSpacing < global))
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
        grid.cells[0] = grid.cells[1] = grid.cells[2] = 1;
        start.assign(2, 0);
        return;
    }
    // A cell of room on every side: a point that falls outside the grid lies well beyond.
    grid.lay(lo, hi, wanted, double(std::int64_t(1) << 21));
    const std::size_t total = std::size_t(grid.total());
    // Calls visit(cell) for every cell within leaf k's reach of its box.
    auto cover = [&](std::size_t k, auto&& visit) {
        const BoundarySizeField::Leaf& n = f.leaves[std::size_t(leaves[k])];
        grid.forRowsWithin(n.min, n.max, reach[k], [&](std::int64_t first, std::int64_t last) {
            for (std::int64_t i = first; i <= last; ++i)
                visit(std::size_t(i));
        });
    };
    // Counted, then filled backwards from the counts turned into running ends, the last leaf
    // first, so that each cell lists its leaves in leaf order and its entry ends as its start.
    start.assign(total + 1, 0);
    std::uint64_t listed = 0;
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        cover(k, [&](std::size_t i) {
            ++start[i];
            ++listed;
        });
        // Leaves spread far beyond their neighbours could list many times the cells: past 2^24
        // entries (64 MiB) the lookups walk the tree instead, found out before counting more.
        if (listed > (std::uint64_t(1) << 24)) {
            std::vector<std::uint32_t>().swap(start);
            return;
        }
    }
    for (std::size_t i = 1; i < total; ++i)
        start[i] += start[i - 1];
    start[total] = start[total - 1];
    entries.resize(start[total]);
    for (std::size_t k = leaves.size(); k-- > 0;)
        cover(k, [&](std::size_t i) { entries[--start[i]] = leaves[k]; });
}

}  // namespace vrix::meshing
