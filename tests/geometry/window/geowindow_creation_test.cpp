// The sketch creation tools driven by real clicks on the XY sketch plane: the steps, messages
// and request signals of each tool, the point tool, the typed polygon point, and the preview.
#include "windowfixture.h"

#include "geometry/kernel/edge.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <limits>
#include <memory>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// A sketch view of the XY plane with nothing shown: the plane's square [-0.55, 0.55] fills the
// 400 x 400 widget, and the automatic grid (0.2 m) snaps the clicks onto its nodes.
class GeoWindowCreation : public GeoWindowSketchTest {
protected:
    // The base fixture must run first, since the probe is read right after it. A fatal failure
    // here makes GoogleTest skip the test body, which is wanted: clicks at multiples of 0.2 come
    // back exactly as long as the grid step is 0.2.
    void SetUp() override
    {
        GeoWindowSketchTest::SetUp();
        ASSERT_DOUBLE_EQ(probe.gridSpacing(), 0.2);
    }

    // Takes plane coordinates and clicks the pixel they project to, so the tool sees a pixel
    // position and has to find the plane point itself.
    void clickAt(Point3 p) { click(Qt::LeftButton, probe.widgetPoint(p)); }
    // Takes a widget position, not a plane point, so a test can add pixel offsets. No button is
    // held, which keeps the move from being read as a drag.
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }

    // Flattens the arguments of one emission in signal order. An integer argument such as a side
    // count becomes a double too, and a value QVariant cannot convert reads as 0.
    static std::vector<double> doubles(const QList<QVariant>& arguments)
    {
        std::vector<double> values;
        for (const QVariant& v : arguments)
            values.push_back(v.toDouble());
        return values;
    }
};

// Compares one emission with the expected coordinates. One pixel is 1.1 / 400 = 0.00275 m, so a
// match within 1e-12 shows that the tool sent the snapped or computed value and not the raw pixel
// position.
void expectValues(const std::vector<double>& got, const std::vector<double>& want)
{
    // The size check has to be fatal because the loop indexes both vectors. It leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << "argument " << i;
}

}  // namespace

// Walks the line tool through a refused end, an accepted end and a fresh start. The refused click
// must leave the start in place, because the third click completes the line from it.
TEST_F(GeoWindowCreation, LineNeedsADifferentEndpointAndNeverChains)
{
    window.setSketchLinePlacement(true);
    // A spy records from its construction on, so it has to exist before the first click.
    QSignalSpy lines(&window, &geoWindow::sketchLineRequested);
    clickAt({0.2, 0.2, 0});
    EXPECT_EQ(lastMessage(),
              "Choose the line endpoint. Right-click or Esc cancels the unfinished line.");
    // A few pixels off lands on the same grid node: the same point.
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.2, 0}) + QPointF(4, -3));
    EXPECT_EQ(lastMessage(), "Choose a different line endpoint.");
    EXPECT_EQ(lines.count(), 0);
    // The refused click neither emitted a line nor dropped the start.
    EXPECT_TRUE(probe.construction().lineStartPlaced);

    clickAt({-0.2, 0.4, 0});
    // Fatal, because last() on an empty spy is not allowed.
    ASSERT_EQ(lines.count(), 1);
    // The six values are the start followed by the end, in x, y, z order.
    expectValues(doubles(lines.last()), {0.2, 0.2, 0, -0.2, 0.4, 0});
    EXPECT_EQ(lastMessage(), "Line created. Click to start another line.");
    EXPECT_FALSE(window.sketchConstructionInProgress());

    // The next click starts a new line; the last end is not reused.
    clickAt({0, 0, 0});
    EXPECT_EQ(lines.count(), 1);
    // A chaining tool would have taken (-0.2, 0.4) as the start and emitted a second line here.
    // Instead the count stays at 1 and the start is the clicked origin.
    EXPECT_TRUE(probe.construction().lineStartPlaced);
    EXPECT_EQ(probe.construction().lineStart.x, 0.0);
    EXPECT_EQ(probe.construction().lineStart.y, 0.0);
}

// The arc takes three clicks: centre, start, end. A refused click repeats its step with a new
// message and leaves the step number unchanged.
TEST_F(GeoWindowCreation, ArcStartAwayFromTheCentreEndHeldOnItsCircle)
{
    window.setSketchArcPlacement(true);
    QSignalSpy arcs(&window, &geoWindow::sketchArcRequested);
    clickAt({0, 0, 0});
    EXPECT_EQ(lastMessage(),
              "Choose the arc start point to set the radius. Right-click or Esc cancels.");
    clickAt({0, 0, 0});
    EXPECT_EQ(lastMessage(), "Choose an arc start point away from the center.");
    // Step 1 means that the centre is set and the start is awaited. The second click on the centre
    // would give radius 0, so the step does not advance.
    EXPECT_EQ(probe.construction().arcStep, 1);
    clickAt({0.2, 0, 0});
    EXPECT_EQ(lastMessage(), "Choose the arc endpoint. The marker follows the fixed radius. "
                             "Right-click or Esc cancels.");
    // Centre and start are marked.
    ASSERT_TRUE(probe.placedPoints()->GetVisibility());
    // The marker's mapper input holds one point for each placed click, so the refused click on the
    // centre has added none.
    EXPECT_EQ(vtkPolyDataMapper::SafeDownCast(probe.placedPoints()->GetMapper())
                  ->GetInput()
                  ->GetNumberOfPoints(),
              2);
    // On the start, or opposite it: no arc through collinear points.
    for (Point3 collinear : {Point3{0.2, 0, 0}, Point3{-0.4, 0, 0}}) {
        // With centre (0, 0) and start (0.2, 0) the radius is 0.2. The click at (-0.4, 0) is
        // brought onto the circle at (-0.2, 0), which lies on one line with the centre and the
        // start and so fixes no arc plane.
        clickAt(collinear);
        EXPECT_EQ(lastMessage(), "Choose a distinct, non-collinear arc endpoint.");
        EXPECT_EQ(probe.construction().arcStep, 2);
    }
    // A click off the circle gives the end on it, in the clicked direction.
    clickAt({0, 0.4, 0});
    // Exactly one arc also proves that the two collinear clicks emitted nothing.
    ASSERT_EQ(arcs.count(), 1);
    // Centre, start and end. The click at (0, 0.4) is 0.4 from the centre, so it is scaled back to
    // the radius 0.2 and gives the end (0, 0.2).
    expectValues(doubles(arcs.last()), {0, 0, 0, 0.2, 0, 0, 0, 0.2, 0});
    EXPECT_EQ(lastMessage(), "Arc created. Click to choose another arc center.");
}

// Runs five tools through one table of clicks and expected messages, then checks what each tool
// emitted. Each sequence contains at least one refused click, so the messages cover the retry as
// well as the normal path.
TEST_F(GeoWindowCreation, CircleEllipseCurveRectangleAndPolygon)
{
    // One click and the message that must stand after it.
    struct Step {
        Point3 at;
        const char* message;
    };
    // The arming setter is held as a member pointer, so one loop can switch each tool on and off.
    struct Tool {
        void (geoWindow::*arm)(bool);
        std::vector<Step> steps;
    };
    // The refused clicks are degenerate in different ways. The ellipse click (0.2, 0) lies on the
    // major axis and gives minor radius 0; the rectangle click (0.4, 0) shares y with the first
    // corner and gives height 0; the others repeat a point already placed. The row after a refusal
    // continues the same construction.
    const Tool tools[] = {
        {&geoWindow::setSketchCirclePlacement,
         {{{0, 0, 0}, "Choose the circle radius point. Right-click or Esc cancels."},
          {{0, 0, 0}, "Choose a circle radius point away from the center."},
          {{0, 0.2, 0}, "Circle created. Click to choose another circle center."}}},
        {&geoWindow::setSketchEllipsePlacement,
         {{{0, 0, 0}, "Choose the ellipse major radius and direction. Type/Tab for exact A. "
                      "RMB or Esc cancels."},
          {{0, 0, 0}, "Choose a major radius point away from the ellipse center."},
          {{0.4, 0, 0}, "Choose the perpendicular minor radius, up to A. Type/Tab for exact B. "
                        "RMB or Esc cancels."},
          {{0.2, 0, 0}, "Choose a nonzero minor radius no greater than the major radius."},
          // Beyond A the pick holds the point on the minor axis at A.
          {{0.2, -0.52, 0}, "Ellipse created. Click to choose another center."}}},
        {&geoWindow::setSketchCurvePlacement,
         {{{-0.4, 0, 0}, "Choose the curve middle point. Type/Tab for exact coordinates. RMB "
                         "or Esc cancels."},
          {{-0.4, 0, 0}, "Choose a middle point different from the curve start."},
          {{0, 0.2, 0}, "Choose the curve endpoint. Type/Tab for exact coordinates. RMB or Esc "
                        "cancels."},
          {{0, 0.2, 0}, "Choose a distinct endpoint defining a valid curve."},
          {{0.4, 0, 0}, "Curve created. Click to start another curve."}}},
        {&geoWindow::setSketchRectanglePlacement,
         {{{0, 0, 0}, "Choose the opposite rectangle corner. Type/Tab for width, height. RMB or "
                      "Esc cancels."},
          {{0.4, 0, 0}, "Choose a rectangle with nonzero width and height above the geometry "
                        "tolerance."},
          {{0.4, -0.2, 0}, "Rectangle edges created. Click to start another rectangle."}}},
        {&geoWindow::setSketchPolygonPlacement,
         {{{0, 0, 0}, "Choose the first polygon vertex. Type radius, sides (for example 50, 6); "
                      "RMB/Esc cancels."},
          {{0, 0, 0}, "Choose a nonzero radius with 3–128 sides and edge lengths above the "
                      "geometry tolerance."},
          {{0.2, 0.2, 0}, "6-sided polygon edges created. Click another centre to continue."}}},
    };
    // The spies are made before the loop and outlive it, so a count of 1 at the end also rules out
    // emissions from refused clicks and from the other tools' turns.
    QSignalSpy circles(&window, &geoWindow::sketchCircleRequested);
    QSignalSpy ellipses(&window, &geoWindow::sketchEllipseRequested);
    QSignalSpy curves(&window, &geoWindow::sketchCurveRequested);
    QSignalSpy rectangles(&window, &geoWindow::sketchRectangleRequested);
    QSignalSpy polygons(&window, &geoWindow::sketchPolygonRequested);
    for (const Tool& tool : tools) {
        (window.*tool.arm)(true);
        for (const Step& step : tool.steps) {
            // The message is read after each click, before the next one can replace it.
            clickAt(step.at);
            EXPECT_EQ(lastMessage(), step.message);
        }
        // Checked while the tool is still armed: finishing the shape ends the construction by
        // itself, without the switch-off below.
        EXPECT_FALSE(window.sketchConstructionInProgress());
        (window.*tool.arm)(false);
    }
    ASSERT_EQ(circles.count(), 1);
    // Centre, radius point and plane normal. The radius point is sent as a point, not as a length.
    expectValues(doubles(circles.last()), {0, 0, 0, 0, 0.2, 0, 0, 0, 1});
    ASSERT_EQ(ellipses.count(), 1);
    // Centre, major end, minor end and normal. The last click (0.2, -0.52) loses its part along
    // the major axis and is limited to A = 0.4, which gives (0, -0.4).
    expectValues(doubles(ellipses.last()), {0, 0, 0, 0.4, 0, 0, 0, -0.4, 0, 0, 0, 1});
    ASSERT_EQ(curves.count(), 1);
    // Start, middle and end, in the order they were clicked.
    expectValues(doubles(curves.last()), {-0.4, 0, 0, 0, 0.2, 0, 0.4, 0, 0});
    ASSERT_EQ(rectangles.count(), 1);
    // The two opposite corners, then the directions (1, 0, 0) and (0, 1, 0) along which the sides
    // run.
    expectValues(doubles(rectangles.last()), {0, 0, 0, 0.4, -0.2, 0, 1, 0, 0, 0, 1, 0});
    ASSERT_EQ(polygons.count(), 1);
    // The side count follows nine coordinates: centre, vertex and normal. This test sets no count,
    // so 6 is the one already in force.
    EXPECT_EQ(polygons.last().at(9).toInt(), 6);
    EXPECT_EQ(probe.polygonSides(), 6);
}

// Feeds the polygon tool through the direct call instead of clicks. A point is refused when the
// polygon tool is not armed, when it is off the plane or when it is not finite, and a refused
// point must not start a construction.
TEST_F(GeoWindowCreation, PolygonPointFromOutside)
{
    QSignalSpy polygons(&window, &geoWindow::sketchPolygonRequested);
    const double inf = std::numeric_limits<double>::infinity();
    window.setSketchLinePlacement(true);
    window.placeSketchPolygonPoint(0, 0, 0);  // another tool armed
    EXPECT_FALSE(window.sketchConstructionInProgress());
    window.setSketchPolygonPlacement(true);
    window.placeSketchPolygonPoint(0, 0, 1e-6);  // off the plane
    window.placeSketchPolygonPoint(inf, 0, 0);
    // Covers both calls above: a height of 1e-6 is already too far from the plane, and an infinite
    // x is rejected.
    EXPECT_FALSE(window.sketchConstructionInProgress());
    window.setSketchPolygonSides(5);
    // These points lie between the 0.2 grid nodes and still arrive unchanged below, so the direct
    // call does not snap as a click does.
    window.placeSketchPolygonPoint(0.1, 0.1, 0);
    window.placeSketchPolygonPoint(0.1, 0.3, 0);
    ASSERT_EQ(polygons.count(), 1);
    // The last value is the side count 5, turned into a double by the helper.
    expectValues(doubles(polygons.last()), {0.1, 0.1, 0, 0.1, 0.3, 0, 0, 0, 1, 5});
    EXPECT_EQ(lastMessage(), "5-sided polygon edges created. Click another centre to continue.");
}

// A click that would place a point where a shown one already stands selects that point and
// requests nothing. Once the point is hidden, the same click requests a new one.
TEST_F(GeoWindowCreation, PointToolSelectsAShownPointInsteadOfDoublingIt)
{
    window.setPoint("Pnt1", 0.2, 0.2, 0);
    window.setSketchPointPlacement(true);
    settle();
    QSignalSpy requested(&window, &geoWindow::sketchPointRequested);
    QSignalSpy selected(&window, &geoWindow::pointSelected);
    // On the glyph, and 12 pixels away where the grid puts the new point on it.
    clickAt({0.2, 0.2, 0});
    // 12 pixels are about 0.033 m, less than half a grid step of 0.1, so the snapped position is
    // again (0.2, 0.2). The duplicate is thus recognised by the snapped point, not just by a hit
    // on the glyph.
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.2, 0}) + QPointF(12, 0));
    EXPECT_EQ(requested.count(), 0);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.last().at(0).toString(), "Pnt1");
    EXPECT_EQ(probe.highlightedPoint(), "Pnt1");
    // Hovering it shows no cursor cross.
    hoverAt(probe.widgetPoint({0.2, 0.2, 0}));
    EXPECT_EQ(probe.hoveredPoint(), "Pnt1");
    EXPECT_FALSE(probe.cursorMarker()->GetVisibility());

    window.setPointVisible("Pnt1", false);
    settle();
    clickAt({0.2, 0.2, 0});
    // Hiding is enough to lift the block; the point was not removed. The selection count below
    // stays at 2, so this click did not select as well.
    ASSERT_EQ(requested.count(), 1);
    expectValues(doubles(requested.last()), {0.2, 0.2, 0});
    EXPECT_EQ(selected.count(), 2);
}

// Follows the line preview through its states: before the start, with a start placed, after the
// pointer leaves and after Esc.
TEST_F(GeoWindowCreation, PreviewFollowsTheConstruction)
{
    window.setSketchLinePlacement(true);
    settle();
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    EXPECT_TRUE(probe.cursorMarker()->GetVisibility());
    EXPECT_FALSE(probe.rubberBand()->GetVisibility());
    EXPECT_FALSE(probe.placedPoints()->GetVisibility());
    // Before the start there is no segment, so the panel shows the snapped position. It is
    // read-only as long as nothing is being typed.
    ASSERT_TRUE(probe.valuePanel()->isVisible());
    EXPECT_EQ(probe.valueCaption()->text(), "X, Y");
    EXPECT_EQ(probe.valueEditor()->text(), "0.2, 0");
    EXPECT_EQ(probe.valueHint()->text(), "Add number");
    EXPECT_TRUE(probe.valueEditor()->isReadOnly());

    clickAt({0.2, 0, 0});
    hoverAt(probe.widgetPoint({0.2, 0.4, 0}));
    EXPECT_TRUE(probe.rubberBand()->GetVisibility());
    EXPECT_EQ(probe.valueCaption()->text(), "L");
    // With a start placed the panel changes from a position to a length: from (0.2, 0) to (0.2,
    // 0.4) is 0.4.
    EXPECT_EQ(probe.valueEditor()->text(), "0.4");

    // The rubber band is the segment from the start to the cursor, lifted off the plane.
    vtkPolyData* band = vtkPolyDataMapper::SafeDownCast(probe.rubberBand()->GetMapper())->GetInput();
    // Fatal, because both points are read by index below.
    ASSERT_EQ(band->GetNumberOfPoints(), 2);
    double a[3], b[3];
    band->GetPoint(0, a);
    band->GetPoint(1, b);
    EXPECT_NEAR(a[0], 0.2, 1e-12);
    EXPECT_NEAR(b[1], 0.4, 1e-12);
    // Only the sign of the lift is checked, so its amount can change without touching this test.
    EXPECT_GT(a[2], 0.0);

    // Leaving the view hides the cursor and the band; Esc forgets the start.
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is fine.
    QApplication::sendEvent(window.renderWidget(), &leave);
    settle();
    EXPECT_FALSE(probe.cursorMarker()->GetVisibility());
    EXPECT_FALSE(probe.rubberBand()->GetVisibility());
    EXPECT_FALSE(probe.valuePanel()->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.renderWidget(), &escape);
    EXPECT_EQ(lastMessage(), "Sketch construction cancelled. Click to start again.");
    EXPECT_FALSE(window.sketchConstructionInProgress());
}

// An end point close to the pointer wins over the grid, and the hint names the snap.
TEST_F(GeoWindowCreation, EndPointSnapMarksTheHint)
{
    vrix::geometry::Edge line;
    // Both ends lie halfway between grid lines in y, so a grid snap could not produce the expected
    // 0.1, 0.1.
    ASSERT_TRUE(vrix::geometry::lineEdge({-0.3, 0.1, 0}, {0.1, 0.1, 0}, line));
    // The curve is given twice under one name: as an exact edge and, in the next call, as the
    // polyline that is shown.
    window.setNativeEdge("Lin1", line);
    window.showEdgePolyline("Lin1", {{-0.3, 0.1, 0}, {0.1, 0.1, 0}});
    window.setSketchLinePlacement(true);
    settle();
    // 5 pixels from the end: the end, not the grid node, and the hint says so.
    hoverAt(probe.widgetPoint({0.1, 0.1, 0}) + QPointF(3, 4));
    EXPECT_EQ(probe.hoveredCurve(), "Lin1");
    EXPECT_EQ(probe.valueHint()->text(), "Endpoint · Add number");
    EXPECT_EQ(probe.valueEditor()->text(), "0.1, 0.1");
    // This position is 0.3 m below the line, about 109 pixels, so the curve must be let go and the
    // hint lose its prefix.
    hoverAt(probe.widgetPoint({0.2, -0.2, 0}));
    EXPECT_TRUE(probe.hoveredCurve().isEmpty());
    EXPECT_EQ(probe.valueHint()->text(), "Add number");
}
