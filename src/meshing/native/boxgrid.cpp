#include "meshing/native/boxgrid.h"

#include "meshing/native/boxextent.h"

#include <algorithm>
#include <cmath>

namespace vrix::meshing {

inline std::int64_t BoxGrid::index(double x, int a) const
{
    return gridCell(x, origin[a], inverse, cells[a]);
}

BoxGrid::BoxGrid(const SurfaceIndex& tree_)
    : tree(&tree_)
{
    const std::vector<Box>& boxes = tree->orderBoxes;
    if (boxes.empty())
        return;
    double lo[3], hi[3], meanSize = 0.0;
    if (!boxExtent(boxes, lo, hi, meanSize))
        return;
    step = meanSize / 2.0;
    layCells(lo, hi, double(std::int64_t(1) << 25), 0, origin, step, inverse, cells);
    marked.assign(std::size_t((cells[0] * cells[1] * cells[2] + 63) / 64), 0);
    for (const Box& b : boxes) {
        std::int64_t first[3], last[3];
        for (int a = 0; a < 3; ++a) {
            first[a] = index(b[std::size_t(a)], a);
            last[a] = index(b[std::size_t(a + 3)], a);
        }
        for (std::int64_t z = first[2]; z <= last[2]; ++z) {
            for (std::int64_t y = first[1]; y <= last[1]; ++y) {
                const std::int64_t row = (z * cells[1] + y) * cells[0];
                for (std::int64_t x = first[0]; x <= last[0]; ++x)
                    marked[std::size_t((row + x) >> 6)] |= std::uint64_t(1) << ((row + x) & 63);
            }
        }
    }
}

bool BoxGrid::segmentClear(const Point& a, const Point& b, double margin) const
{
    double lo[3], hi[3];
    std::int64_t first[3], last[3];
    if (!marked.empty() && segmentCells(a, b, margin, origin, inverse, cells, lo, hi, first, last) &&
        !anyMarked(first, last))
        return true;
    return tree->segmentClear(a, b, margin);
}

bool BoxGrid::noBoxNear(const Point& q, double limit2) const
{
    if (marked.empty() || !(limit2 >= 0.0))
        return false;
    // The search rules a triangle out beyond sqrt(limit2) plus its margin from its box. The
    // reach is grown far above the rounding of q +- reach, of a box's distance along an axis
    // and of the search's own squared reach, so that a box it leaves out on some axis is one
    // the search rules out.
    const double scale = 1.0 + std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
    const double reach =
        (std::sqrt(limit2) + tree->searchMargin(q)) * (1.0 + 1e-12) + 1e-15 * scale;
    double lo[3], hi[3];
    std::int64_t first[3], last[3];
    return segmentCells(q, q, reach, origin, inverse, cells, lo, hi, first, last) &&
           !anyMarked(first, last);
}

bool BoxGrid::anyMarked(const std::int64_t* first, const std::int64_t* last) const
{
    for (std::int64_t z = first[2]; z <= last[2]; ++z) {
        for (std::int64_t y = first[1]; y <= last[1]; ++y) {
            const std::int64_t row = (z * cells[1] + y) * cells[0];
            for (std::int64_t x = first[0]; x <= last[0]; ++x) {
                if ((marked[std::size_t((row + x) >> 6)] >> ((row + x) & 63)) & 1u)
                    return true;
            }
        }
    }
    return false;
}

}  // namespace vrix::meshing
