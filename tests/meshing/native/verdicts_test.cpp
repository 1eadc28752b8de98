// The quick cell verdicts the collapses take (dihedral sines above a floor, aspect ratio clearly
// below a limit) against the measured verdicts they stand in for, on shaped cells and at floors
// a rounding away from each cell's own smallest sine.

#include "meshing/native/dihedral.h"
#include "meshing/native/quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace vrix::meshing {
namespace {

// The smallest of 6V |e| / (|n1| |n2|) over the edges, reckoned as dihedralSinesMeasured does.
double measuredSmallestSine(const std::vector<Point>& p)
{
    auto edge = [&](int i, int j) {
        return geometry::subtract(p[std::size_t(j)], p[std::size_t(i)]);
    };
    auto length = [](const Point& v) {
        return std::sqrt(geometry::dot(v, v));
    };
    const double sixVolume =
        std::fabs(geometry::dot(edge(0, 1), geometry::cross(edge(0, 2), edge(0, 3))));
    const double n[4] = {length(geometry::cross(edge(1, 2), edge(1, 3))),
                         length(geometry::cross(edge(0, 2), edge(0, 3))),
                         length(geometry::cross(edge(0, 1), edge(0, 3))),
                         length(geometry::cross(edge(0, 1), edge(0, 2)))};
    double smallest = 1e300;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            // The edge i-j lies on the faces opposite the other two vertices.
            int a = 0;
            while (a == i || a == j)
                ++a;
            const int b = 6 - i - j - a;
            smallest = std::min(smallest, sixVolume * length(edge(i, j)) / (n[a] * n[b]));
        }
    return smallest;
}

// Both verdicts on one cell at floors far from and right at its own sine, and the aspect-ratio
// verdict at limits around its own ratio.
void expectSameVerdicts(const std::vector<Point>& p, const std::string& name)
{
    const double sine = measuredSmallestSine(p);
    std::vector<double> floors = {1e-6, 0.001, 0.0524, 0.2, 0.6, 0.9, 1.0};
    for (const double f : {1e-12, 1e-10, 1e-9, 1e-8, 1e-6})
        floors.insert(floors.end(), {sine * (1 - f), sine * (1 + f)});
    floors.insert(floors.end(), {sine, std::nextafter(sine, 0.0), std::nextafter(sine, 2.0)});
    for (const double floor : floors) {
        if (!(floor >= 1e-9 && floor <= 1.0))
            continue;
        const bool measured = dihedralSinesMeasured(p[0], p[1], p[2], p[3], floor);
        EXPECT_EQ(dihedralSinesAbove(p[0], p[1], p[2], p[3], floor), measured)
            << name << " floor " << floor << " sine " << sine;
        EXPECT_EQ(dihedralSinesAbove({0, 1, 2, 3}, p, floor), measured) << name;
        if (dihedralSinesClearlyAbove(p[0], p[1], p[2], p[3], floor)) {
            EXPECT_TRUE(measured) << name << " floor " << floor;
        }
    }
    const Cell cell{0, 1, 2, 3};
    for (const double limit : {1.0, 800.0, 1e5})
        for (const double floor : {0.0, 0.0524, 0.5, sine, sine * (1 + 1e-12)})
            EXPECT_EQ(
                shapeAndSinesClear(p[0], p[1], p[2], p[3], limit, floor),
                tetShapeClearlyBelow(cell, p, limit) &&
                    (floor == 0.0 || dihedralSinesClearlyAbove(p[0], p[1], p[2], p[3], floor)))
                << name << " limit " << limit << " floor " << floor;
    const double quality = tetQuality(cell, p);
    for (const double limit : {1.0, 2.0, 800.0, quality, quality * (1 - 1e-9), quality * (1 + 1e-9),
                               std::nextafter(quality, 0.0)}) {
        const bool clear = tetQualityClearlyBelow(p[0], p[1], p[2], p[3], limit);
        EXPECT_EQ(clear, tetQualityClearlyBelow(cell, p, limit)) << name;
        if (clear) {
            EXPECT_LT(quality, limit) << name << " limit " << limit;
        }
    }
}

TEST(CellVerdicts, ShapedCellsAgreeWithTheMeasuredVerdicts)
{
    const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
    struct Case {
        const char* name;
        std::vector<Point> corners;
    };
    // The regular cell meets the edge bound exactly: floors a rounding off its sine test the
    // filter's margin. The others are far from it, on either side of the collapse's floor.
    const Case cases[] = {
        {"regular", {{0, 0, 0}, {1, 0, 0}, {0.5, s3 / 2, 0}, {0.5, s3 / 6, s6 / 3}}},
        {"regular, shifted",
         {{10, -3, 7}, {11, -3, 7}, {10.5, -3 + s3 / 2, 7}, {10.5, -3 + s3 / 6, 7 + s6 / 3}}},
        {"needle", {{0, 0, 0}, {0.01, 0, 0}, {0, 0.01, 0}, {3, 2, 1}}},
        {"wedge", {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 1.001, 0.02}}},
        {"cap", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.9, 0}, {0.5, 0.3, 0.01}}},
        {"sliver", {{0, 0, 0}, {1, 0, 0.002}, {1, 1, 0}, {0, 1, 0.002}}},
        {"near the collapse floor", {{0, 0, 0}, {1, 0, 0}, {0.5, 0.9, 0}, {0.5, 0.3, 0.06}}},
        {"right-angled corner", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"tiny", {{1e-9, 0, 0}, {2e-9, 0, 0}, {1.5e-9, 1e-9, 0}, {1.5e-9, 0.4e-9, 0.8e-9}}},
        {"flat", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
        {"inverted", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.2, 0.2, 0.7}}},
    };
    for (const Case& c : cases)
        expectSameVerdicts(c.corners, c.name);

    const auto& regular = cases[0].corners;
    const double regularSine = 2 * std::sqrt(2.0) / 3;
    EXPECT_TRUE(dihedralSinesClearlyAbove(regular[0], regular[1], regular[2], regular[3],
                                          regularSine * (1 - 1e-6)));
    EXPECT_FALSE(
        dihedralSinesClearlyAbove(regular[0], regular[1], regular[2], regular[3], regularSine));
    const auto& sliver = cases[5].corners;
    EXPECT_FALSE(dihedralSinesAbove(sliver[0], sliver[1], sliver[2], sliver[3], 0.0524));
}

TEST(CellVerdicts, RandomCellsAgreeWithTheMeasuredVerdicts)
{
    // Random cells in turned frames, stretched along one axis by up to 10^4 and flattened
    // towards a plane by up to 10^-5, far from the origin as mesh cells are.
    std::mt19937 random{29};
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    for (int trial = 0; trial < 3000; ++trial) {
        const double stretch = std::pow(10.0, 4.0 * (unit(random) + 0.5));
        const double flatten = trial % 3 == 0 ? std::pow(10.0, -5.0 * (unit(random) + 0.5)) : 1.0;
        const double turn = 6 * unit(random);
        std::vector<Point> p(4);
        for (Point& q : p) {
            const double x = unit(random) * stretch, y = unit(random), z = unit(random) * flatten;
            q = {x * std::cos(turn) - y * std::sin(turn) + 5,
                 x * std::sin(turn) + y * std::cos(turn) - 2, z + 0.25};
        }
        if (trial % 3 == 1) {
            // A turned, shifted and scaled regular cell: the tight case of the filter's bound,
            // where only its margin keeps it from the rounding of the measured verdict.
            const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
            const Point corners[4] = {
                {0, 0, 0}, {1, 0, 0}, {0.5, s3 / 2, 0}, {0.5, s3 / 6, s6 / 3}};
            const double size = std::pow(10.0, 6.0 * unit(random) - 2.0);
            for (int k = 0; k < 4; ++k) {
                const Point& c = corners[k];
                p[std::size_t(k)] = {size * (c.x * std::cos(turn) - c.z * std::sin(turn)) + 5,
                                     size * c.y - 2,
                                     size * (c.x * std::sin(turn) + c.z * std::cos(turn)) + 0.25};
            }
        }
        expectSameVerdicts(p, "random " + std::to_string(trial));
    }
}

}  // namespace
}  // namespace vrix::meshing
