// The round and trim tools with real picks: edge selection, the radius that follows the mouse
// within its bounds, the round request, the trim preview and the second click's request.
#include "windowfixture.h"

#include "geometry/kernel/edge.h"
#include "geometry/window/displayprojection.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

class GeoWindowRoundTrim : public GeoWindowSketchTest {
protected:
    void showLine(const QString& name, Point3 a, Point3 b)
    {
        vrix::geometry::Edge line;
        ASSERT_TRUE(vrix::geometry::lineEdge(a, b, line));
        window.setNativeEdge(name, line);
        window.showEdgePolyline(name, {a, b});
        settle();
    }
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
};

}  // namespace

TEST_F(GeoWindowRoundTrim, RoundRadiusFollowsTheMouseWithinItsBounds)
{
    showLine("Lin1", {0, 0, 0}, {0.4, 0, 0});
    showLine("Lin2", {0, 0, 0}, {0, 0.4, 0});
    window.setSketchRoundPlacement(true);
    QSignalSpy radii(&window, &geoWindow::sketchRoundRadiusEdited);
    QSignalSpy rounds(&window, &geoWindow::sketchRoundRequested);

    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.002, 0}));
    EXPECT_EQ(probe.roundEdges(), QStringList{"Lin1"});
    EXPECT_EQ(lastMessage(), "Select the second straight edge sharing this corner.");
    window.applySketchRound();
    EXPECT_EQ(lastMessage(), "Select two connected straight sketch edges first.");
    EXPECT_EQ(rounds.count(), 0);

    click(Qt::LeftButton, probe.widgetPoint({0.002, 0.2, 0}));
    EXPECT_EQ(probe.roundEdges(), (QStringList{"Lin1", "Lin2"}));
    EXPECT_TRUE(window.sketchRoundReady());
    ASSERT_EQ(radii.count(), 1);
    // A tenth of the shorter edge (the largest radius is just below the edge length here).
    EXPECT_NEAR(radii.last().at(0).toDouble(), 0.04, 1e-6);
    EXPECT_EQ(lastMessage(), "Move the mouse to size the round, then click or Enter to apply. "
                             "Type a radius for an exact value; drag to adjust again. RMB/Esc "
                             "cancels.");
    settle();
    EXPECT_TRUE(probe.roundPreview()->GetVisibility());
    ASSERT_TRUE(probe.valuePanel()->isVisible());
    EXPECT_EQ(probe.valueCaption()->text(), "R");
    EXPECT_EQ(probe.valueHint()->text(), "Move mouse · Add number");

    // Far out along the bisector the radius stops just below the largest one; behind the
    // corner it stops at 2e-7.
    const double largest = probe.roundMaxRadius();
    EXPECT_NEAR(largest, 0.4 - 1e-6, 1e-12);
    hoverAt(probe.widgetPoint({0.5, 0.5, 0}));
    EXPECT_DOUBLE_EQ(radii.last().at(0).toDouble(), largest - std::max(largest * 1e-9, 1e-7));
    hoverAt(probe.widgetPoint({-0.3, -0.3, 0}));
    EXPECT_DOUBLE_EQ(radii.last().at(0).toDouble(), 2e-7);
    // In between, the arc's midpoint moves as far as the pointer does along the bisector: the
    // midpoint lies (sqrt 2 - 1) r from the corner of this right angle.
    hoverAt(probe.widgetPoint({0.1, 0.1, 0}));
    const double r1 = radii.last().at(0).toDouble();
    hoverAt(probe.widgetPoint({0.12, 0.12, 0}));
    const double r2 = radii.last().at(0).toDouble();
    EXPECT_NEAR((std::sqrt(2.0) - 1.0) * (r2 - r1), std::hypot(0.02, 0.02), 1e-9);

    // A click applies the round at the radius under the pointer.
    click(Qt::LeftButton, probe.widgetPoint({0.12, 0.12, 0}));
    ASSERT_EQ(rounds.count(), 1);
    EXPECT_EQ(rounds.last().at(0).toString(), "Lin1");
    EXPECT_EQ(rounds.last().at(1).toString(), "Lin2");
    EXPECT_DOUBLE_EQ(rounds.last().at(2).toDouble(), radii.last().at(0).toDouble());
    EXPECT_TRUE(probe.roundEdges().isEmpty());
    EXPECT_TRUE(probe.selectedNames().isEmpty());
    settle();
    EXPECT_FALSE(probe.roundPreview()->GetVisibility());
}

TEST_F(GeoWindowRoundTrim, RoundRefusesEdgesWithoutACornerAndTakesATypedRadius)
{
    showLine("Lin1", {0, 0, 0}, {0.4, 0, 0});
    showLine("Lin2", {0, 0.2, 0}, {0.4, 0.2, 0});
    showLine("Lin3", {0.4, 0, 0}, {0.4, -0.4, 0});
    window.setSketchGridUnits(0.001, QStringLiteral("mm"));
    window.setSketchRoundPlacement(true);
    QSignalSpy rounds(&window, &geoWindow::sketchRoundRequested);
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0, 0}));
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.2, 0}));
    EXPECT_EQ(lastMessage(), "The edges must share an endpoint.");
    EXPECT_EQ(probe.roundEdges(), QStringList{"Lin1"});

    click(Qt::LeftButton, probe.widgetPoint({0.4, -0.2, 0}));
    ASSERT_TRUE(window.sketchRoundReady());
    // Typing ends the mouse drag; a radius the corner cannot take is refused.
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(window.renderWidget(), &five);
    settle();
    ASSERT_TRUE(probe.valueTyping());
    EXPECT_FALSE(probe.roundDragValid());
    EXPECT_EQ(probe.valueCaption()->text(), "R");
    probe.valueEditor()->setText("500");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(probe.valueEditor(), &enter);
    settle();
    EXPECT_EQ(lastMessage(), "The radius is too large for these edges. Enter a smaller radius.");
    EXPECT_EQ(rounds.count(), 0);
    probe.valueEditor()->setText("25");
    QApplication::sendEvent(probe.valueEditor(), &enter);
    settle();
    ASSERT_EQ(rounds.count(), 1);
    EXPECT_EQ(rounds.last().at(0).toString(), "Lin1");
    EXPECT_EQ(rounds.last().at(1).toString(), "Lin3");
    EXPECT_DOUBLE_EQ(rounds.last().at(2).toDouble(), 0.025);

    // Esc clears a half-made selection.
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0, 0}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.renderWidget(), &escape);
    EXPECT_EQ(lastMessage(), "Round cancelled. Select two connected straight edges.");
    EXPECT_TRUE(probe.roundEdges().isEmpty());
}

TEST_F(GeoWindowRoundTrim, TrimShowsTheSegmentThenTheSecondClickRequestsIt)
{
    showLine("Lin1", {-0.4, 0, 0}, {0.4, 0, 0});
    window.setSketchTrimPlacement(true);
    QSignalSpy trims(&window, &geoWindow::sketchTrimRequested);
    // Before an edge is chosen nothing is highlighted.
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    EXPECT_EQ(probe.hoveredCurve(), "Lin1");
    EXPECT_FALSE(probe.trimHighlight()->GetVisibility());

    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.003, 0}));
    EXPECT_EQ(lastMessage(), "The whole edge is highlighted for removal. Click again to trim; "
                             "RMB or Esc cancels.");
    settle();
    EXPECT_TRUE(probe.trimHighlight()->GetVisibility());
    click(Qt::LeftButton, {30, 370});
    ASSERT_EQ(trims.count(), 1);
    EXPECT_EQ(trims.last().at(0).toString(), "Lin1");
    EXPECT_EQ(trims.last().at(1).toDouble(), 0.0);
    EXPECT_EQ(trims.last().at(2).toDouble(), 1.0);
    EXPECT_TRUE(probe.trimEdgeName().isEmpty());

    // A crossing line cuts it: only the clicked side goes.
    showLine("Lin2", {0, -0.4, 0}, {0, 0.4, 0});
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0, 0}));
    EXPECT_EQ(lastMessage(),
              "The red segment will be removed. Click again to trim; RMB or Esc cancels.");
    hoverAt(probe.widgetPoint({-0.3, 0.3, 0}));
    EXPECT_EQ(probe.hoveredCurve(), "Lin1");
    EXPECT_TRUE(probe.trimHighlight()->GetVisibility());
    click(Qt::LeftButton, probe.widgetPoint({-0.3, 0.3, 0}));
    ASSERT_EQ(trims.count(), 2);
    EXPECT_NEAR(trims.last().at(1).toDouble(), 0.5, 1e-9);
    EXPECT_NEAR(trims.last().at(2).toDouble(), 1.0, 1e-9);
}

TEST_F(GeoWindowRoundTrim, DisplayProjectionMatchesTheRenderer)
{
    // An oblique perspective view: the batched projection gives the renderer's own answer.
    window.setSketchMode(false);
    camera()->ParallelProjectionOff();
    camera()->SetPosition(2.0, -3.0, 1.5);
    camera()->SetFocalPoint(0.1, 0.2, -0.1);
    camera()->SetViewUp(0, 0, 1);
    vtkRenderer* renderer = window.viewRenderer();
    renderer->ResetCameraClippingRange();
    settle();
    const vrix::geoview::DisplayProjection project(renderer);
    for (Point3 p : {Point3{0, 0, 0}, Point3{0.5, -0.2, 0.3}, Point3{-1, 2, 0.5}}) {
        renderer->SetWorldPoint(p.x, p.y, p.z, 1.0);
        renderer->WorldToDisplay();
        double expected[3], got[3];
        renderer->GetDisplayPoint(expected);
        project(p, got);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
    }
}
