// The bound that spares relocation the projection of trials that cannot gain.

#include "meshing/native/relocationbound.h"
#include "meshing/native/samples.h"
#include "meshing/native/surfacemeasures.h"
#include "meshing/native/surfacetopology.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace vrix::meshing {
namespace {

TEST(NativeRelocationBound, NoPositionWithinReachGainsWhereTheBoundSaysSo)
{
    // Fans of four to eight neighbours, flat and wavy, around vertices at and off their best
    // place; centres moved by small and large steps, reaches from none to a tenth of the
    // spacing. Wherever the bound answers, relocation's test of a gain fails at the centre, on
    // the sphere of the reach towards and away from each neighbour and across, and at random
    // points inside; and it answers often enough to matter. It holds as well for the energy and
    // edge lengths taken by roughLength.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double h = 0.01;
    int answered = 0, asked = 0;
    for (int i = 0; i < 400; ++i) {
        const int count = 4 + i % 5;
        RelocationFan fan;
        for (int k = 0; k < count; ++k) {
            const double angle = 2.0 * std::numbers::pi * (k + 0.2 * unit(random)) / count;
            const double radius = h * (0.8 + (i % 3 == 0 ? 0.02 : 0.3) * unit(random));
            fan.neighbours.push_back({radius * std::cos(angle), radius * std::sin(angle),
                                      (i % 2 == 0 ? 0.0 : 0.2 * h) * unit(random)});
        }
        for (int k = 0; k < count; ++k) {
            const Point& a = fan.neighbours[std::size_t(k)];
            const Point& b = fan.neighbours[std::size_t((k + 1) % count)];
            fan.opposite.push_back(
                {a, b, i % 4 < 2 ? surface::distance(a, b) : roughLength(a, b)});
        }
        const Point p{h * 0.05 * unit(random), h * 0.05 * unit(random), 0.0};
        auto energy = [&](const Point& x) {
            double e = 0.0;
            for (const Point& w : fan.neighbours) {
                const double r = surface::distance(x, w) / h - 0.8;
                e += r * r;
            }
            return e;
        };
        auto least = [&](const Point& x) {
            double shape = 1e300;
            for (const auto& [a, b, edge] : fan.opposite)
                shape = std::min(shape, shapeMeasure(x, a, b));
            return shape;
        };
        double roughE = 0.0;
        for (const Point& w : fan.neighbours) {
            const double r = roughLength(p, w) / h - 0.8;
            roughE += r * r;
        }
        const double E = energy(p), W = least(p);
        const double boundE = i % 2 == 0 ? E : roughE;
        for (const double step : {0.0, 1e-5, 1e-3, 0.05}) {
            const Point centre = geometry::add(
                p, geometry::scale(Point{unit(random), unit(random), unit(random)}, step * h));
            for (const double reach : {0.0, 1e-7 * h, 1e-4 * h, 1e-2 * h, 0.1 * h}) {
                ++asked;
                if (!surelyNoGain(centre, reach, fan, h, boundE, W))
                    continue;
                ++answered;
                std::vector<Point> xs{centre};
                auto along = [&](const Point& d) {
                    const double length = geometry::magnitude(d);
                    if (length > 0.0) {
                        xs.push_back(geometry::add(centre, geometry::scale(d, reach / length)));
                        xs.push_back(geometry::add(centre, geometry::scale(d, -reach / length)));
                    }
                };
                for (const Point& w : fan.neighbours)
                    along(geometry::subtract(w, centre));
                along({0.0, 0.0, 1.0});
                for (int k = 0; k < 50; ++k)
                    along({unit(random), unit(random), unit(random)});
                for (const Point& x : xs) {
                    ASSERT_FALSE(least(x) > 1.001 * W || energy(x) < 0.99 * E)
                        << i << " " << step << " " << reach;
                }
            }
        }
    }
    EXPECT_GT(answered, asked / 10);
    EXPECT_LT(answered, asked);
}

TEST(NativeRelocationBound, RoughCheapTestsAnswerAsTheExactOnes)
{
    // Fans of three to eight triangles, flat and folded, their vertex moved by small and large
    // steps, some old normals turned to within a hair of 60 degrees from the moved ones; the
    // floor and the gain bound far from, near and at the moved fan's least shape as the exact
    // tests measure it; gains() either way. Wherever the rough tests answer, they answer as the
    // exact ones, and they answer wherever every bound is far.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int clearCases = 0, clearAnswers = 0, answers = 0;
    for (int i = 0; i < 300; ++i) {
        const int count = 3 + i % 6;
        const Point p{0.1 * unit(random), 0.1 * unit(random), 0.0};
        std::vector<Point> ring;
        for (int k = 0; k < count; ++k) {
            const double angle = 2.0 * std::numbers::pi * (k + 0.3 * unit(random)) / count;
            ring.push_back(
                {std::cos(angle), std::sin(angle), (i % 3 == 0 ? 0.5 : 0.0) * unit(random)});
        }
        const double step = std::array{1e-6, 0.05, 0.4, 1.5}[std::size_t(i % 4)];
        const Point x = geometry::add(p, {step * unit(random), step * unit(random), 0.0});
        std::vector<std::array<Point, 3>> moved;
        std::vector<Point> normals;
        std::vector<double> lengths;
        double least = 1e300;
        for (int k = 0; k < count; ++k) {
            const Point& a = ring[std::size_t(k)];
            const Point& b = ring[std::size_t((k + 1) % count)];
            moved.push_back({x, a, b});
            Point N = geometry::cross(geometry::subtract(a, p), geometry::subtract(b, p));
            const Point M = geometry::cross(geometry::subtract(a, x), geometry::subtract(b, x));
            if (i % 5 == 0 && k == 0) {
                // N at 60 degrees from M, give or take the rounding: the turning test's bound.
                const Point side = geometry::cross(M, Point{0.3, -0.2, 1.0});
                const double m = geometry::magnitude(M), s = geometry::magnitude(side);
                N = geometry::add(geometry::scale(M, 0.5),
                                  geometry::scale(side, std::sqrt(0.75) * m / s));
            }
            normals.push_back(N);
            lengths.push_back(geometry::magnitude(N));
            least = std::min(least, shapeMeasure(x, a, b, geometry::magnitude(M)));
        }
        const double near[] = {0.5 * least, least * (1.0 - 1e-13), least,
                               std::nextafter(least, 1.0), 2.0 * least};
        for (const double floor : near) {
            for (const double gainBound : near) {
                for (const bool gain : {false, true}) {
                    const TrialFan fan{moved, normals, lengths, floor, gainBound};
                    auto gains = [gain] { return gain; };
                    const std::optional<bool> rough = roughCheapTests(fan, gains);
                    const bool exact = exactCheapTests(fan, gains);
                    const bool clear = std::fabs(floor / least - 1.0) > 0.1 &&
                                       std::fabs(gainBound / least - 1.0) > 0.1 && i % 5 != 0;
                    clearCases += clear ? 1 : 0;
                    clearAnswers += clear && rough ? 1 : 0;
                    answers += rough ? 1 : 0;
                    if (rough) {
                        ASSERT_EQ(*rough, exact) << i << " " << floor << " " << gainBound;
                    }
                    ASSERT_EQ(cheapTestsPass(fan, gains), exact) << i;
                }
            }
        }
    }
    EXPECT_EQ(clearAnswers, clearCases);
    EXPECT_LT(answers, 300 * 50);
}

TEST(NativeRelocationBound, CentroidsShownNearAreNear)
{
    // Triangles from well shaped to needles and slivers, flat and tilted, their first corner
    // moved from p to x by small and large steps in and out of their plane; tolerances far
    // from, near and at the centroid's distance from the moved triangle. Wherever a centroid is
    // shown near, the moved triangle's measure finds it within the tolerance; and it is shown
    // near wherever it lies well inside.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int shown = 0, clearlyNear = 0, clearShown = 0;
    for (int i = 0; i < 2000; ++i) {
        const double thin = std::array{1.0, 0.3, 1e-3, 1e-7}[std::size_t(i % 4)];
        const Point a{1.0 + 0.2 * unit(random), 0.1 * unit(random), 0.0};
        const Point b{0.2 * unit(random), thin * (1.0 + 0.2 * unit(random)), 0.0};
        const Point p{0.1 * unit(random), 0.1 * unit(random) * thin, 0.0};
        const double step = std::array{1e-6, 1e-2, 0.2, 2.0}[std::size_t(i / 4 % 4)];
        const double lift = std::array{0.0, 1e-3, 0.3}[std::size_t(i / 16 % 3)];
        const Point x = geometry::add(
            p, geometry::scale(Point{unit(random), unit(random), lift * unit(random)}, step));
        const int order = i % 3;
        const std::array<Point, 3> corners = order == 0   ? std::array{x, a, b}
                                             : order == 1 ? std::array{a, b, x}
                                                          : std::array{b, x, a};
        const PreparedTriangle t(corners[0], corners[1], corners[2]);
        const Point centroid = triangleSamples(p, a, b)[6];
        Point q;
        double d2 = 0.0;
        t.closest(centroid, q, d2);
        const double distance = std::sqrt(d2);
        for (const double factor : {1e-3, 0.5, 1.0 - 1e-7, 1.0, 1.0 + 1e-7, 2.0, 1e3}) {
            const double tolerance = distance * factor + 1e-300;
            const double slack = tolerance - 1e-10 * 3.0;
            if (!centroidStaysNear(t, p, x, slack))
                continue;
            ++shown;
            ASSERT_TRUE(t.within(centroid, tolerance * tolerance))
                << i << " " << factor << " " << distance;
        }
        const double wellInside = thin >= 0.3 && step <= 1e-2 ? 1.0 : 0.0;
        if (wellInside > 0.0 && distance < 1e-3) {
            ++clearlyNear;
            clearShown += centroidStaysNear(t, p, x, 1e-3) ? 1 : 0;
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_EQ(clearShown, clearlyNear);
    EXPECT_GT(clearlyNear, 100);
}

}  // namespace
}  // namespace vrix::meshing
