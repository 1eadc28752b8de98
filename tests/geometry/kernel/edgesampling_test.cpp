/*
 * Checks how edges turn into point lists and how point functions turn back into edges.
 * Edge::sample picks its step from a deflection, detail::samples also returns the fraction along
 * the edge for each point, and fitCubicCurve builds a line or a cubic spline from a position
 * function and its derivative. Expected counts are exact, so a change to the step rule shows up
 * here.
 */
#include "geometry/kernel/edge.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

TEST(EdgeSample, LinesGiveTheirEndsAndInvalidEdgesNothing)
{
    const Edge l = line({0, 0, 0}, {3, 0, 0});
    for (double deflection : {0.0, 0.5, 1e-9})
        EXPECT_EQ(l.sample(deflection).size(), 2u);
    EXPECT_TRUE(line({0, 0, 0}, {0, 0, 0}).sample(0.01).empty());
}

TEST(EdgeSample, CircleCountFollowsTheSagitta)
{
    const std::vector<Point3> pts = circle({0, 0, 0}, 1).sample(0.01);
    // The count fits a deflection read as a fraction of the size, here the diameter 2: a sag of
    // 0.02 allows a step of 2 * acos(0.98) = 0.4007, and 2 pi / 0.4007 = 15.7 rounds up to 16
    // chords, so 17 points.
    ASSERT_EQ(pts.size(), 17u);
    expectSame(pts.back(), pts.front());
    // A tiny arc still gets four chords.
    EXPECT_EQ(arc({0, 0, 0}, 1, 0, 1e-6).sample(0.01).size(), 5u);
    // A deflection of 0 acts as 1e-8 of the size, and never below 1e-7 absolute.
    const std::size_t n = circle({0, 0, 0}, 1).sample(0.0).size();
    EXPECT_EQ(circle({0, 0, 0}, 1).sample(1e-9).size(), n);
    // Times the size 2, 5e-8 lands on the 1e-7 floor, while 1e-7 gives 2e-7 and so fewer points.
    EXPECT_EQ(circle({0, 0, 0}, 1).sample(5e-8).size(), n);
    EXPECT_LT(circle({0, 0, 0}, 1).sample(1e-7).size(), n);
}

TEST(EdgeSample, SplineSpansAreSubdividedBetweenDistinctKnotsInRange)
{
    // A degree-1 spline is its control polygon: the samples are exactly the corners that lie in
    // [first, last], whatever repeated or out-of-range knots surround them.
    Edge e;
    e.kind = EdgeKind::BSpline;
    e.degree = 1;
    e.poles = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    e.weights = {1, 1, 1, 1};
    // The range cuts the first and last spans, so the samples fall at parameters 0.25, 0.5, 0.75
    // and 0.875; the repeated knots at 0 and 1 add none.
    e.knots = {0, 0, 0.5, 0.75, 1, 1};
    e.first = 0.25;
    e.last = 0.875;
    const std::vector<Point3> pts = e.sample(1e-3);
    ASSERT_EQ(pts.size(), 4u);
    expectSame(pts[0], e.valueAt(0));
    expectNear(pts[1], {1, 1, 0}, 1e-15);
    expectNear(pts[2], {2, 0, 0}, 1e-15);
    expectSame(pts[3], e.valueAt(1));
}

TEST(EdgeSample, ParameterPairs)
{
    const auto half = detail::samples(arc({0, 0, 0}, 1, 0, kPi), 1e-3, 12);
    // Twelve chords per turn leave six for the half turn.
    ASSERT_EQ(half.size(), 7u);
    for (std::size_t i = 0; i < half.size(); ++i) {
        EXPECT_DOUBLE_EQ(half[i].first, i / 6.0);
        expectSame(half[i].second, arc({0, 0, 0}, 1, 0, kPi).valueAt(i / 6.0));
    }
    // Without a count per turn the tolerance decides: chords of a unit half circle within 1e-3.
    const auto adaptive = detail::samples(arc({0, 0, 0}, 1, 0, kPi), 1e-3, 0);
    EXPECT_EQ(adaptive.size(), 65u);  // pi/32 sags 1.2e-3, pi/64 only 3e-4
    EXPECT_EQ(adaptive.back().first, 1.0);
    EXPECT_EQ(detail::samples(line({0, 0, 0}, {1, 0, 0}), 1e-3, 12).size(), 2u);
}

TEST(FitCubicCurve, StraightFunctionsGiveLines)
{
    const Edge e = fitCubicCurve(
        [](double t) {
            return Point3{t, 2 * t, 0};
        },
        [](double) {
            return Point3{1, 2, 0};
        },
        1e-9);
    EXPECT_EQ(e.kind, EdgeKind::Line);
    expectSame(e.b, {1, 2, 0});
}

TEST(FitCubicCurve, QuarterCircleGivesChainedBezierPieces)
{
    const double q = kPi / 2;
    const auto f = [q](double t) {
        return Point3{std::cos(q * t), std::sin(q * t), 0};
    };
    const auto g = [q](double t) {
        return Point3{-q * std::sin(q * t), q * std::cos(q * t), 0};
    };
    const Edge e = fitCubicCurve(f, g, 1e-9);
    ASSERT_EQ(e.kind, EdgeKind::BSpline);
    ASSERT_TRUE(isValid(e));
    // Neighbouring pieces share an end pole, hence 3k + 1 poles, and poles plus degree plus one
    // gives 3k + 5 knots. With k = 2 that is 7 poles and 11 knots, the inner triple sitting at
    // indices 4 to 6.
    const std::size_t k = (e.poles.size() - 1) / 3;
    EXPECT_GT(k, 1u);
    EXPECT_EQ(e.poles.size(), 3 * k + 1);
    ASSERT_EQ(e.knots.size(), 3 * k + 5);
    for (std::size_t i = 4; i + 4 < e.knots.size(); i += 3) {
        EXPECT_EQ(e.knots[i], e.knots[i + 1]);
        EXPECT_EQ(e.knots[i], e.knots[i + 2]);
    }
    for (double t = 0; t <= 1; t += 1.0 / 64)
        EXPECT_NEAR(magnitude(e.valueAt(t)), 1.0, 1e-9);
}

TEST(FitCubicCurve, UnfittableCurveThrowsTheUserMessage)
{
    // No continuous curve follows a jump of 1 within 1e-9, and since 1/3 is no binary fraction,
    // halving the range never puts a joint on it.
    const auto step = [](double t) {
        return Point3{t, t < 1.0 / 3 ? 0.0 : 1.0, 0};
    };
    const auto tangent = [](double) {
        return Point3{1, 0, 0};
    };
    try {
        fitCubicCurve(step, tangent, 1e-9);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "An intersection curve could not be fitted within geometric tolerance.");
    }
}
