#include "meshing/native/reachgrid.h"

#include "meshing/native/cubecells.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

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
        grid.cells[0] = grid.cells[1] = grid.cells[2] = 1;
        marked.assign(1, 0);
        return;
    }
    // A cell of room on every side: a point that falls outside the grid lies well beyond.
    grid.lay(lo, hi, wanted, double(std::int64_t(1) << 25));
    marked.assign(std::size_t((grid.total() + 63) / 64), 0);
    for (const BoundarySizeField::Sample& s : field.samples) {
        if (!(s.spacing < global))
            continue;
        // Along each row, the cells within reach are one run of bits.
        grid.forRowsWithin(s.min, s.max, field.reachOf(s) + slack,
                           [&](std::int64_t first, std::int64_t last) { setRun(first, last); });
    }
}

}  // namespace vrix::meshing
