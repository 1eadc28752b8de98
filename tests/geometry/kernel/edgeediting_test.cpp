/*
 * Checks the operations that derive a new edge from an existing one. trimEdge and transformEdge
 * return their result, while withEndpoints and withMovedPoint can refuse: they return false and,
 * where the tests look, leave the output edge as it was. Circles and closed splines are the
 * refused shapes for new endpoints.
 */
#include "geometry/kernel/edge.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

TEST(TrimEdge, NarrowsTheRange)
{
    const Edge half = trimEdge(circle({0, 0, 0}, 1), 0, 0.5);
    EXPECT_EQ(half.kind, EdgeKind::Arc);
    EXPECT_DOUBLE_EQ(half.last, kPi);
    EXPECT_EQ(trimEdge(circle({0, 0, 0}, 1), 0, 1).kind, EdgeKind::Circle);
    // The start of -0.5 is clamped to 0. A line is trimmed by moving its end points, whereas the
    // spline below keeps its poles and only narrows first and last.
    const Edge l = trimEdge(line({0, 0, 0}, {2, 0, 0}), -0.5, 0.5);
    expectSame(l.a, {0, 0, 0});
    expectSame(l.b, {1, 0, 0});
    const Edge b = trimEdge(bezier({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), 0.25, 0.5);
    EXPECT_EQ(b.first, 0.25);
    EXPECT_EQ(b.last, 0.5);
    EXPECT_EQ(b.poles.size(), 3u);
}

TEST(TransformEdge, TranslatesAndRotates)
{
    Edge a = arc({1, 0, 0}, 1, 0, 1);
    // Arcs do not use this field, so the translation must leave it alone.
    a.a = {7, 7, 7};
    const Edge moved = transformEdge(a, 1, 2, 3, false);
    expectSame(moved.center, {2, 2, 3});
    expectSame(moved.a, {7, 7, 7});
    expectSame(moved.axis_x, a.axis_x);
    // With true, the three numbers are angles about x, y and z instead of offsets. The turn is
    // about the world origin, so the centre moves as well as the axes.
    const Edge turned = transformEdge(a, 0, 0, kPi / 2, true);
    expectNear(turned.center, {0, 1, 0}, 1e-15);
    expectNear(turned.axis_x, {0, 1, 0}, 1e-15);
    expectNear(turned.axis_y, {-1, 0, 0}, 1e-15);
    const Edge b = transformEdge(bezier({{1, 0, 0}, {2, 0, 0}}), 0, 0, 1, false);
    expectSame(b.poles[1], {2, 0, 1});
}

TEST(EdgeWithEndpoints, EqualMovesTranslateEveryKindButCircles)
{
    const Point3 d{0.5, -1, 2};
    for (const Edge& e : {line({0, 0, 0}, {1, 0, 0}), arc({0, 0, 0}, 1, 0.2, 2.5),
                          bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}})}) {
        Edge out;
        ASSERT_TRUE(e.withEndpoints(add(e.valueAt(0), d), add(e.valueAt(1), d), out));
        EXPECT_TRUE(sameEdge(out, transformEdge(e, d.x, d.y, d.z, false)));
    }
    Edge out = line({9, 9, 9}, {8, 8, 8});
    // Refused even though both points equal the circle's own start and end.
    EXPECT_FALSE(circle({0, 0, 0}, 1).withEndpoints({1, 0, 0}, {1, 0, 0}, out));
    Edge closed = bezier({{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 0}});
    EXPECT_FALSE(closed.withEndpoints({0, 0, 0}, {1, 0, 0}, out));
    expectSame(out.a, {9, 9, 9});
}

TEST(EdgeWithEndpoints, ReshapesArcsInTheirPlaneAndSplines)
{
    // A 3/4 arc keeps its sweep: the new centre lies on the far side of the chord.
    const Edge a = arc({0, 0, 0}, 1, 0, 1.5 * kPi);
    Edge out;
    // The new chord is 2 sqrt(2) long; at a sweep of 270 degrees the radius is half of it over
    // sin(135 degrees), which is 2, with the centre back at the origin.
    ASSERT_TRUE(a.withEndpoints({2, 0, 0}, {0, -2, 0}, out));
    EXPECT_NEAR(out.last - out.first, 1.5 * kPi, 1e-15);
    expectNear(out.center, {0, 0, 0}, 1e-12);
    EXPECT_NEAR(out.radius, 2, 1e-12);
    expectNear(out.valueAt(0.5), {-std::sqrt(2.0), std::sqrt(2.0), 0}, 1e-12);
    // Moving an end out of the arc's plane by more than 1e-7 fails.
    EXPECT_FALSE(a.withEndpoints({1, 0, 2e-7}, {0, -1, 0}, out));

    const Edge b = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    // Only the start moves, so the two ends shift differently and a plain translation cannot
    // serve.
    ASSERT_TRUE(b.withEndpoints({0, 0, 1}, {3, 0, 0}, out));
    expectNear(out.valueAt(0), {0, 0, 1}, 1e-12);
    expectNear(out.valueAt(1), {3, 0, 0}, 1e-12);
}

TEST(EdgeWithMovedPoint, MovesAnInnerPointOfAnOpenSpline)
{
    const Edge b = bezier({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    Edge out;
    ASSERT_TRUE(b.withMovedPoint(0.4, {1.5, 2, 0.5}, out));
    expectNear(out.valueAt(0.4), {1.5, 2, 0.5}, 1e-9);
    expectNear(out.valueAt(0), b.valueAt(0), 1e-12);
    expectNear(out.valueAt(1), b.valueAt(1), 1e-12);
    Edge untouched = line({5, 5, 5}, {6, 6, 6});
    // The ends are not inner points, so parameters 0 and 1 are refused, as is a line at any
    // parameter tried here; the output keeps its old value throughout.
    EXPECT_FALSE(b.withMovedPoint(0.0, {1, 1, 1}, untouched));
    EXPECT_FALSE(b.withMovedPoint(1.0, {1, 1, 1}, untouched));
    EXPECT_FALSE(line({0, 0, 0}, {1, 0, 0}).withMovedPoint(0.5, {1, 1, 1}, untouched));
    expectSame(untouched.a, {5, 5, 5});
}
