/*
 * Checks how a solid's frame is derived from three points, and which end of an edge a loop meets
 * first. The first point gives the origin, the direction to the axis point gives axis_z, and the
 * radius point gives axis_x once its lean along the axis is removed.
 */
#include "geometry/kernel/solid.h"

#include "kerneltestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

TEST(FrameFromPoints, PlacementRadiusAndHeight)
{
    Solid s;
    s.dimensions = {7, 8, 0};
    // The radius point leans 0.005 towards the axis: accepted, and made perpendicular.
    ASSERT_TRUE(frameFromPoints(s, {1, 1, 1}, {3, 1, 1.01}, {1, 1, 5}, 1e-6));
    expectSame(s.origin, {1, 1, 1});
    expectSame(s.axis_z, {0, 0, 1});
    expectNear(s.axis_x, {1, 0, 0}, 1e-15);
    expectNear(s.axis_y, {0, 1, 0}, 1e-15);
    // The radius is the full distance to the given point, lean included, not its distance from the
    // axis.
    EXPECT_DOUBLE_EQ(s.radius, std::hypot(2.0, 0.01));
    EXPECT_EQ(s.dimensions.z, 4.0);
    EXPECT_EQ(s.dimensions.x, 7.0);  // other fields stay

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Point3 radiusPoint;
        Point3 axisPoint;
    } refused[] = {
        {"not finite", {nan, 0, 0}, {0, 0, 1}},
        {"radius below the minimum", {0.9e-6, 0, 0}, {0, 0, 1}},
        {"height below the minimum", {1, 0, 0}, {0, 0, 0.9e-6}},
        {"directions not perpendicular", {1, 0, 0.02}, {0, 0, 1}},
    };
    // Refused input must leave the solid at its defaults. The last case leans 0.02, beyond the
    // 0.005 accepted above.
    for (const auto& c : refused) {
        Solid untouched;
        EXPECT_FALSE(frameFromPoints(untouched, {0, 0, 0}, c.radiusPoint, c.axisPoint, 1e-6))
            << c.name;
        EXPECT_EQ(untouched.radius, 0.0) << c.name;
        expectSame(untouched.axis_z, {0, 0, 1});
    }
}

TEST(OrientedEdgeEnds, FollowTheLoopDirection)
{
    // The curve keeps its own direction; the backward flag only swaps which end counts as the
    // start.
    const Edge e = line({1, 2, 3}, {4, 5, 6});
    expectSame(orientedEdgeStart({e, false}), {1, 2, 3});
    expectSame(orientedEdgeEnd({e, false}), {4, 5, 6});
    expectSame(orientedEdgeStart({e, true}), {4, 5, 6});
    expectSame(orientedEdgeEnd({e, true}), {1, 2, 3});
}
