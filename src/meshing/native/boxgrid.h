#pragma once

// A grid of the cells that the triangle boxes of a surface tree meet, for the segment test:
// SurfaceIndex::segmentClear can only fail on a triangle whose box meets the segment's box, so
// a segment whose box lies in cells no triangle box meets is clear without walking the tree.
// Most segments of the volume stages lie away from the boundary.

#include "meshing/native/surfaceindex.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

class BoxGrid {
public:
    // Over the boxes of `tree`, which must outlive the grid; cells of about the triangles'
    // mean box size over two (at most 2^25 cells).
    explicit BoxGrid(const SurfaceIndex& tree);

    // tree.segmentClear(a, b, margin), answered at once when no triangle box can meet.
    bool segmentClear(const Point& a, const Point& b, double margin) const;
    // Whether tree.anyWithin(q, limit2, filter) is false for any filter, answered at once when no
    // triangle box comes near q; otherwise the tree is asked.
    template <class Filter> bool anyWithin(const Point& q, double limit2, Filter&& filter) const
    {
        return !noBoxNear(q, limit2) && tree->anyWithin(q, limit2, filter);
    }

private:
    // True when every triangle box lies farther from q along some axis than the tree's search
    // for limit2 reaches, so that the search passes every triangle over.
    bool noBoxNear(const Point& q, double limit2) const;
    bool anyMarked(const std::int64_t* first, const std::int64_t* last) const;  // of the cells
    std::int64_t index(double x, int axis) const;

    const SurfaceIndex* tree;
    std::vector<std::uint64_t> marked;  // one bit a cell, x fastest; empty: always ask the tree
    double origin[3] = {0.0, 0.0, 0.0};
    double step = 1.0;
    double inverse = 1.0;  // of the step
    std::int64_t cells[3] = {0, 0, 0};
};

}  // namespace vrix::meshing
