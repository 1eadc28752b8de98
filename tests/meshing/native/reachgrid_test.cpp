// The fine reach grid of a sizing field: every point it passes has the global spacing, and it
// passes most points a little beyond the samples' reach.

#include "meshing/native/reachgrid.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vrix::meshing {
namespace {

TEST(NativeReachGrid, PassesOnlyPointsWithTheGlobalSpacing)
{
    // Tilted triangles of varied sizes and spacings, one at the global spacing (it reaches
    // nowhere), under a field of gradation 0.8.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const test::TiltedTriangles tilted =
        test::tiltedTriangles(random, 40, 0.02, 0.1,
                              [](int i, auto draw) { return i == 0 ? 0.1 : 0.01 + 0.08 * draw(); });
    const std::vector<Point>& points = tilted.points;
    const std::vector<Triangle>& triangles = tilted.triangles;
    const std::vector<double>& spacings = tilted.spacings;
    const BoundarySizeField field(points, triangles, 0.1, 0.8, &spacings);

    for (const double step : {0.01, 0.02, 0.05}) {
        const ReachGrid grid(field, step);
        int passed = 0;
        int outside = 0;
        for (int i = 0; i < 20000; ++i) {
            const Point p{unit(random) * 1.6 - 0.3, unit(random) * 1.6 - 0.3,
                          unit(random) * 0.8 - 0.3};
            const double spacing = field.spacingAt(p);
            if (grid.beyondReach(p)) {
                ++passed;
                EXPECT_EQ(spacing, field.globalSpacing) << step << " at " << i;
            }
            // A few cells beyond the reach of every sample's box: the grid passes it.
            else {
                bool far = true;
                for (const BoundarySizeField::Sample& sample : field.samples) {
                    double d2 = 0.0;
                    const double c[3] = {p.x, p.y, p.z};
                    for (int a = 0; a < 3; ++a) {
                        const double d =
                            std::max({sample.min[a] - c[a], c[a] - sample.max[a], 0.0});
                        d2 += d * d;
                    }
                    far = far && (sample.spacing >= field.globalSpacing ||
                                  sample.spacing + 0.8 * (std::sqrt(d2) - 4.0 * step) >=
                                      field.globalSpacing);
                }
                outside += far ? 1 : 0;
            }
        }
        EXPECT_GT(passed, 1000) << step;
        EXPECT_EQ(outside, 0) << step;
    }
}

TEST(NativeReachGrid, WithoutSamplesBelowTheGlobalSpacingEverythingIsBeyond)
{
    const std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Triangle> triangles{{{0, 1, 2}, 0, -1}};
    const std::vector<double> spacings{0.5};
    const BoundarySizeField field(points, triangles, 0.5, 0.8, &spacings);
    const ReachGrid grid(field, 0.1);
    EXPECT_TRUE(grid.beyondReach({0.2, 0.2, 0.0}));
    EXPECT_EQ(field.spacingAt({0.2, 0.2, 0.0}), 0.5);
}

}  // namespace
}  // namespace vrix::meshing
