/*
 * Checks the vector helpers and the Edge type: evaluation, derivatives, validity, finding the
 * parameter of a point, exact comparison and building a line. Lines, arcs, circles and splines are
 * evaluated through a parameter from 0 to 1, which for an arc spans the angles first to last, and
 * edgeParameter answers in that same parameter. Several tests place one input just inside a
 * tolerance and another just outside it, so changing a limit in the kernel means revisiting those
 * numbers.
 */
#include "geometry/kernel/edge.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

TEST(Point3, VectorHelpers)
{
    expectSame(cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expectSame(cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1});
    EXPECT_DOUBLE_EQ(magnitude({3, 4, 12}), 13.0);
    // No overflow for coordinates whose squares exceed the double range.
    EXPECT_DOUBLE_EQ(magnitude({3e200, 4e200, 0}), 5e200);
    EXPECT_TRUE(isFinite({1, 2, 3}));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Point3 p : {Point3{inf, 0, 0}, Point3{0, nan, 0}, Point3{0, 0, -inf}})
        EXPECT_FALSE(isFinite(p));
    // A NaN anywhere makes the length NaN, so no distance test passes on it.
    for (Point3 p : {Point3{nan, 0, 0}, Point3{0, nan, 0}, Point3{1, 0, nan}})
        EXPECT_TRUE(std::isnan(magnitude(p)));
    // Infinity wins over NaN, as with std::hypot, so the NaN rule above holds only when no
    // coordinate is infinite.
    EXPECT_EQ(magnitude({0, -inf, 1}), inf);
    EXPECT_EQ(magnitude({inf, nan, 0}), inf);
}

TEST(Point3, RotationsFollowXThenYThenZ)
{
    expectNear(rotatePointXYZ({1, 0, 0}, 0, 0, kPi / 2), {0, 1, 0}, 1e-15);
    expectNear(rotatePointXYZ({0, 1, 0}, kPi / 2, 0, 0), {0, 0, 1}, 1e-15);
    // X first takes (0,1,0) to (0,0,1), which the Z turn leaves alone; Z first would give -x.
    expectNear(rotatePointXYZ({0, 1, 0}, kPi / 2, 0, kPi / 2), {0, 0, 1}, 1e-15);
    // The axis has length 2 and passes through (5, 6, 7); neither may affect a rotated vector,
    // since only the axis direction counts.
    const AxisRotation r{{5, 6, 7}, {0, 0, 2}, kPi / 2};
    expectNear(r.rotateVector({1, 0, 0}), {0, 1, 0}, 1e-15);
    // A third of a turn about (1, 1, 1) cycles the axes, taking x to y.
    const AxisRotation diagonal{{}, {1, 1, 1}, 2 * kPi / 3};
    expectNear(diagonal.rotateVector({1, 0, 0}), {0, 1, 0}, 1e-15);
}

TEST(Edge, DefaultValue)
{
    const Edge e;
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.first, 0.0);
    EXPECT_EQ(e.last, 1.0);
    EXPECT_EQ(e.degree, 3);
    EXPECT_FALSE(e.reversed);
    EXPECT_TRUE(e.poles.empty() && e.knots.empty() && e.weights.empty());
}

TEST(Edge, ValueAtClampsAndClosesCircles)
{
    const Edge c = circle({1, 2, 3}, 0.7, {0, 1, 0}, {0, 0, 1});
    expectSame(c.valueAt(1.0), c.valueAt(0.0));
    // A quarter turn from axis_x reaches axis_y, here world z, so the point is the centre raised
    // by the radius: 3 + 0.7.
    expectNear(c.valueAt(0.25), {1, 2, 3.7}, 1e-15);
    const Edge l = line({0, 0, 0}, {2, 4, 6});
    expectSame(l.valueAt(0.5), {1, 2, 3});
    // Parameters outside 0..1 stop at the ends, even on a circle: 1.5 gives the closing point, not
    // the one half a turn on.
    for (const Edge& e :
         {c, l, arc({0, 0, 0}, 2, 0.1, 2.0), bezier({{0, 0, 0}, {1, 2, 0}, {3, 0, 1}})}) {
        expectSame(e.valueAt(1.5), e.valueAt(1.0));
        expectSame(e.valueAt(-0.5), e.valueAt(0.0));
    }
}

TEST(Edge, SplineEvaluation)
{
    const Edge e = bezier({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}});
    // At the last knot the last span is used and the clamped curve ends on its last pole.
    expectSame(splinePoint(e, 1.0), {4, 0, 1});
    expectSame(splinePoint(e, 0.0), {0, 0, 0});
    // Cubic Bezier midpoint: (P0 + 3 P1 + 3 P2 + P3) / 8.
    expectNear(e.valueAt(0.5), {2.0, 1.5, 0.125}, 1e-15);
    // A rational quadratic quarter circle.
    Edge q = bezier({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // The middle weight, the cosine of 45 degrees, makes the quadratic an exact circle. With equal
    // weights the midpoint would be (0.75, 0.75), about 1.06 from the centre.
    q.weights = {1, std::sqrt(0.5), 1};
    for (double t : {0.1, 0.3, 0.77})
        EXPECT_NEAR(magnitude(q.valueAt(t)), 1.0, 1e-15);
}

TEST(Edge, Derivatives)
{
    // The derivative is taken by the 0..1 parameter, so the sweep multiplies it: at the top of the
    // arc the radius 2 times the sweep pi gives -2 pi along x.
    const Edge c = arc({0, 0, 0}, 2, 0.0, kPi);
    expectNear(edgeDerivative(c, 0.5), {-2 * kPi, 0, 0}, 1e-12);
    const Edge l = line({1, 1, 1}, {2, 3, 4});
    expectSame(edgeDerivative(l, 0.3), {1, 2, 3});
    // B-spline by differences: the derivative of a cubic Bezier is 3·(quadratic of differences).
    const Edge b = bezier({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}});
    for (double t : {0.0, 0.4, 1.0}) {
        const double s = 1 - t;
        const Point3 exact = add(add(scale({1, 2, 0}, 3 * s * s), scale({2, 0, 0}, 6 * s * t)),
                                 scale({1, -2, 1}, 3 * t * t));
        // The ends get a looser bound because valueAt clamps outside 0..1, so a difference there
        // cannot straddle t.
        expectNear(edgeDerivative(b, t), exact, t == 0.4 ? 1e-8 : 1e-4);
    }
}

TEST(Edge, Validity)
{
    const double twoPi = 2 * kPi;
    Edge degenerateLine = line({0, 0, 0}, {1e-13, 0, 0});
    Edge backwardsRange = line({0, 0, 0}, {1, 0, 0});
    backwardsRange.first = 1;
    backwardsRange.last = 1;
    // A circle has to sweep a full turn to within a small tolerance; 2e-8 short is already too
    // much.
    Edge shortCircle = circle({0, 0, 0}, 1);
    shortCircle.last = twoPi - 2e-8;
    Edge skewAxes = arc({0, 0, 0}, 1, 0, 1, {1, 0, 0}, {1e-7, 1, 0});
    Edge unclamped = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    // Eight knots suit four poles of degree 3 (4 + 3 + 1), but 0 appears three times instead of
    // four, so the curve would not start on its first pole.
    unclamped.knots = {0, 0, 0, 1, 1, 1, 1, 1};
    Edge quadrupleInterior = bezier(
        {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0}, {6, 1, 0}, {7, 0, 0}});
    // bezier makes the degree one less than the pole count, so eight poles would give 7. As a
    // cubic with 0.5 four times, the curve falls into two pieces and jumps from (3, 0, 0) to (4,
    // 0, 0).
    quadrupleInterior.degree = 3;
    quadrupleInterior.knots = {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1};
    Edge tripleInterior = quadrupleInterior;
    // Dropping one pole and its weight keeps the counts consistent, 7 + 3 + 1 = 11 knots, so this
    // case differs from the last only in the knot's multiplicity. Three, equal to the degree,
    // still joins the pieces.
    tripleInterior.poles.pop_back();
    tripleInterior.weights.pop_back();
    tripleInterior.knots = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
    Edge zeroWeight = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    zeroWeight.weights[1] = 0.0;
    Edge rangeOutsideKnots = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    rangeOutsideKnots.last = 1.5;
    Edge highDegree = bezier(std::vector<Point3>(27, Point3{}));
    Edge unknownKind = line({0, 0, 0}, {1, 0, 0});
    unknownKind.kind = 6;

    const struct {
        const char* name;
        Edge edge;
        bool valid;
    } cases[] = {
        {"line", line({0, 0, 0}, {1, 0, 0}), true},
        {"line 1e-13 long", degenerateLine, false},
        {"empty range", backwardsRange, false},
        {"arc sweeping 2pi + 5e-9", arc({0, 0, 0}, 1, 0, twoPi + 5e-9), true},
        {"arc sweeping 2pi + 2e-8", arc({0, 0, 0}, 1, 0, twoPi + 2e-8), false},
        {"circle", circle({0, 0, 0}, 1), true},
        {"circle sweeping 2pi - 2e-8", shortCircle, false},
        {"zero radius", arc({0, 0, 0}, 0, 0, 1), false},
        {"axes not orthogonal", skewAxes, false},
        {"clamped cubic", bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), true},
        {"unclamped start", unclamped, false},
        {"interior knot four times", quadrupleInterior, false},
        {"interior knot three times", tripleInterior, true},
        {"zero weight", zeroWeight, false},
        {"range past the knots", rangeOutsideKnots, false},
        {"degree 26", highDegree, false},
        {"unknown kind", unknownKind, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValid(c.edge), c.valid) << c.name;
}

TEST(Edge, InvalidSplineEvaluatesToNaNInsteadOfReadingPastItsLists)
{
    Edge e = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    // Four cubic poles need eight knots, so evaluation must notice the mismatch before it indexes
    // the list.
    e.knots.resize(3);
    EXPECT_TRUE(std::isnan(e.valueAt(0.5).x));
}

TEST(Edge, ParameterOfPointOnEdge)
{
    double t = -1;
    // An arc from 350 to 370 degrees finds 5 degrees through the second turn.
    const double deg = kPi / 180;
    // 5 degrees is matched as 365, which gives (365 - 350) / 20 = 0.75. 30 degrees would be 390,
    // past the end, and is refused although it lies on the circle.
    const Edge a = arc({0, 0, 0}, 1, 350 * deg, 370 * deg);
    ASSERT_TRUE(edgeParameter(a, {std::cos(5 * deg), std::sin(5 * deg), 0}, t, 1e-9));
    EXPECT_NEAR(t, 0.75, 1e-12);
    EXPECT_FALSE(edgeParameter(a, {std::cos(30 * deg), std::sin(30 * deg), 0}, t, 1e-9));
    EXPECT_FALSE(edgeParameter(a, {1.1, 0, 0}, t, 1e-9));

    // A line accepts a point just beyond its end and returns the unclamped projection.
    const Edge l = line({0, 0, 0}, {2, 0, 0});
    // The point is 1e-8 past the end, within the tolerance of 1e-7, so t comes out near 1 + 5e-9.
    // Callers that need 0..1 must clamp it themselves.
    ASSERT_TRUE(curveParameter(l, {2 + 1e-8, 0, 0}, t, 1e-7));
    EXPECT_GT(t, 1.0);
    EXPECT_FALSE(edgeParameter(l, {2 + 1e-6, 0, 0}, t, 1e-7));
    EXPECT_FALSE(edgeParameter(l, {1, 1e-6, 0}, t, 1e-7));

    const Edge b = bezier({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}});
    ASSERT_TRUE(edgeParameter(b, b.valueAt(0.37), t, 1e-9));
    EXPECT_NEAR(t, 0.37, 1e-7);
    EXPECT_FALSE(edgeParameter(b, {2, 5, 0}, t, 1e-6));
}

TEST(Edge, ExactEquality)
{
    const Edge a = arc({1, 2, 3}, 2, 0.5, 1.5);
    EXPECT_TRUE(sameEdge(a, a));
    Edge lineWithRadius = line({0, 0, 0}, {1, 0, 0});
    Edge other = lineWithRadius;
    other.radius = 5;  // a field lines do not use still counts
    EXPECT_FALSE(sameEdge(lineWithRadius, other));
    Edge flipped = a;
    flipped.reversed = true;
    EXPECT_FALSE(sameEdge(a, flipped));
    Edge nan = a;
    // NaN never compares equal, so an edge holding one differs even from itself.
    nan.center.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(sameEdge(nan, nan));
    Edge b = bezier({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    Edge b2 = b;
    // One representable step above 1 is enough to differ: the comparison has no tolerance.
    b2.knots[3] = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(sameEdge(b, b2));
}

TEST(Edge, LineEdgeRefusesShortOrNonFiniteLines)
{
    // Starting from an arc shows both outcomes: refused calls leave the kind alone, while the
    // accepted one also resets the radius to 0. A length of 1e-6 is refused and 1.1e-6 accepted.
    Edge out = arc({0, 0, 0}, 1, 0, 1);
    EXPECT_FALSE(lineEdge({0, 0, 0}, {1e-6, 0, 0}, out));
    EXPECT_FALSE(lineEdge({0, 0, 0}, {std::nan(""), 1, 0}, out));
    EXPECT_EQ(out.kind, EdgeKind::Arc);
    ASSERT_TRUE(lineEdge({0, 0, 0}, {1.1e-6, 0, 0}, out));
    EXPECT_EQ(out.kind, EdgeKind::Line);
    EXPECT_EQ(out.radius, 0.0);
    EXPECT_EQ(out.b.x, 1.1e-6);
}
