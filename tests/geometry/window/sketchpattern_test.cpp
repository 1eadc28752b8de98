// The pattern request built from the tool's values, the centre as two typed numbers, and the
// limit on how much one request may copy.
#include "geometry/window/sketchpattern.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geoview;
using vrix::geometry::Point3;

namespace {

void expectNear(Point3 p, Point3 q)
{
    EXPECT_NEAR(p.x, q.x, 1e-12);
    EXPECT_NEAR(p.y, q.y, 1e-12);
    EXPECT_NEAR(p.z, q.z, 1e-12);
}

}  // namespace

TEST(PatternOptions, LinearStepFollowsDirectionInThePlaneOrTheWorldAxis)
{
    PatternValues values;
    values.count = 4;
    values.spacing = -0.02;
    values.directionDegrees = 90.0;
    // XZ plane: U = X, V = Z, so 90 degrees points along Z; the sign reverses it.
    values.u = {1, 0, 0};
    values.v = {0, 0, 1};
    auto options = patternOptions(values);
    EXPECT_FALSE(options.circular);
    EXPECT_EQ(options.count, 4);
    expectNear(options.step, {0, 0, -0.02});
    expectNear(options.axis, {0, -1, 0});

    values.worldAxisMode = true;
    values.pickedAxis = 1;
    options = patternOptions(values);
    expectNear(options.step, {0, -0.02, 0});
    expectNear(options.axis, {0, 1, 0});
}

TEST(PatternOptions, WorldCircularCentreLiesOnThePickedAxisPlane)
{
    PatternValues values;
    values.circular = true;
    values.worldAxisMode = true;
    values.pickedAxis = 2;
    values.center = {2, 3, 7};
    const auto options = patternOptions(values);
    expectNear(options.center, {2, 3, 0});
    expectNear(options.axis, {0, 0, 1});
    // The typed numbers are the two world coordinates other than the axis.
    const auto plane = centerPlaneCoordinates(values);
    EXPECT_DOUBLE_EQ(plane[0], 2.0);
    EXPECT_DOUBLE_EQ(plane[1], 3.0);
    values.pickedAxis = 0;
    EXPECT_DOUBLE_EQ(centerPlaneCoordinates(values)[0], 3.0);
    EXPECT_DOUBLE_EQ(centerPlaneCoordinates(values)[1], 7.0);
}

TEST(PatternOptions, SketchCentreIsMeasuredFromThePlaneOrigin)
{
    PatternValues values;
    values.origin = {1, 1, 5};
    values.u = {0, 1, 0};
    values.v = {0, 0, 1};
    values.center = {1, 3, 9};
    const auto plane = centerPlaneCoordinates(values);
    EXPECT_DOUBLE_EQ(plane[0], 2.0);
    EXPECT_DOUBLE_EQ(plane[1], 4.0);
}

TEST(PatternSize, AtMostTwoThousandCopiedPrimitives)
{
    struct Case {
        int primitives;
        int count;
        bool allowed;
    } const cases[] = {
        {2000, 2, true}, {2001, 2, false}, {1000, 3, true}, {1001, 3, false},
        {3, 512, true},  {4, 512, false},  {1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(patternSizeAllowed(c.primitives, c.count), c.allowed)
            << c.primitives << " x " << c.count;
}
