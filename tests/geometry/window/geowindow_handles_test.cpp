// Handle editing in the view with real picks: Ctrl+click selection, the handle hit, a drag
// that carries a shared corner, click-and-move, typed handle values, refused positions and
// what the stage's own changes do to a running edit.
#include "windowfixture.h"

#include "geometry/model/shapebuilders.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QTest>

using namespace vrix::geoview::test;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

using PointMap = QMap<QString, Point3>;
using EdgeMap = QMap<QString, Edge>;

// Distance between two points. A comparison with exactly 0.0 demands equal coordinates, which is
// how the tests tell an untouched or shared point from one that is merely close.
double gap(Point3 p, Point3 q)
{
    return vrix::geometry::magnitude(vrix::geometry::subtract(p, q));
}

// Adds a spy for finished edits and helpers that put editable geometry on the sketch plane.
class GeoWindowHandles : public GeoWindowSketchTest {
protected:
    void SetUp() override
    {
        GeoWindowSketchTest::SetUp();
        // Can only be made after the base set-up. As a member of the derived class it is destroyed
        // before the inherited window it watches.
        edits = std::make_unique<QSignalSpy>(&window, &geoWindow::sketchGeometryEdited);
    }

    // Registers the exact edge first, then shows a polyline sampled from that same edge, so the
    // picked curve and the edited geometry agree.
    void showEdge(const QString& name, const Edge& edge)
    {
        window.setNativeEdge(name, edge);
        QList<Point3> polyline;
        for (const Point3& p : edge.sample(1e-3))
            polyline.append(p);
        window.showEdgePolyline(name, polyline);
        settle();
    }
    void showLine(const QString& name, Point3 a, Point3 b)
    {
        Edge line;
        // A failure leaves only this helper; the test goes on without the line and fails at a
        // later check.
        ASSERT_TRUE(vrix::geometry::lineEdge(a, b, line));
        showEdge(name, line);
    }
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
    // The text matters for typed characters: a digit needs it to reach the value editor, while Esc
    // and Return need none.
    void press(int key, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }
    // Argument 0 of the signal is the edited name, 1 the moved points, 2 the changed edges. Check
    // the spy's count before calling these, since last() needs an emission.
    PointMap editedPoints() { return edits->last().at(1).value<PointMap>(); }
    EdgeMap editedEdges() { return edits->last().at(2).value<EdgeMap>(); }

    // Held by pointer because the spy can be built only once the window is ready.
    std::unique_ptr<QSignalSpy> edits;
};

}  // namespace

// Lin1, Lin2 and Pnt1 meet at (0.2, 0); Lin3 touches none of them. Dragging the end of Lin1 must
// therefore change the first three and leave Lin3 out of the signal.
TEST_F(GeoWindowHandles, CtrlClickShowsTheHandlesAndADragCarriesTheSharedCorner)
{
    // Without snapping the dragged end follows the pointer. One pixel is about 0.00275 m, hence
    // the tolerance of 0.005 below.
    window.setSketchSnapEnabled(false);
    showLine("Lin1", {0, 0, 0}, {0.2, 0, 0});
    showLine("Lin2", {0.2, 0, 0}, {0.2, 0.2, 0});
    showLine("Lin3", {-0.3, -0.3, 0}, {-0.1, -0.3, 0});
    window.setPoint("Pnt1", 0.2, 0, 0);
    settle();
    QSignalSpy selected(&window, &geoWindow::sketchHandleSelected);

    // The middle of the line is far from both ends, so this picks the edge. Ctrl also switches
    // edit mode on, which the test has not done itself.
    click(Qt::LeftButton, probe.widgetPoint({0.1, 0, 0}), Qt::ControlModifier);
    EXPECT_TRUE(window.sketchEditModeEnabled());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).toString(), "Lin1");
    // Two handles, the start at index 0 and the end at index 1.
    EXPECT_EQ(probe.handles().kinds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(lastMessage(), "Drag a handle, or click it and move. Type an exact value. Release "
                             "a drag, click again or Enter to apply; Esc/RMB cancels.");
    EXPECT_TRUE(probe.handles().handleFaceActor()->GetVisibility());

    // Hovering the end handle marks it; the passive panel offers typing.
    const QPointF end = probe.widgetPoint({0.2, 0, 0});
    // A few pixels off must still hit the handle.
    hoverAt(end + QPointF(3, 2));
    EXPECT_EQ(probe.hoveredHandle(), 1);
    EXPECT_TRUE(probe.valuePanel()->isVisible());
    EXPECT_EQ(probe.valueHint()->text(), "Add number");

    const QPointF to = probe.widgetPoint({0.3, 0.1, 0});
    drag(Qt::LeftButton, end, to);
    ASSERT_EQ(edits->count(), 1);
    EXPECT_EQ(edits->last().at(0).toString(), "Lin1");
    const EdgeMap edges = editedEdges();
    // QMap returns its keys sorted, so the order is fixed. The missing Lin3 shows that unconnected
    // edges are not reported.
    ASSERT_EQ(edges.keys(), (QStringList{"Lin1", "Lin2"}));
    const Point3 corner = edges["Lin1"].valueAt(1.0);
    EXPECT_LT(gap(corner, {0.3, 0.1, 0}), 0.005);
    // The free ends must stay exactly where they were; only the corner is compared with a
    // tolerance.
    EXPECT_EQ(gap(edges["Lin1"].valueAt(0.0), {0, 0, 0}), 0.0);
    // Exact equality matters here: the corner is written as one point into both edges and the
    // point, so the sketch does not open by a rounding error.
    EXPECT_EQ(gap(edges["Lin2"].valueAt(0.0), corner), 0.0);
    EXPECT_EQ(gap(edges["Lin2"].valueAt(1.0), {0.2, 0.2, 0}), 0.0);
    ASSERT_EQ(editedPoints().keys(), QStringList{"Pnt1"});
    EXPECT_EQ(gap(editedPoints()["Pnt1"], corner), 0.0);
    // The entity stays chosen, its drag over.
    EXPECT_EQ(probe.handles().name(), "Lin1");
    EXPECT_FALSE(probe.handles().dragging());

    // Esc without a drag lets go of the entity.
    press(Qt::Key_Escape);
    EXPECT_FALSE(probe.handles().hasEntity());
    EXPECT_FALSE(probe.handles().handleFaceActor()->GetVisibility());
}

// Three rounds on the same handle: cancelled by Esc, committed without a move, and committed by a
// second click.
TEST_F(GeoWindowHandles, ClickAndMoveAppliesAtTheSecondClickAndEscRestores)
{
    window.setSketchSnapEnabled(false);
    showLine("Lin1", {0, 0, 0}, {0.2, 0, 0});
    ASSERT_TRUE(window.selectSketchEntity("Lin1"));
    settle();
    const QPointF start = probe.widgetPoint({0, 0, 0});

    // A click on a handle: it follows the pointer; Esc brings the original back.
    click(Qt::LeftButton, start);
    ASSERT_TRUE(probe.handles().dragging());
    // No button is held, so the handle follows because of the earlier click and not because of a
    // drag.
    hoverAt(probe.widgetPoint({-0.1, 0.1, 0}));
    EXPECT_TRUE(probe.handles().hasChanged());
    EXPECT_TRUE(probe.handles().guideActor()->GetVisibility());
    press(Qt::Key_Escape);
    EXPECT_FALSE(probe.handles().dragging());
    // Esc ends the move but keeps the entity chosen, so the next round can grab the handle without
    // selecting again.
    EXPECT_FALSE(probe.handles().hasChanged());
    EXPECT_EQ(probe.handles().name(), "Lin1");
    EXPECT_EQ(edits->count(), 0);

    // An unchanged commit says nothing.
    click(Qt::LeftButton, start);
    ASSERT_TRUE(probe.handles().dragging());
    press(Qt::Key_Return);
    EXPECT_FALSE(probe.handles().dragging());
    EXPECT_EQ(edits->count(), 0);

    click(Qt::LeftButton, start);
    // Stops 0.05 short of the target on purpose. The check allows 0.005, so the edit must use the
    // position of the second click, not the last hover.
    hoverAt(probe.widgetPoint({-0.05, 0.1, 0}));
    const QPointF target = probe.widgetPoint({-0.1, 0.1, 0});
    click(Qt::LeftButton, target);
    ASSERT_EQ(edits->count(), 1);
    EXPECT_LT(gap(editedEdges()["Lin1"].valueAt(0.0), {-0.1, 0.1, 0}), 0.005);
    // The second click's release went nowhere else: the entity is still chosen.
    EXPECT_EQ(probe.handles().name(), "Lin1");
}

// Both ends in one place would leave a line of length 0. Such a position is refused at commit, and
// the drag stays open until it is cancelled or moved on.
TEST_F(GeoWindowHandles, ACollapsedLineIsRefusedUntilEscRestoresIt)
{
    // Grid snapping puts the end exactly onto the start at the world origin.
    showLine("Lin1", {0, 0, 0}, {0.2, 0, 0});
    ASSERT_TRUE(window.selectSketchEntity("Lin1"));
    settle();
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0, 0}));
    ASSERT_TRUE(probe.handles().dragging());
    hoverAt(probe.widgetPoint({0, 0, 0}));
    // The position is marked invalid while hovering, and the guide is hidden before any attempt to
    // commit.
    EXPECT_FALSE(probe.handles().dragValid());
    EXPECT_FALSE(probe.handles().guideActor()->GetVisibility());

    press(Qt::Key_Return);
    EXPECT_EQ(lastMessage(), "Choose a valid handle position without collapsing connected "
                             "geometry. Esc/RMB restores the original.");
    // A refused Return must not end the drag, otherwise the user could not correct the position.
    EXPECT_TRUE(probe.handles().dragging());
    EXPECT_EQ(edits->count(), 0);
    click(Qt::RightButton, probe.widgetPoint({0, 0, 0}));
    EXPECT_FALSE(probe.handles().dragging());
    EXPECT_EQ(probe.handles().name(), "Lin1");
    EXPECT_EQ(edits->count(), 0);
}

// Types a radius for a circle: 0 is refused with the drag still running, 0.35 is applied.
TEST_F(GeoWindowHandles, TypedHandleValuesMoveTheHandleOrMarkTheEditor)
{
    Edge circle;
    ASSERT_TRUE(vrix::geometry::circleEdge({0, 0, 0}, {0.2, 0, 0}, {0, 0, 1}, circle));
    showEdge("Cir1", circle);
    ASSERT_TRUE(window.selectSketchEntity("Cir1"));
    settle();
    EXPECT_EQ(probe.handles().kinds(), (std::vector<int>{3, 4}));

    // Typing on the hovered radius handle starts its drag with a radius panel.
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    ASSERT_EQ(probe.hoveredHandle(), 1);
    // The first key goes to the render widget. It opens the editor and is also its first
    // character, so the text is already "0".
    press(Qt::Key_0, "0");
    ASSERT_TRUE(probe.valueTyping());
    EXPECT_EQ(probe.valuePanelKind(), 8);
    EXPECT_EQ(probe.valueCaption()->text(), "R");
    EXPECT_EQ(probe.valueEditor()->text(), "0");
    // A radius of 0 is marked while typing, before Return is pressed.
    EXPECT_EQ(probe.valueEditor()->styleSheet(),
              "QLineEdit { border: 1px solid #cf5050; }");
    // From here the keys go to the editor, which now takes the input.
    QTest::keyClick(probe.valueEditor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(lastMessage(),
              "Enter a positive radius, or a sweep greater than 0 and less than 360 degrees.");
    EXPECT_EQ(edits->count(), 0);
    EXPECT_TRUE(probe.handles().dragging());

    probe.valueEditor()->clear();
    QTest::keyClicks(probe.valueEditor(), "0.35");
    settle();
    // On the way to 0.35 the text passes through "0" again; the mark must be gone once the value
    // is valid.
    EXPECT_TRUE(probe.valueEditor()->styleSheet().isEmpty());
    QTest::keyClick(probe.valueEditor(), Qt::Key_Return);
    settle();
    ASSERT_EQ(edits->count(), 1);
    // 0.35 is not a grid node and the tolerance is far below a pixel, so the radius comes from the
    // text and not from the pointer.
    EXPECT_NEAR(editedEdges()["Cir1"].radius, 0.35, 1e-12);
    EXPECT_FALSE(probe.valueTyping());
}

// Geometry may change from outside while handles are shown. A change to a connected edge ends the
// drag, a change to the edited edge rebuilds its handles, and hiding or removing it ends the edit.
TEST_F(GeoWindowHandles, TheStagesChangesEndOrRestartTheEdit)
{
    window.setSketchSnapEnabled(false);
    showLine("Lin1", {0, 0, 0}, {0.2, 0, 0});
    showLine("Lin2", {0.2, 0, 0}, {0.2, 0.2, 0});
    ASSERT_TRUE(window.selectSketchEntity("Lin1"));
    settle();

    // A connected edge changed by the stage ends the drag that carries it.
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0, 0}));
    ASSERT_TRUE(probe.handles().dragging());
    // The drag keeps the names of the edges it carries; Lin2 is among them because it starts at
    // the dragged end.
    EXPECT_TRUE(probe.handles().referencedNames().contains("Lin2"));
    Edge moved;
    ASSERT_TRUE(vrix::geometry::lineEdge({0.2, 0, 0}, {0.3, 0.2, 0}, moved));
    // The drag works from the edges as they were when it began, and a commit would otherwise
    // overwrite this new Lin2.
    window.setNativeEdge("Lin2", moved);
    EXPECT_FALSE(probe.handles().dragging());

    // The edited entity itself changed: the handles start again from the stored edge.
    Edge longer;
    ASSERT_TRUE(vrix::geometry::lineEdge({0, 0, 0}, {0.25, 0, 0}, longer));
    window.setNativeEdge("Lin1", longer);
    // The end handle moves from 0.2 to 0.25, so it is taken from the new edge, not from the old
    // handle state.
    EXPECT_EQ(gap(probe.handles().handlePositions()[1], {0.25, 0, 0}), 0.0);

    // Hidden or removed, it is let go.
    window.setGeometryVisibility("Lin1", false);
    EXPECT_FALSE(probe.handles().hasEntity());
    // Showing the line again does not choose it again, so the test has to select it anew.
    window.setGeometryVisibility("Lin1", true);
    ASSERT_TRUE(window.selectSketchEntity("Lin1"));
    settle();
    window.forgetGeometry("Lin1");
    EXPECT_FALSE(probe.handles().hasEntity());
    // After removal the name is unknown, and selecting it reports failure.
    EXPECT_FALSE(window.selectSketchEntity("Lin1"));
}
