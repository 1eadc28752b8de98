// The spacing grid of interior refinement against a brute-force scan of every entered point.

#include "meshing/native/spacinggrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// Points with spacings spread over several levels, some on cell boundaries; queries at random
// positions, right next to entered points and at the edge of their exclusion radius, with
// spacings above, on and below theirs.
TEST(NativeSpacingGrid, ClearExactlyWhenNoPointIsTooClose)
{
    struct Case {
        const char* name;
        double h;
        double smallest;  // spacings drawn in [smallest, h]
        double spread;    // positions in [-spread, spread]^3
        int count;
        double offset = 0.0;  // added to every coordinate
    };
    const Case cases[] = {{"one level", 0.1, 0.06, 1.0, 400},
                          {"many levels", 0.1, 0.001, 0.5, 800},
                          {"dense", 0.05, 0.01, 0.1, 600},
                          // Far from the origin the rounding slack widens each test to many
                          // cells a level, more than are gathered at once.
                          {"far out", 0.1, 0.01, 0.05, 300, 2e12}};
    std::mt19937_64 random(5);
    for (const Case& test : cases) {
        std::uniform_real_distribution<double> unit(test.offset - test.spread,
                                                    test.offset + test.spread);
        std::uniform_real_distribution<double> logSpacing(std::log(test.smallest),
                                                          std::log(test.h));
        std::vector<Point> points;
        std::vector<double> spacings;
        PointSpacingGrid grid(0, test.h);
        for (int i = 0; i < test.count; ++i) {
            Point p{unit(random), unit(random), unit(random)};
            const double s = std::exp(logSpacing(random));
            if (i % 10 == 0)
                p.x = 0.9 * test.h * std::floor(p.x / (0.9 * test.h));  // on a cell face
            points.push_back(p);
            spacings.push_back(s);
            grid.record(std::int32_t(i), points, s);
        }
        auto expected = [&](const Point& q, double s) {
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double r = 0.45 * std::min(spacings[i], s);
                const Point d = geometry::subtract(q, points[i]);
                if (r * r > d.x * d.x + d.y * d.y + d.z * d.z)
                    return false;
            }
            return true;
        };
        int q = 0;
        // The point firstTooClose reports is too close at s, and at every smaller spacing
        // whose circle still reaches past it.
        auto check = [&](const Point& p, double s) {
            EXPECT_EQ(grid.isClear(p, s), expected(p, s)) << test.name << " " << q;
            const double d2 = grid.firstTooClose(p, s);
            EXPECT_EQ(d2 < 0.0, expected(p, s)) << test.name << " " << q;
            if (d2 >= 0.0) {
                EXPECT_TRUE(PointSpacingGrid::blocks(s, d2)) << test.name << " " << q;
                for (const double f : {0.99, 0.9, 0.7, 0.5}) {
                    if (PointSpacingGrid::blocks(s * f, d2)) {
                        EXPECT_FALSE(expected(p, s * f)) << test.name << " " << q << " " << f;
                    }
                }
            }
            ++q;
        };
        for (int i = 0; i < 2000; ++i)
            check({unit(random), unit(random), unit(random)}, std::exp(logSpacing(random)));
        for (std::size_t i = 0; i < points.size(); i += 3) {
            const Point& p = points[i];
            for (const double s : {spacings[i] * 2.0, spacings[i], spacings[i] * 0.3}) {
                const double r = 0.45 * std::min(spacings[i], s);
                for (const double f : {0.5, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.5})
                    check({p.x + r * f, p.y, p.z}, s);
                check({p.x - r * 0.57, p.y + r * 0.57, p.z - r * 0.57}, s);
            }
        }
        EXPECT_EQ(grid.spacingOf(3), spacings[3]) << test.name;
        EXPECT_THROW(grid.record(3, points, 0.1), std::logic_error) << test.name;
    }
}

}  // namespace
}  // namespace vrix::meshing
