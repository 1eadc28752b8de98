// The arithmetic of the rotation and translation tools: where their panels go, the signed turn
// that a pointer step adds, and how their numbers are written.
#include "geometry/window/sketchtransformtools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vrix::geoview;

TEST(ToolPanelPosition, SitsRightOfAndAboveTheAnchorAndStaysEightPixelsInside)
{
    const QSize window(800, 600);
    const QSize widget(400, 300);  // two device pixels per widget pixel
    const QSize panel(100, 30);
    struct Case {
        QPointF display;
        QPoint expected;
    } const cases[] = {
        // Middle: x = 200 + 16, y = 300 - 150 - 30 - 17.
        {{400.0, 300.0}, {216, 103}},
        // Right edge: clamped to 400 - 100 - 8.
        {{790.0, 300.0}, {292, 103}},
        // Top edge: y would be negative.
        {{400.0, 599.0}, {216, 8}},
        // Low anchor: the panel stays above it.
        {{400.0, 0.0}, {216, 253}},
        // Left of the view.
        {{-500.0, 300.0}, {8, 103}},
    };
    for (const Case& c : cases) {
        QPoint at;
        ASSERT_TRUE(toolPanelPosition(c.display, window, widget, panel, at));
        EXPECT_EQ(at, c.expected) << c.display.x() << ", " << c.display.y();
    }
    // A panel wider than the widget keeps 8 pixels on the left; no render window, no place.
    QPoint at;
    ASSERT_TRUE(toolPanelPosition({400.0, 300.0}, window, QSize(80, 300), panel, at));
    EXPECT_EQ(at.x(), 8);
    EXPECT_FALSE(toolPanelPosition({1.0, 1.0}, QSize(0, 600), widget, panel, at));
}

TEST(SignedTurn, IsSignedAboutTheNormalAndLengthFree)
{
    const Point3 z{0, 0, 1};
    EXPECT_NEAR(signedTurnDegrees({1, 0, 0}, {0, 2, 0}, z), 90.0, 1e-12);
    EXPECT_NEAR(signedTurnDegrees({1, 0, 0}, {0, -3, 0}, z), -90.0, 1e-12);
    EXPECT_NEAR(signedTurnDegrees({1, 0, 0}, {0, 2, 0}, {0, 0, -1}), -90.0, 1e-12);
    EXPECT_NEAR(std::abs(signedTurnDegrees({1, 0, 0}, {-1, 1e-300, 0}, z)), 180.0, 1e-9);
    // On a vertical plane the turn is measured about that plane's normal.
    EXPECT_NEAR(signedTurnDegrees({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), 90.0, 1e-12);
}

TEST(ProjectOntoPlane, DropsTheNormalPart)
{
    const Point3 p = projectOntoPlane({1, 2, 5}, {0, 0, 1}, {0, 0, 1});
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
    EXPECT_DOUBLE_EQ(p.z, 1.0);
}

TEST(TransformToolText, OneDecimalOnlyWhileFollowingThePointer)
{
    EXPECT_EQ(rotationAngleText(12.345, true), "12.3");
    EXPECT_EQ(rotationAngleText(0.04, true), "0");
    EXPECT_EQ(rotationAngleText(12.345, false), "12.345");
    EXPECT_EQ(rotationAngleText(-0.0, false), "0");
    EXPECT_EQ(translationOffsetText(10.26, true, true), "10.3");
    // Inches keep their digits while dragging: a tenth of an inch is too coarse.
    EXPECT_EQ(translationOffsetText(0.3937007874, true, false), "0.3937007874");
    EXPECT_EQ(translationOffsetText(10.26, false, true), "10.26");
}
