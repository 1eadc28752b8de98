// The loops that Edge surface and Fill offer in the view, and the origin axes the Revolve tool
// takes as its axis: real picks, a body in front, Enter with and without pass-through, and the
// dead zone at the origin.
#include "windowfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QKeyEvent>

#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

class GeoWindowPickEdges : public GeoWindowTest {
protected:
    void key(int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }
    // Two unit squares on z = 0: loop 0 around (-1.5, -1.5), loop 1 around (1.5, 1.5) under a
    // box that the camera, looking down from above, sees first.
    void showLoopsAndBody(bool passThrough)
    {
        window.showShape("Body1", boxPolyData({0.8, 0.8, 0.3}, {2.2, 2.2, 1.3}), true, false);
        // The offered loops do not count in the view's extent: a point frames the first.
        window.setPoint("Pt1", -2.5, -2.5, 0.0);
        window.setView(3);
        auto square = [](double cx, double cy) {
            return std::vector<Point3>{{cx - 0.5, cy - 0.5, 0}, {cx + 0.5, cy - 0.5, 0},
                                       {cx + 0.5, cy + 0.5, 0}, {cx - 0.5, cy + 0.5, 0},
                                       {cx - 0.5, cy - 0.5, 0}};
        };
        window.setLoopPreview({square(-1.5, -1.5), square(1.5, 1.5)}, passThrough);
        settle();
    }
};

}  // namespace

TEST_F(GeoWindowPickEdges, LoopsAreNumberedAndOneBehindABodyIsNotPicked)
{
    showLoopsAndBody(false);
    QSignalSpy picked(&window, &geoWindow::fillEdgeSelected);
    QSignalSpy requested(&window, &geoWindow::fillRequested);
    QSignalSpy cancelled(&window, &geoWindow::fillCancelled);
    click(Qt::LeftButton, probe.widgetPoint({-1.5, -2.0, 0}));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toInt(), 0);
    // The second loop's near edge lies under the box.
    click(Qt::LeftButton, probe.widgetPoint({1.5, 2.0, 0}));
    EXPECT_EQ(picked.size(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(requested.size(), 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);

    // Pass-through: Enter goes on to the other tools.
    showLoopsAndBody(true);
    key(Qt::Key_Return);
    EXPECT_EQ(requested.size(), 1);
    // An empty list ends the pick: clicks reach plain selection again.
    window.setLoopPreview({}, false);
    settle();
    click(Qt::LeftButton, probe.widgetPoint({-1.5, -2.0, 0}));
    EXPECT_EQ(picked.size(), 1);
}

TEST_F(GeoWindowPickEdges, RevolveAxisPickHighlightsAndKeepsClearOfTheOrigin)
{
    window.showShape("Body1", boxPolyData({1.0, 1.0, 0.0}, {1.5, 1.5, 0.5}), true, false);
    window.focusOnAllGeometry(true);
    window.setPullMode(true);
    settle();
    QSignalSpy requested(&window, &geoWindow::revolveAxisRequested);
    vtkPoints* ends = vtkPolyData::SafeDownCast(probe.originAxes()->GetMapper()->GetInput())
                          ->GetPoints();
    double xEnd[3];
    ends->GetPoint(1, xEnd);
    const QPointF onX = probe.widgetPoint({0.6 * xEnd[0], 0, 0});
    mouse(QEvent::MouseMove, onX, Qt::NoButton, Qt::NoButton);
    settle();
    EXPECT_EQ(window.renderWidget()->toolTip(), "Revolve about the X origin axis");
    click(Qt::LeftButton, onX);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0][0].toInt(), 0);

    // Within 14 pixels of the origin no axis is meant.
    const QPointF origin = probe.widgetPoint({0, 0, 0});
    EXPECT_EQ(window.pickOriginAxis(origin + QPointF(10, 0)), -1);
    EXPECT_EQ(window.pickOriginAxis(origin + QPointF(0, -13)), -1);
    window.setPullMode(false);
    EXPECT_EQ(window.pickOriginAxis(onX), -1);
    EXPECT_TRUE(window.renderWidget()->toolTip().isEmpty());
}
