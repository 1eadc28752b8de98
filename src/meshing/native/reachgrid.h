#pragma once

// A fine grid of where a boundary size field may fall below its global spacing: a cell is
// marked when it comes within some sample's reach, (global - spacing) / gradation grown by a
// margin, of that sample's box. A point in an unmarked cell has the global spacing, so a lookup
// there can be answered without searching the field. Finer than the field's own reach grid and
// measured by the distance to each sample's box rather than by the box grown along the axes,
// it also passes the points just off the boundary layer that the coarse grid keeps.

#include "meshing/native/cubecells.h"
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
        const std::int64_t i = grid.cellOf(p);
        if (i < 0)
            return i == CubeCells::kBeyond;
        return !((marked[std::size_t(i >> 6)] >> (i & 63)) & 1u);
    }

private:
    // Marks bits first..last. Inlined into the build's walk over the rows, most of whose runs,
    // a few cells long, fall in one word.
    void setRun(std::int64_t first, std::int64_t last)
    {
        if (first > last)
            return;
        const std::int64_t lastWord = last >> 6;
        const std::uint64_t head = ~std::uint64_t(0) << (first & 63);
        const std::uint64_t tail = ~std::uint64_t(0) >> (63 - (last & 63));
        std::int64_t word = first >> 6;
        if (word == lastWord) {
            marked[std::size_t(word)] |= head & tail;
            return;
        }
        marked[std::size_t(word)] |= head;
        while (++word < lastWord)
            marked[std::size_t(word)] = ~std::uint64_t(0);
        marked[std::size_t(lastWord)] |= tail;
    }

    std::vector<std::uint64_t> marked;  // one bit a cell, x fastest; empty: nothing known
    CubeCells grid;
};

}  // namespace vrix::meshing
