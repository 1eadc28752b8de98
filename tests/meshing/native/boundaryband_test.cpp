// The numerical band cleanup's report on the cells it was given.

#include "meshing/native/boundaryband.h"
#include "meshing/native/matching.h"
#include "meshing/native/quality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrix::meshing {
namespace {

// The volume stage skips its source-bounded cleanup on this report, so it must be false whenever
// a cell is inverted, flat or above quality 1000. The input surface lies far from the cells:
// nothing is removed and only the report is in question.
TEST(NativeBoundaryBand, ReportsWhetherEveryCellClearsTheQualityBound)
{
    std::vector<Point> points = {{0, 0, 0},    {1, 0, 0},       {0, 1, 0},
                                 {0, 0, 1},    {0.3, 0.3, 1e-4}, {0.3, 0.3, 0}};
    const std::int32_t surface = std::int32_t(points.size());
    points.insert(points.end(), {{50, 50, 50}, {51, 50, 50}, {50, 51, 50}});
    const std::vector<Triangle> triangles = {{{surface, surface + 1, surface + 2}, 0, -1}};
    const std::vector<Plane> planes = {{points[std::size_t(surface)], {0, 0, 1}}};
    const SurfaceIndex index{points, triangles};
    const Cell good{0, 1, 2, 3}, inverted{0, 2, 1, 3}, thin{0, 1, 2, 4}, flat{0, 1, 2, 5};
    ASSERT_GT(tetQuality(thin, points), 1000.0);
    ASSERT_LT(tetQuality(good, points), 1000.0);

    struct Case {
        std::string name;
        std::vector<Cell> cells;
        bool clear;
    };
    const Case cases[] = {
        {"good", {good}, true},
        {"inverted", {inverted}, false},
        {"thin", {thin}, false},
        {"flat", {flat}, false},
        {"a thin cell after a good one", {{1, 2, 3, 4}, {0, 4, 2, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Cell> cells = c.cells;
        OutputFaceMap faces;
        collectOutputBoundaryFaces(cells, faces);
        bool clear = !c.clear;
        EXPECT_EQ(removeBoundaryBandCells(cells, points, triangles, planes, index, 1e-6, surface,
                                          faces, {}, points, nullptr, &clear),
                  0u);
        EXPECT_EQ(clear, c.clear);
        EXPECT_EQ(cells, c.cells);
    }
}

}  // namespace
}  // namespace vrix::meshing
