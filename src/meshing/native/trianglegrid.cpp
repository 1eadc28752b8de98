/*
 * Sorts the triangle boxes of a surface tree into grid cells and answers segment clearance queries
 * from the cells near the segment. The constructor turns each box into a range of cells, counts
 * the entries per cell, and packs them into one array indexed by start offsets. A query walks the
 * segment's cell range, drops triangles by box, and runs the exact test on the rest. An empty
 * start array marks a grid that was not built, and queries then go to the tree.
 */
#include "meshing/native/trianglegrid.h"

#include "meshing/native/boxextent.h"
#include "meshing/native/segmenttest.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

// Box corners are mapped with the same origin, inverse step and cell counts that segmentCells
// receives, so triangle and segment ranges can be compared.
inline std::int32_t TriangleGrid::index(double x, int a) const
{
    return gridCell(x, origin[a], inverse, cells[a]);
}

TriangleGrid::TriangleGrid(const SurfaceIndex& tree_)
    : tree(&tree_)
{
    const std::vector<Box>& boxes = tree->orderBoxes;
    // The upper limit also keeps each cell's count, at most one per box, within 32 bits.
    if (boxes.empty() || boxes.size() >= (std::size_t(1) << 28))
        return;
    double lo[3], hi[3], meanSize = 0.0;
    if (!boxExtent(boxes, lo, hi, meanSize))
        return;
    double step = meanSize;
    layCells(lo, hi, std::max(4096.0, 8.0 * double(boxes.size())), 0, origin, step, inverse,
             cells);
    const std::size_t total = std::size_t(cells[0]) * std::size_t(cells[1]) * std::size_t(cells[2]);
    firstCell.resize(boxes.size());
    std::vector<std::array<std::int32_t, 3>> lastCell(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (int a = 0; a < 3; ++a) {
            firstCell[i][std::size_t(a)] = index(boxes[i][std::size_t(a)], a);
            lastCell[i][std::size_t(a)] = index(boxes[i][std::size_t(a + 3)], a);
        }
    }
    // Counted first, then filled: start[c + 1] counts cell c's entries, then serves as its
    // fill cursor, which leaves it at the start of cell c + 1.
    std::vector<std::uint32_t> fill(total + 1, 0);
    auto forCells = [&](std::size_t i, auto&& f) {
        const auto& first = firstCell[i];
        const auto& last = lastCell[i];
        for (std::int32_t z = first[2]; z <= last[2]; ++z) {
            for (std::int32_t y = first[1]; y <= last[1]; ++y) {
                const std::size_t row = (std::size_t(z) * std::size_t(cells[1]) + std::size_t(y)) *
                                        std::size_t(cells[0]);
                for (std::int32_t x = first[0]; x <= last[0]; ++x)
                    f(row + std::size_t(x));
            }
        }
    };
    std::size_t entryCount = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        forCells(i, [&](std::size_t c) {
            ++fill[c + 1];
            ++entryCount;
        });
    // Checked before the running sums are formed, so every offset fits 32 bits; start is still
    // empty here, which leaves queries to the tree.
    if (entryCount >= (std::size_t(1) << 31)) {
        firstCell = {};
        return;
    }
    // Counts 2, 0, 3 are held as 0, 2, 0, 3 and become offsets 0, 2, 2, 5, so the third cell owns
    // entries 2 to 4.
    for (std::size_t c = 0; c < total; ++c)
        fill[c + 1] += fill[c];
    // Copied before the fill below advances the cursors in the other array.
    start = fill;
    entries.resize(entryCount);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        forCells(i, [&](std::size_t c) { entries[fill[c]++] = std::uint32_t(i); });
}

bool TriangleGrid::segmentClear(const Point& a, const Point& b, double margin) const
{
    if (start.empty())
        return tree->segmentClear(a, b, margin);
    double lo[3], hi[3];
    std::int32_t first[3], last[3];
    if (!segmentCells(a, b, margin, origin, inverse, cells, lo, hi, first, last))
        return tree->segmentClear(a, b, margin);
    const std::vector<Box>& boxes = tree->orderBoxes;
    const std::vector<Point>& points = *tree->points;
    const std::vector<Triangle>& triangles = *tree->triangles;
    for (std::int32_t z = first[2]; z <= last[2]; ++z) {
        for (std::int32_t y = first[1]; y <= last[1]; ++y) {
            const std::size_t row = (std::size_t(z) * std::size_t(cells[1]) + std::size_t(y)) *
                                    std::size_t(cells[0]);
            for (std::int32_t x = first[0]; x <= last[0]; ++x) {
                const std::size_t c = row + std::size_t(x);
                for (std::uint32_t e = start[c]; e < start[c + 1]; ++e) {
                    const std::uint32_t i = entries[e];
                    const Box& box = boxes[i];
                    // Strict comparisons keep boxes that merely touch the segment's box.
                    if (box[0] > hi[0] || box[1] > hi[1] || box[2] > hi[2] || box[3] < lo[0] ||
                        box[4] < lo[1] || box[5] < lo[2])
                        continue;
                    // A triangle listed in several cells of the range is tested in the first.
                    const auto& own = firstCell[i];
                    // With a triangle starting at x cell 2 and a range starting at 4, only cell 4
                    // tests it; the rule holds per axis, so no visited list is needed and the
                    // query changes no state.
                    if (std::max(own[0], first[0]) != x || std::max(own[1], first[1]) != y ||
                        std::max(own[2], first[2]) != z)
                        continue;
                    // Entries hold tree positions, which order turns into triangle indices.
                    const auto& v = triangles[std::size_t(tree->order[i])].v;
                    const Point* const corner[3] = {&points[std::size_t(v[0])],
                                                    &points[std::size_t(v[1])],
                                                    &points[std::size_t(v[2])]};
                    if (!segmentMissesTriangle(a, b, corner, margin))
                        return false;
                }
            }
        }
    }
    return true;
}

}  // namespace vrix::meshing
