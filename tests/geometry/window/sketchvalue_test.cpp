// Typed values of the geometry view's value panel: one table per kind, the number format, the
// creation panel's kind and reference data, and the panel's place beside its anchor.
#include "geometry/model/shapebuilders.h"
#include "geometry/window/sketchvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vrix::geoview;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

// Compares component by component, so a failure names the axis that is off. The default tolerance
// allows for rounding only; a caller passes its own where trigonometry or a tighter check calls
// for it.
void expectNear(Point3 a, Point3 b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Gathers what the parser hands back through its return value and two reference arguments. The
// point means something only when ok is true, and the message is compared only for refused text.
struct Outcome {
    bool ok = false;
    Point3 point;
    QString message;
};

// Starts from a fresh Outcome on each call, so a point or message left by an earlier parse cannot
// make a later check pass.
Outcome parse(const ValueContext& c, const char* text)
{
    Outcome o;
    o.ok = parseTypedValue(c, QString::fromUtf8(text), o.point, o.message);
    return o;
}

ValueContext onXY(int kind)
{
    ValueContext c;
    c.kind = kind;
    return c;
}

// These texts are compared word for word, so a change of wording in the parser has to be repeated
// here. The handle test at the end of the parsing tests expects this same coordinate message.
const char* const kTwoCoordinates = "Enter the two coordinates separated by a comma.";
const char* const kFinite = "Enter finite coordinates.";
const char* const kPositive = "Enter a positive, finite value.";
const char* const kTolerance =
    "The value is below the geometry tolerance or outside the supported range.";
const char* const kSides = "Enter an integer side count from 3 to 128.";

}  // namespace

TEST(SketchValue, CoordinatesSplitOnCommaSemicolonOrSpace)
{
    ValueContext c = onXY(ValueKind::Coordinates);
    c.unitFactor = 0.001;
    struct Case {
        const char* text;
        const char* message;  // empty: accepted as (12, 5) mm
    };
    // A separator may be surrounded by blanks, so a tab followed by a semicolon still counts as
    // one. The number of parts decides first: "12" and "12, 5, 3" get the two-coordinates message,
    // while "nan 1" splits into two parts and is then refused as not finite.
    const Case cases[] = {{"12, 5", ""},       {"12;5", ""},          {"12 5", ""},
                          {" 12 ,  5 ", ""},   {"12\t;5", ""},        {"12", kTwoCoordinates},
                          {"12, 5, 3", kTwoCoordinates}, {"", kTwoCoordinates},
                          {"12, five", kFinite}, {"12, inf", kFinite}, {"nan 1", kFinite}};
    for (const Case& k : cases) {
        const Outcome o = parse(c, k.text);
        EXPECT_EQ(o.ok, *k.message == 0) << k.text;
        if (o.ok)
            expectNear(o.point, {0.012, 0.005, 0.0});
        else
            EXPECT_EQ(o.message, k.message) << k.text;
    }
}

// The typed pair belongs to the two world axes other than the normal's dominant one, not to the
// plane's own U and V. The third coordinate is then found from the plane.
TEST(SketchValue, CoordinatesFillThePlanesTwoWorldAxes)
{
    ValueContext c = onXY(ValueKind::Coordinates);
    c.plane = presetPlane(1);  // YZ, normal along X
    // Moves the plane to x = 2, so the expected X can come only from the plane. The base point of
    // 7, 7, 7 differs from every expected coordinate and would show up if it leaked into the
    // result.
    c.plane.origin = {2.0, 0.0, 0.0};
    c.normalAxis = dominantAxis(c.plane.normal());
    c.basePoint = {7.0, 7.0, 7.0};
    Outcome o = parse(c, "3, 4");
    ASSERT_TRUE(o.ok);
    expectNear(o.point, {2.0, 3.0, 4.0});

    // A tilted face plane: the typed pair fills X and Y, Z is solved onto the plane.
    SketchPlane tilted;
    // U rises by 0.5 in Z for each 1 in X, so the plane is z = 1 + 0.5x. Its normal points along
    // (-0.5, 0, 1), which makes Z dominant, and typing 2, 3 has to give z = 2.
    tilted.origin = {0.0, 0.0, 1.0};
    tilted.u = normalized({1.0, 0.0, 0.5});
    tilted.v = {0.0, 1.0, 0.0};
    c.plane = tilted;
    c.normalAxis = dominantAxis(tilted.normal());
    ASSERT_EQ(c.normalAxis, 2);
    o = parse(c, "2, 3");
    ASSERT_TRUE(o.ok);
    // Compared exactly, because the typed numbers must come through unchanged. Only Z is computed,
    // and contains() checks that.
    EXPECT_EQ(o.point.x, 2.0);
    EXPECT_EQ(o.point.y, 3.0);
    EXPECT_TRUE(tilted.contains(o.point));
    EXPECT_EQ(inPlaneAxisLetters(0), "Y, Z");
    EXPECT_EQ(inPlaneAxisLetters(1), "X, Z");
    EXPECT_EQ(inPlaneAxisLetters(2), "X, Y");
}

// A length or radius says how far to go; the anchor and the unit direction in the context say from
// where and which way.
TEST(SketchValue, LengthsAndRadiiFromTheirAnchor)
{
    ValueContext line = onXY(ValueKind::Length);
    line.tool = CreationTool::Line;
    line.construction.lineStartPlaced = true;
    line.construction.lineStart = {1.0, 1.0, 0.0};
    line.direction = {0.0, 1.0, 0.0};
    struct Case {
        double unitFactor;
        const char* text;
        const char* message;
        double length;
    };
    // The whole text must be one number, so "1 2" is refused rather than split. "1e400" overflows
    // a double and therefore gets the message for values that are not finite, not the tolerance
    // one.
    const Case cases[] = {{1.0, "2.5", "", 2.5},        {0.001, "30", "", 0.03},
                          {1.0, "0", kPositive, 0},     {1.0, "-3", kPositive, 0},
                          {1.0, "two", kPositive, 0},   {1.0, "1 2", kPositive, 0},
                          {1.0, "0.0000005", kTolerance, 0}, {0.001, "0.0005", kTolerance, 0},
                          {1.0, "1e400", kPositive, 0}};
    for (const Case& k : cases) {
        // One context serves all rows, so the factor is set anew each time; otherwise a millimetre
        // row would change the meaning of the next one.
        line.unitFactor = k.unitFactor;
        const Outcome o = parse(line, k.text);
        EXPECT_EQ(o.ok, *k.message == 0) << k.text;
        if (o.ok)
            expectNear(o.point, {1.0, 1.0 + k.length, 0.0});
        else
            EXPECT_EQ(o.message, k.message) << k.text;
    }

    // Radius of a circle, and the ellipse's minor radius no greater than its major one.
    ValueContext circle = onXY(ValueKind::Radius);
    circle.tool = CreationTool::Circle;
    circle.construction.circleCenterPlaced = true;
    circle.construction.circleCenter = {0.0, 0.0, 0.0};
    // The direction points to negative X, so a positive radius of 0.5 ends at x = -0.5. The sign
    // of the position comes from here and not from the typed number.
    circle.direction = {-1.0, 0.0, 0.0};
    Outcome o = parse(circle, "0.5");
    ASSERT_TRUE(o.ok);
    expectNear(o.point, {-0.5, 0.0, 0.0});

    ValueContext ellipse = onXY(ValueKind::Radius);
    ellipse.tool = CreationTool::Ellipse;
    // Two points placed means that the centre and the end of the major axis are known, so the
    // typed value is the minor radius. Here A = 3 - 1 = 2: a value of 2 is still accepted, because
    // equal radii are allowed, and 2.001 is refused.
    ellipse.construction.ellipsePointCount = 2;
    ellipse.construction.ellipseCenter = {1.0, 0.0, 0.0};
    ellipse.construction.ellipseMajorPoint = {3.0, 0.0, 0.0};
    ellipse.direction = {0.0, 1.0, 0.0};
    EXPECT_TRUE(parse(ellipse, "2").ok);
    o = parse(ellipse, "2.001");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, "The minor radius B must be no greater than the major radius A.");
    // While A is being chosen there is no such limit.
    ellipse.construction.ellipsePointCount = 1;
    // With only the centre placed the value is A itself, so 5 passes although the stored major
    // point is still 2 away.
    EXPECT_TRUE(parse(ellipse, "5").ok);
}

// The start point fixes the radius at 2 and the zero direction. A typed 90 turns it to (0, 2, 0),
// or to (0, -2, 0) when the sweep sign is -1. The typed angle itself stays positive.
TEST(SketchValue, ArcAngleBelowHalfATurnOnTheCursorsSide)
{
    ValueContext c = onXY(ValueKind::ArcAngle);
    c.tool = CreationTool::Arc;
    c.construction.arcStep = 2;
    c.construction.arcCenter = {0.0, 0.0, 0.0};
    c.construction.arcStart = {2.0, 0.0, 0.0};
    Outcome o = parse(c, "90");
    ASSERT_TRUE(o.ok);
    expectNear(o.point, {0.0, 2.0, 0.0}, 1e-12);
    c.arcSweepSign = -1.0;
    o = parse(c, "90");
    ASSERT_TRUE(o.ok);
    expectNear(o.point, {0.0, -2.0, 0.0}, 1e-12);
    EXPECT_TRUE(parse(c, "179.9").ok);
    // The upper limit is exclusive: 179.9 passes just before, and exactly 180 is refused.
    for (const char* refused : {"180", "270"}) {
        o = parse(c, refused);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, "The current arc tool accepts angles greater than 0 and less than "
                             "180 degrees.");
    }
    EXPECT_EQ(parse(c, "0").message, kPositive);
    // Positive, so it passes the check that stops 0, but at radius 2 the end would lie only about
    // 3.5e-16 from the start. That leaves no usable arc, hence the message of its own.
    EXPECT_EQ(parse(c, "1e-14").message, "Choose a valid arc angle for this radius.");
}

TEST(SketchValue, RectangleKeepsTheCursorsQuadrant)
{
    ValueContext c = onXY(ValueKind::Rectangle);
    c.tool = CreationTool::Rectangle;
    c.unitFactor = 0.001;
    c.construction.rectangleCornerPlaced = true;
    c.construction.rectangleCorner = {0.1, 0.1, 0.0};
    // The opposite corner goes to smaller X and larger Y: 0.1 - 0.030 = 0.07 and 0.1 + 0.020 =
    // 0.12.
    c.quadrant = {-1.0, 1.0};
    Outcome o = parse(c, "30, 20");
    ASSERT_TRUE(o.ok);
    expectNear(o.point, {0.07, 0.12, 0.0}, 1e-15);
    EXPECT_EQ(parse(c, "30").message, "Enter width and height separated by a comma.");
    // Width and height are sizes, so a minus sign is refused rather than taken as a direction; the
    // quadrant alone decides that. The last text is positive but scales to 5e-7, below the
    // tolerance.
    for (const char* refused : {"0, 20", "30, -2", "30, x", "0.0005, 20"})
        EXPECT_EQ(parse(c, refused).message,
                  "Enter positive width and height above the geometry tolerance.")
            << refused;
}

TEST(SketchValue, PolygonRadiusAndSideCount)
{
    ValueContext c = onXY(ValueKind::Polygon);
    c.tool = CreationTool::Polygon;
    c.unitFactor = 0.001;
    c.polygonSides = 6;
    c.construction.polygonCenterPlaced = true;
    c.construction.polygonCenter = {0.0, 0.0, 0.0};
    c.direction = {0.0, 1.0, 0.0};
    struct Case {
        const char* text;
        const char* message;
        // Tells how far the parser got. The test starts with -1, so a row that expects -1 says the
        // count was not written before the refusal.
        int sides;  // written even when refused
    };
    // A radius alone keeps the context's six sides. The limits 3 and 128 are themselves accepted.
    // A count out of range is still handed back, 6.5 gives 0, and a bad radius or a wrong number
    // of parts stops before the count is touched.
    const Case cases[] = {{"50", "", 6},
                          {"50, 8", "", 8},
                          {"50;3", "", 3},
                          {"50, 128", "", 128},
                          {"50, 2", kSides, 2},
                          {"50, 129", kSides, 129},
                          {"50, 6.5", kSides, 0},
                          {"0, 6", "Enter a positive finite radius above the geometry tolerance.", -1},
                          {"50, 6, 1", "Enter radius, sides (for example 50, 6).", -1},
                          {"", "Enter radius, sides (for example 50, 6).", -1}};
    for (const Case& k : cases) {
        Point3 vertex;
        int sides = -1;
        QString message;
        const bool ok = parsePolygonValue(c, QString::fromUtf8(k.text), vertex, sides, message);
        EXPECT_EQ(ok, *k.message == 0) << k.text;
        EXPECT_EQ(sides, k.sides) << k.text;
        if (ok)
            expectNear(vertex, {0.0, 0.05, 0.0});
        else
            EXPECT_EQ(message, k.message) << k.text;
    }
    // Without a centre nothing reads.
    c.construction.polygonCenterPlaced = false;
    // Goes through the general parser this time, which must reach the same polygon reading. A
    // missing centre gives the format message even though "50" is well formed.
    EXPECT_EQ(parse(c, "50").message, "Enter radius, sides (for example 50, 6).");
}

TEST(SketchValue, SignedPullDistanceAndRevolveAngle)
{
    ValueContext c = onXY(ValueKind::PullOrRevolve);
    c.unitFactor = 0.001;
    Outcome o = parse(c, "-5");
    ASSERT_TRUE(o.ok);
    // The result is a single number, so it travels in the point's X and is not a position. The
    // minus sign survives: -5 mm becomes -0.005.
    EXPECT_DOUBLE_EQ(o.point.x, -0.005);
    // "1e-10" is not zero as typed, but scales to 1e-13 and is refused with the zero case.
    for (const char* refused : {"0", "1e-10", "x", "inf"})
        EXPECT_EQ(parse(c, refused).message, "Enter a finite, nonzero signed pull distance.")
            << refused;

    // The same kind now reads degrees. The factor goes back to 1 so that the millimetre scale of
    // the distance cases plays no part in the angle checks.
    c.revolveMode = true;
    c.unitFactor = 1.0;
    // A full turn is accepted in both directions, so the range includes its ends; 360.5 lies just
    // outside.
    EXPECT_EQ(parse(c, "360").point.x, 360.0);
    EXPECT_EQ(parse(c, "-360").point.x, -360.0);
    EXPECT_EQ(parse(c, "360.5").message, "The revolution angle must be between -360° and 360°.");
    EXPECT_EQ(parse(c, "0").message, "Enter a finite, nonzero revolution angle.");
}

TEST(SketchValue, RoundRadiusIsTriedOnTheCorner)
{
    ValueContext c = onXY(ValueKind::RoundRadius);
    c.unitFactor = 0.001;
    // Two edges of 0.1 meet at a right angle in the origin. There a rounding touches each edge one
    // radius away from the corner, so 10 mm fits, while 500 mm would need 0.5 of edge.
    ASSERT_TRUE(vrix::geometry::lineEdge({0, 0, 0}, {0.1, 0, 0}, c.roundFirst));
    ASSERT_TRUE(vrix::geometry::lineEdge({0, 0, 0}, {0, 0.1, 0}, c.roundSecond));
    // A valid number is refused while roundReady is false, with the same text as for a number that
    // cannot be read. The same "10" succeeds once the flag is set.
    EXPECT_EQ(parse(c, "10").message, "Enter a positive radius.");
    c.roundReady = true;
    Outcome o = parse(c, "10");
    ASSERT_TRUE(o.ok);
    EXPECT_DOUBLE_EQ(o.point.x, 0.01);
    EXPECT_EQ(parse(c, "ten").message, "Enter a positive radius.");
    EXPECT_EQ(parse(c, "500").message,
              "The radius is too large for these edges. Enter a smaller radius.");
}

// Radius and sweep come back in value, a coordinate pair in point; the mode decides which of the
// two a caller may read.
TEST(SketchValue, HandleValues)
{
    const SketchPlane xy;
    struct Case {
        HandleValueMode mode;
        const char* text;
        bool ok;
        double value;
    };
    // Only the radius is scaled by the unit factor: 20 becomes 0.02, but 359.9 stays 359.9. A
    // sweep may pass half a turn here, unlike in the arc creation tool, though a full 360 is
    // refused.
    const Case cases[] = {{HandleValueMode::Radius, "20", true, 0.02},
                          {HandleValueMode::Radius, "0", false, 0},
                          {HandleValueMode::Sweep, "359.9", true, 359.9},
                          {HandleValueMode::Sweep, "360", false, 0},
                          {HandleValueMode::Sweep, "-10", false, 0}};
    for (const Case& k : cases) {
        Point3 point;
        double value = 0.0;
        QString message;
        EXPECT_EQ(parseHandleText(k.mode, k.text, xy, 2, 0.001, point, value, message), k.ok)
            << k.text;
        if (k.ok)
            EXPECT_DOUBLE_EQ(value, k.value);
        else
            EXPECT_EQ(message, "Enter a positive radius, or a sweep greater than 0 and less "
                               "than 360 degrees.");
    }
    // Starts at 9, 9, 9 so that a Z left unwritten would be noticed; the plane has to bring it to
    // 0.
    Point3 point{9, 9, 9};
    double value = 0.0;
    QString message;
    ASSERT_TRUE(parseHandleText(HandleValueMode::Coordinates, "10; 20", xy, 2, 0.001, point,
                                value, message));
    expectNear(point, {0.01, 0.02, 0.0});
    EXPECT_FALSE(parseHandleText(HandleValueMode::Coordinates, "10", xy, 2, 1.0, point, value,
                                 message));
    EXPECT_EQ(message, kTwoCoordinates);
}

TEST(SketchValue, NumberFormat)
{
    // The value is already in display units, as the division by 0.001 in the second row shows. The
    // flags tell whether the user is typing and whether the unit is millimetres.
    struct Case {
        double value;
        PanelNumber what;
        bool typing;
        bool mm;
        const char* text;
    };
    // Millimetres that are only shown get one decimal, other lengths up to twelve digits without
    // trailing zeros. A length or angle that rounds to nothing is written as "0", never "-0" or
    // "0.0", so -0.04 mm gives "0". The round radius differs: 0.04 mm stays "0.0".
    const Case cases[] = {{12.5, PanelNumber::Length, false, true, "12.5"},
                          {0.0125 / 0.001, PanelNumber::Length, true, true, "12.5"},
                          {0.0125, PanelNumber::Length, false, false, "0.0125"},
                          {0.0125, PanelNumber::Length, true, false, "0.0125"},
                          {0.04, PanelNumber::Length, false, true, "0"},
                          {-0.04, PanelNumber::Length, false, true, "0"},
                          {-0.0, PanelNumber::Length, false, false, "0"},
                          {-0.0, PanelNumber::Length, true, true, "0"},
                          {1.0 / 3.0, PanelNumber::Length, false, false, "0.333333333333"},
                          {44.96, PanelNumber::Angle, false, false, "45.0"},
                          {0.03, PanelNumber::Angle, false, false, "0"},
                          {0.04, PanelNumber::RoundRadius, false, true, "0.0"},
                          {0.0125, PanelNumber::RoundRadius, false, false, "0.0125"}};
    for (const Case& k : cases)
        EXPECT_EQ(formatPanelValue(k.value, k.what, k.typing, k.mm), k.text) << k.value;
}

TEST(SketchValue, CreationPanelKindAndReference)
{
    const SketchPlane xy;
    // Fixes the XY plane, millimetres and six sides, so each call varies only the tool, the placed
    // points, the cursor and whether the user is typing.
    auto panel = [&](CreationTool tool, const SketchConstruction& c, Point3 cursor,
                     bool typing = false) {
        return creationPanel(tool, c, xy, 2, 0.001, QStringLiteral("mm"), 6, cursor, typing);
    };
    SketchConstruction none;
    // A tool with nothing placed yet asks for a position. The cursor is divided by the factor:
    // 0.0125 / 0.001 = 12.5.
    CreationPanel p = panel(CreationTool::Point, none, {0.0125, -0.002, 0});
    EXPECT_EQ(p.kind, ValueKind::Coordinates);
    EXPECT_EQ(p.caption, "X, Y");
    EXPECT_EQ(p.value, "12.5, -2.0");

    SketchConstruction line;
    line.lineStartPlaced = true;
    p = panel(CreationTool::Line, line, {0, 0.0125, 0.3});  // the normal part does not count
    EXPECT_EQ(p.kind, ValueKind::Length);
    EXPECT_EQ(p.caption, "L");
    EXPECT_EQ(p.value, "12.5");
    // The panel hands out a unit direction, which is what the length parser needs to turn a typed
    // number back into a point on the cursor's side.
    expectNear(p.direction, {0, 1, 0});
    EXPECT_EQ(panel(CreationTool::Line, line, {0, 0.0125, 0}, true).value, "12.5");
    // On the start itself the direction falls back to U.
    expectNear(panel(CreationTool::Line, line, {0, 0, 0}).direction, {1, 0, 0});

    SketchConstruction ellipse;
    ellipse.ellipsePointCount = 2;
    ellipse.ellipseMajorPoint = {0.02, 0, 0};
    p = panel(CreationTool::Ellipse, ellipse, {0.001, -0.005, 0});
    EXPECT_EQ(p.kind, ValueKind::Radius);
    EXPECT_EQ(p.caption, "B");
    // Only the part of the cursor across the major axis counts: 0.001 along X is dropped and the
    // side, negative Y, is kept.
    expectNear(p.direction, {0, -1, 0});
    ellipse.ellipsePointCount = 1;
    EXPECT_EQ(panel(CreationTool::Ellipse, ellipse, {0.01, 0, 0}).caption, "A");

    SketchConstruction arc;
    arc.arcStep = 2;
    arc.arcStart = {0.01, 0, 0};
    // The cursor is a quarter turn clockwise from the start. The panel shows 90 rather than 270
    // and keeps the side in the sweep sign.
    p = panel(CreationTool::Arc, arc, {0, -0.01, 0});
    EXPECT_EQ(p.kind, ValueKind::ArcAngle);
    EXPECT_EQ(p.value, "90.0");
    EXPECT_EQ(p.units, "°");
    EXPECT_EQ(p.arcSweepSign, -1.0);
    arc.arcStep = 1;
    EXPECT_EQ(panel(CreationTool::Arc, arc, {0, -0.01, 0}).caption, "R");

    SketchConstruction rectangle;
    rectangle.rectangleCornerPlaced = true;
    rectangle.rectangleCorner = {0.01, 0.01, 0};
    // Seen from the corner the cursor is at -5 mm and +30 mm. The text shows the sizes without a
    // sign, and the quadrant keeps the signs.
    p = panel(CreationTool::Rectangle, rectangle, {0.005, 0.04, 0});
    EXPECT_EQ(p.kind, ValueKind::Rectangle);
    EXPECT_EQ(p.value, "5.0, 30.0");
    EXPECT_EQ(p.quadrant, (std::array<double, 2>{-1.0, 1.0}));

    SketchConstruction polygon;
    polygon.polygonCenterPlaced = true;
    p = panel(CreationTool::Polygon, polygon, {0.05, 0, 0});
    EXPECT_EQ(p.kind, ValueKind::Polygon);
    EXPECT_EQ(p.caption, "R, sides");
    // The six is the side count passed in by the lambda; the radius is the cursor's distance from
    // the centre, 0.05 / 0.001.
    EXPECT_EQ(p.value, "50.0, 6");
}

TEST(SketchValue, PanelFlipsAtTheEdgesAndKeepsAnEightPixelMargin)
{
    const QSize panel(100, 30);
    const QSize widget(400, 300);
    struct Case {
        QPointF anchor;
        QPoint at;
    };
    // The gap to the anchor is 16 pixels: 100 + 16 = 116 and 150 - 30 - 16 = 104. With the margin,
    // x may be at most 400 - 100 - 8 = 292, so 350 + 16 flips to 350 - 16 - 100 = 234. At the top
    // 20 - 46 is negative, so y becomes 20 + 16 = 36.
    const Case cases[] = {
        {{100, 150}, {116, 104}},  // right of and above the anchor
        {{350, 150}, {234, 104}},  // would pass the right edge: left of it
        {{100, 20}, {116, 36}},    // would pass the top: below it
        {{380, 290}, {264, 244}},  // left of it, and no lower than the margin allows
        {{-50, 150}, {8, 104}},    // never left of the margin
    };
    for (const Case& k : cases)
        EXPECT_EQ(valuePanelPosition(k.anchor, panel, widget), k.at)
            << k.anchor.x() << "," << k.anchor.y();
    // A widget smaller than the panel keeps it at the margin.
    EXPECT_EQ(valuePanelPosition({10, 10}, panel, QSize(50, 20)), QPoint(8, 8));
}
