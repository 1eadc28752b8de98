#pragma once

// A grid of the sizing field's tree leaves by where their samples reach: a leaf is listed in every
// cell that comes within (global - its smallest spacing) / gradation, grown by a margin, of its
// box. A lookup searches the few leaves listed for its cell instead of walking down the tree from
// the root, which near the boundary opens some twenty nodes to reach two leaves.

#include "meshing/native/cubecells.h"
#include "meshing/native/sizingfield.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vrix::meshing {

class LeafGrid {
public:
    // Cells of about `step` (at most 2^21 of them, coarser when more would be needed).
    LeafGrid(const BoundarySizeField& field, double step);

    // field.spacingBelow(p, bound) and field.spacingFrom(t, p, sample), bit for bit.
    double spacingBelow(const Point& p, double bound) const
    {
        const std::int32_t* first = nullptr;
        std::size_t count = 0;
        return listed(p, first, count) ? field->spacingBelowAmong(p, bound, first, count)
                                       : field->spacingBelow(p, bound);
    }
    double spacingFrom(std::int32_t t, const Point& p, std::int32_t* sample = nullptr) const
    {
        const std::int32_t* first = nullptr;
        std::size_t count = 0;
        return listed(p, first, count) ? field->spacingFromAmong(t, p, first, count, sample)
                                       : field->spacingFrom(t, p, sample);
    }

private:
    // The leaves of p's cell (none beyond the grid); false when the grid cannot place p.
    bool listed(const Point& p, const std::int32_t*& first, std::size_t& count) const
    {
        if (start.empty())
            return false;
        const std::int64_t cell = grid.cellOf(p);
        if (cell < 0) {
            count = 0;
            return cell == CubeCells::kBeyond;
        }
        const std::size_t i = std::size_t(cell);
        first = entries.data() + start[i];
        count = start[i + 1] - start[i];
        return true;
    }

    const BoundarySizeField* field;
    std::vector<std::uint32_t> start;  // cell i lists entries[start[i], start[i + 1])
    std::vector<std::int32_t> entries;  // indices into the field's leaves
    CubeCells grid;
};

}  // namespace vrix::meshing
