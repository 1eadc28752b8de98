#pragma once

// A grid over the triangle boxes of a surface tree that lists, for each cell, the triangles
// whose box meets it: the segment test near the boundary then reads the few triangles of the
// cells around the segment instead of walking the tree from its root. It tests exactly the
// triangles whose box meets the segment's box, as the tree does, with the same per-triangle
// test, so it gives the tree's answer.

#include "meshing/native/surfaceindex.h"

#include <cstdint>
#include <vector>

namespace vrix::meshing {

class TriangleGrid {
public:
    // Over the boxes of `tree`, which must outlive the grid; about eight cells a triangle.
    explicit TriangleGrid(const SurfaceIndex& tree);

    // tree.segmentClear(a, b, margin).
    bool segmentClear(const Point& a, const Point& b, double margin) const;

private:
    std::int32_t index(double x, int axis) const;

    const SurfaceIndex* tree;
    // The tree positions of the triangles of cell c (x fastest) are entries[start[c]] up to
    // entries[start[c + 1]]; empty starts: always ask the tree.
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> entries;
    // The first cell of each tree position's box along each axis.
    std::vector<std::array<std::int32_t, 3>> firstCell;
    double origin[3] = {0.0, 0.0, 0.0};
    double inverse = 1.0;  // of the step
    std::int32_t cells[3] = {0, 0, 0};
};

}  // namespace vrix::meshing
