/*
 * Checks the camera arithmetic of the geometry view on plain numbers, without opening a window.
 * Bounds are first widened so that no axis is flat, then poses for the axis and sketch views are
 * derived from bounds or from fixed defaults when there are none. The last test converts pointer
 * positions between widget and display pixels. The expected values are worked out by hand from the
 * same ratios the code must keep.
 */
#include "geometry/window/viewcamera.h"

#include <gtest/gtest.h>

#include <cmath>

using vrix::geometry::Point3;
using namespace vrix::geoview;

namespace {

void expectNear(Point3 actual, Point3 expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Bounds hold a minimum and a maximum for each axis in turn; the index printed on failure
// therefore gives axis i / 2, and an odd one means the maximum.
void expectBounds(const Bounds& actual, const Bounds& expected)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[std::size_t(i)], expected[std::size_t(i)], 1e-12) << i;
}

}  // namespace

TEST(ViewCamera, FlatAndPointLikeBoundsAreWidened)
{
    // Each side moves out by 5 % of g, here 0.15. At the origin g falls back to 0.001, which gives
    // the 5e-5 below.
    Bounds point{2, 2, -3, -3, 0.5, 0.5};  // g = max(|2|, |-3|, |0.5|, 0.001) = 3
    widenVisibleBounds(point);
    expectBounds(point, {1.85, 2.15, -3.15, -2.85, 0.35, 0.65});

    Bounds origin{0, 0, 0, 0, 0, 0};
    widenVisibleBounds(origin);
    expectBounds(origin, {-5e-5, 5e-5, -5e-5, 5e-5, -5e-5, 5e-5});

    Bounds flat{0, 1, 0, 2, 4, 4};  // only the flat axis grows, by 5 % of the largest extent
    widenVisibleBounds(flat);
    expectBounds(flat, {0, 1, 0, 2, 3.9, 4.1});

    EXPECT_EQ(originAxesLength(std::nullopt), 1.0);
    EXPECT_NEAR(originAxesLength(Bounds{0, 1, 0, 1, 0, 1}), 1.2 * std::sqrt(3.0), 1e-12);
}

TEST(ViewCamera, AxisViewsLookAtTheBoundsFromEitherSide)
{
    struct Case {
        int view;
        Point3 position;
        Point3 up;
    };
    // The number picks the axis and its sign the side. Without bounds the camera stands 3 away,
    // and Z is up except when looking along Z itself.
    const Case empty[] = {{1, {3, 0, 0}, {0, 0, 1}},  {-1, {-3, 0, 0}, {0, 0, 1}},
                          {2, {0, 3, 0}, {0, 0, 1}},  {-2, {0, -3, 0}, {0, 0, 1}},
                          {3, {0, 0, 3}, {0, 1, 0}},  {-3, {0, 0, -3}, {0, 1, 0}}};
    for (const Case& c : empty) {
        const CameraPose pose = axisViewPose(c.view, std::nullopt);
        expectNear(pose.focalPoint, {0, 0, 0});
        expectNear(pose.position, c.position);
        expectNear(pose.viewUp, c.up);
    }
    // The distance is 2.5 times the box diagonal, measured from the box centre.
    const double d = 2.5 * std::sqrt(12.0);
    const CameraPose pose = axisViewPose(-2, Bounds{0, 2, 0, 2, 0, 2});
    expectNear(pose.focalPoint, {1, 1, 1});
    expectNear(pose.position, {1, 1 - d, 1});
}

TEST(ViewCamera, SketchViewFramesThePlaneSquareOrTheGeometry)
{
    const SketchPlane xy;
    CameraPose pose = sketchViewPose(xy, std::nullopt, 400, 400);
    EXPECT_NEAR(pose.parallelScale, 0.55, 1e-12);
    expectNear(pose.focalPoint, {0, 0, 0});
    expectNear(pose.position, {0, 0, 2.5});
    expectNear(pose.viewUp, {0, 1, 0});
    // A wide window keeps the height; a tall one fits the width.
    EXPECT_NEAR(sketchViewPose(xy, std::nullopt, 800, 400).parallelScale, 0.55, 1e-12);
    // At half the width for the same height, the scale doubles from 0.55 to 1.1 so that the square
    // still fits across.
    pose = sketchViewPose(xy, std::nullopt, 200, 400);
    EXPECT_NEAR(pose.parallelScale, 1.1, 1e-12);
    expectNear(pose.position, {0, 0, 4.4});

    // A box above the YZ plane: framed in the plane's own coordinates, backed off past it.
    const SketchPlane yz{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The in-plane extents are 2 and 1, so the scale is 0.55 * 2 = 1.1. The focal point stays on
    // the plane at x = 0. With size 3 the distance is the larger of 7.5 and 2 * 3 + 3 = 9, where
    // the last 3 is the top of the box.
    pose = sketchViewPose(yz, Bounds{1, 3, 2, 4, -1, 0}, 400, 400);
    const double size = std::sqrt(4.0 + 4.0 + 1.0);
    expectNear(pose.focalPoint, {0, 3, -0.5});
    EXPECT_NEAR(pose.parallelScale, 1.1, 1e-12);
    expectNear(pose.position, {std::max(2.5 * size, 2.0 * size + 3.0), 3, -0.5});
    expectNear(pose.viewUp, {0, 0, 1});
}

TEST(ViewCamera, WidgetAndDisplayPositionsConvertBothWays)
{
    // Two display pixels per widget pixel. Widget Y runs down and display Y up, so row 0 maps to
    // (100 - 1 - 0) * 2 = 198 and row 99 to 0.
    const ViewSizes sizes{200, 100, 400, 200};
    ASSERT_TRUE(sizes.usable());
    auto d = widgetToDisplay(sizes, 0, 0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 198.0);
    d = widgetToDisplay(sizes, 199.5, 99);
    EXPECT_DOUBLE_EQ(d[0], 399.0);
    EXPECT_DOUBLE_EQ(d[1], 0.0);
    const auto w = displayToWidget(sizes, 123.0, 45.0);
    const auto back = widgetToDisplay(sizes, w[0], w[1]);
    EXPECT_NEAR(back[0], 123.0, 1e-12);
    EXPECT_NEAR(back[1], 45.0, 1e-12);
    EXPECT_FALSE((ViewSizes{200, 100, 0, 200}.usable()));
    EXPECT_FALSE((ViewSizes{0.5, 100, 400, 200}.usable()));
}
