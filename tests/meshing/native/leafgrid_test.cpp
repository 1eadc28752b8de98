// Sizing lookups from the leaves a grid lists for the point's cell: bit for bit the lookups that
// walk the whole tree, near the samples, at the edge of their reach and beyond the grid.

#include "meshing/native/leafgrid.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace vrix::meshing {
namespace {

TEST(NativeLeafGrid, LookupsMatchTheTreeSearch)
{
    // Tilted triangles of varied sizes and spacings in a thin slab, enough of them for a tree
    // of many leaves, some at the global spacing (they reach nowhere).
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const test::TiltedTriangles tilted =
        test::tiltedTriangles(random, 400, 0.01, 0.05, [](int i, auto draw) {
            return i % 7 == 0 ? 0.1 : 0.002 + 0.08 * draw();
        });
    const std::vector<Point>& points = tilted.points;
    const std::vector<Triangle>& triangles = tilted.triangles;
    const std::vector<double>& spacings = tilted.spacings;
    const BoundarySizeField field(points, triangles, 0.1, 0.8, &spacings);
    ASSERT_GT(field.nodes.size(), 64u);

    for (const double step : {0.01, 0.05, 0.1, 0.3}) {
        const LeafGrid grid(field, step);
        for (int i = 0; i < 20000; ++i) {
            // Points in and around the slab, far beyond it, and on a sample's corner.
            Point p{unit(random) * 1.6 - 0.3, unit(random) * 1.6 - 0.3, unit(random) * 0.8 - 0.3};
            if (i % 10 == 0)
                p = geometry::scale(p, 4.0);
            const std::int32_t t = std::int32_t(random() % triangles.size());
            if (i % 10 == 1)
                p = points[std::size_t(triangles[std::size_t(t)].v[1])];
            const double bound = i % 3 == 0 ? field.globalSpacing : 0.005 + 0.1 * unit(random);
            EXPECT_EQ(grid.spacingBelow(p, bound), field.spacingBelow(p, bound))
                << step << " " << i;
            // The sample that gives the spacing too, which the seeds walk from.
            std::int32_t fromGrid = -1;
            std::int32_t fromTree = -1;
            EXPECT_EQ(grid.spacingFrom(t, p, &fromGrid), field.spacingFrom(t, p, &fromTree))
                << step << " " << i;
            EXPECT_EQ(fromGrid, fromTree) << step << " " << i;
        }
    }
}

TEST(NativeLeafGrid, WithoutSamplesBelowTheGlobalSpacingEveryLookupIsGlobal)
{
    const std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Triangle> triangles{{{0, 1, 2}, 0, -1}};
    const std::vector<double> spacings{0.5};
    const BoundarySizeField field(points, triangles, 0.5, 0.8, &spacings);
    const LeafGrid grid(field, 0.1);
    EXPECT_EQ(grid.spacingBelow({0.2, 0.2, 0.0}, 0.5), 0.5);
    EXPECT_EQ(grid.spacingBelow({0.2, 0.2, 0.0}, 0.25), 0.25);
    EXPECT_EQ(grid.spacingFrom(0, {0.2, 0.2, 3.0}), 0.5);
}

}  // namespace
}  // namespace vrix::meshing
