// The two grids that answer the surface tree's segment test faster give its answer for every
// segment: short and long ones, ones that start on or a hair off the walls of a hollow cube, and
// ones far outside the grid. The bit grid only clears segments away from every box; the triangle
// grid settles short segments near the walls itself.

#include "fixtures.h"
#include "meshing/native/boxgrid.h"
#include "meshing/native/trianglegrid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vrix::meshing {
namespace {

// Every `longEvery`-th segment is `longLength` long, the rest `shortLength`.
template <class Grid>
void expectTheTreesAnswers(unsigned seed, int longEvery, double longLength, double shortLength)
{
    const Surface hollow = test::hollowCubeSurface(6, 2);
    const SurfaceIndex index(hollow.points, hollow.triangles);
    const Grid grid(index);
    const double margin = 1e-9;

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int clear = 0;
    for (int i = 0; i < 20000; ++i) {
        Point a{coordinate(random), coordinate(random), coordinate(random)};
        // A quarter of the segments start on or a hair off a wall of either shell.
        if (i % 4 == 0) {
            const double walls[4] = {0.0, 1.0, 0.4, 0.6};
            const double offsets[4] = {0.0, 0.5 * margin, 2.0 * margin, 1e-6};
            double* c[3] = {&a.x, &a.y, &a.z};
            *c[i % 3] = walls[(i / 4) % 4] + offsets[(i / 16) % 4] * (i % 8 < 4 ? 1.0 : -1.0);
        }
        const double length = i % longEvery == 0 ? longLength : shortLength;
        const Point b{a.x + length * (unit(random) - 0.5), a.y + length * (unit(random) - 0.5),
                      a.z + length * (unit(random) - 0.5)};
        const bool expected = index.segmentClear(a, b, margin);
        EXPECT_EQ(grid.segmentClear(a, b, margin), expected) << i;
        clear += expected ? 1 : 0;
    }
    EXPECT_GT(clear, 5000);
    EXPECT_LT(clear, 19000);
}

TEST(NativeBoxGrid, SegmentTestAgreesWithTheTree)
{
    expectTheTreesAnswers<BoxGrid>(11, 5, 1.0, 0.05);
}

// Points in and around the hollow cube, half of them over a wall at or a little inside the reach
// from it, with reaches from none to a few cells: the bit grid answers as the tree's search does.
TEST(NativeBoxGrid, NearTestAgreesWithTheTree)
{
    const Surface hollow = test::hollowCubeSurface(6, 2);
    const SurfaceIndex index(hollow.points, hollow.triangles);
    const BoxGrid grid(index);
    const auto any = [](std::int32_t) { return true; };
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int near = 0;
    for (int i = 0; i < 40000; ++i) {
        const double reach = i % 7 == 0 ? 0.0 : (i % 7 == 1 ? 1e-9 : 0.01 + 0.1 * unit(random));
        Point q{coordinate(random), coordinate(random), coordinate(random)};
        if (i % 2 == 0) {
            const double walls[4] = {0.0, 1.0, 0.4, 0.6};
            q = {0.05 + 0.9 * unit(random), 0.05 + 0.9 * unit(random), 0.05 + 0.9 * unit(random)};
            double* c[3] = {&q.x, &q.y, &q.z};
            const double side = (i / 2) % 2 == 0 ? 1.0 : -1.0;
            *c[(i / 4) % 3] = walls[(i / 12) % 4] +
                              side * reach * (i % 3 == 0 ? 1.0 : 0.85 + 0.15 * unit(random));
        }
        const double limit2 = reach * reach;
        const bool expected = index.anyWithin(q, limit2, any);
        EXPECT_EQ(grid.anyWithin(q, limit2, any), expected) << i;
        near += expected ? 1 : 0;
    }
    EXPECT_GT(near, 5000);
    EXPECT_LT(near, 35000);
}

// Mostly segments about a triangle long, as between neighbouring cells; some cross the whole
// grid and go to the tree.
TEST(NativeTriangleGrid, SegmentTestAgreesWithTheTree)
{
    expectTheTreesAnswers<TriangleGrid>(17, 7, 2.0, 0.1);
}

TEST(NativeTriangleGrid, EmptyTreeIsAlwaysClear)
{
    const std::vector<Point> points;
    const std::vector<Triangle> triangles;
    const SurfaceIndex index(points, triangles);
    const TriangleGrid grid(index);
    EXPECT_TRUE(grid.segmentClear({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 1e-9));
}

}  // namespace
}  // namespace vrix::meshing
