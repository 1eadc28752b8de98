// The pattern tool in the view with real clicks: closed-loop choice, the pointer-driven linear
// step, the circular centre, the world-axis pick and typed centre, and what Escape and a
// removed edge do to the selection.
#include "windowfixture.h"

#include "geometry/model/shapebuilders.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include <cmath>

using namespace vrix::geoview::test;
using vrix::geometry::Edge;
using vrix::geometry::Point3;
using vrix::geometry::SketchPatternOptions;

namespace {

// The window's focus child: under Xvfb without a window manager the view's window is not the
// active one, so QWidget::hasFocus stays false.
bool focused(const QWidget* widget)
{
    return widget->window()->focusWidget() == widget;
}

// Base for the pattern tests. Its helpers send events to the view and settle after each, so the
// panel, hint and preview can be read directly afterwards. Individual tests choose whether to
// select by a real click or by name.
class GeoWindowPattern : public GeoWindowSketchTest {
protected:
    void SetUp() override
    {
        GeoWindowSketchTest::SetUp();
        // With snapping off, the pointer's own position sets the step, so the tests can compare
        // lengths to 1e-9.
        window.setSketchSnapEnabled(false);
        // One displayed unit is 0.001 of a model unit: a length of 0.2 reads as 200.0, and a typed
        // -30 means -0.03.
        window.setSketchGridUnits(0.001, "mm");
        window.setSketchPatternPlacement(true);
        settle();
    }
    void showLine(const QString& name, Point3 a, Point3 b)
    {
        // A failing ASSERT in this helper returns from the helper alone. The calling test goes on
        // without the edge, and its later checks fail too.
        Edge line;
        ASSERT_TRUE(vrix::geometry::lineEdge(a, b, line));
        // The edge and its polyline must share the name and end points, since the view is given
        // the geometry and the drawn line separately.
        window.setNativeEdge(name, line);
        window.showEdgePolyline(name, {a, b});
    }
    // Two squares of 0.1 side by side, sharing the edge "Mid".
    void showTwoSquares()
    {
        // Neighbouring edges repeat the same corner values exactly. Bl, Mid, Tl and L close the
        // left square and Br, R, Tr and Mid the right one, hence four edges in each loop.
        showLine("Bl", {0, 0, 0}, {0.1, 0, 0});
        showLine("Br", {0.1, 0, 0}, {0.2, 0, 0});
        showLine("R", {0.2, 0, 0}, {0.2, 0.1, 0});
        showLine("Tr", {0.2, 0.1, 0}, {0.1, 0.1, 0});
        showLine("Tl", {0.1, 0.1, 0}, {0, 0.1, 0});
        showLine("L", {0, 0.1, 0}, {0, 0, 0});
        showLine("Mid", {0.1, 0, 0}, {0.1, 0.1, 0});
        settle();
    }
    void key(int code, const QString& text = {})
    {
        // The event goes straight to the render widget, whichever widget has the focus. A digit
        // needs its text as well as its key code.
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }
    void hoverAt(Point3 p)
    {
        mouse(QEvent::MouseMove, probe.widgetPoint(p), Qt::NoButton, Qt::NoButton);
        settle();
    }
    void flushDeletes()
    {
        settle();
        // deleteLater() only posts an event, which ordinary event processing can leave queued.
        // Sending it here, for all receivers, makes closed menus really disappear before the next
        // findChild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QLineEdit* overlayEdit(const char* name)
    {
        return probe.pattern().overlayPanel()->findChild<QLineEdit*>(name);
    }
};

}  // namespace

TEST_F(GeoWindowPattern, SharedEdgeOffersBothLoopsAndALostEdgeDropsTheLoop)
{
    showTwoSquares();
    SketchPattern& pattern = probe.pattern();
    // The middle of "Mid", the one edge that both squares use, so the click alone cannot decide
    // the loop.
    click(Qt::LeftButton, probe.widgetPoint({0.1, 0.05, 0}));
    auto* menu = window.findChild<QMenu*>("sketchPatternLoopMenu");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Loop 1 (4 edges)", "Loop 2 (4 edges)"}));
    EXPECT_EQ(lastMessage(),
              "This edge belongs to multiple closed loops. Hover a loop to preview it, then "
              "select it.");
    QAction* second = menu->actions().last();
    // The tooltip lists the loop's edge names in order. They are copied now because the action
    // goes away with its menu.
    const QStringList loop = second->toolTip().split(", ");
    second->trigger();
    menu->hide();
    flushDeletes();
    EXPECT_EQ(window.findChild<QMenu*>("sketchPatternLoopMenu"), nullptr);
    ASSERT_EQ(pattern.edgeGroupList().size(), 1);
    EXPECT_EQ(pattern.edgeGroupList().front().keys(), loop);
    EXPECT_EQ(probe.selectedNames(), QSet<QString>(loop.cbegin(), loop.cend()));

    // A second pick of a shared edge while the first menu is open replaces the menu.
    click(Qt::LeftButton, probe.widgetPoint({0.1, 0.05, 0}), Qt::ControlModifier);
    click(Qt::LeftButton, probe.widgetPoint({0.1, 0.05, 0}), Qt::ControlModifier);
    flushDeletes();
    EXPECT_EQ(window.findChildren<QMenu*>("sketchPatternLoopMenu").size(), 1);
    // No entry is triggered, so the loop chosen from the first menu is still the one whose edge is
    // removed next.
    window.findChild<QMenu*>("sketchPatternLoopMenu")->hide();
    flushDeletes();

    // The stage removes an edge of the chosen loop: the loop leaves the pattern whole.
    window.forgetGeometry(loop.front());
    settle();
    EXPECT_FALSE(pattern.hasSelection());
    EXPECT_TRUE(probe.selectedNames().isEmpty());
}

TEST_F(GeoWindowPattern, PointerSetsTheLinearStepAndAClickRequestsIt)
{
    showLine("Lin1", {0, 0, 0}, {0.1, 0, 0});
    settle();
    // The spy exists before the first click, so the single request counted below also shows that
    // selecting the line requested nothing.
    QSignalSpy requested(&window, &geoWindow::sketchPatternRequested);
    SketchPattern& pattern = probe.pattern();
    click(Qt::LeftButton, probe.widgetPoint({0.05, 0, 0}));
    ASSERT_TRUE(pattern.hasSelection());
    EXPECT_TRUE(pattern.overlayPanel()->isVisible());
    // The pointer is 0.2 straight above the clicked point, which is also the line's midpoint: the
    // step is (0, 0.2), with length 0.2 and direction 90 degrees.
    hoverAt({0.05, 0.2, 0});
    EXPECT_NEAR(pattern.spacing(), 0.2, 1e-9);
    EXPECT_NEAR(pattern.directionDegrees(), 90.0, 1e-6);
    EXPECT_EQ(overlayEdit("patternValueEdit")->text(), "200.0");
    EXPECT_TRUE(pattern.previewActor()->GetVisibility());
    EXPECT_EQ(pattern.hintText(),
              "Click/Enter to create. Ctrl+click adds geometry. Tab switches fields.");

    // The click takes the step from its own position, so the request carries 0.1 and not the 0.2
    // of the hover before it.
    click(Qt::LeftButton, probe.widgetPoint({0.05, 0.1, 0}));
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0][0].toStringList(), QStringList{"Lin1"});
    const auto options = requested[0][1].value<SketchPatternOptions>();
    EXPECT_FALSE(options.circular);
    EXPECT_EQ(options.count, 3);
    EXPECT_NEAR(options.step.x, 0.0, 1e-9);
    EXPECT_NEAR(options.step.y, 0.1, 1e-9);
}

TEST_F(GeoWindowPattern, TypedValuesStopThePointerAndEscapeKeepsThem)
{
    showLine("Lin1", {0, 0, 0}, {0.1, 0, 0});
    settle();
    SketchPattern& pattern = probe.pattern();
    window.selectSketchPatternEntity("Lin1", false);
    settle();
    ASSERT_TRUE(pattern.hasSelection());
    // A digit typed in the view opens the count field with it.
    key(Qt::Key_5, "5");
    QLineEdit* count = overlayEdit("patternCountEdit");
    ASSERT_TRUE(focused(count));
    // The digit replaces the old count instead of being appended to it.
    EXPECT_EQ(pattern.count(), 5);
    QTest::keyClick(count, Qt::Key_Tab);
    QLineEdit* spacing = overlayEdit("patternValueEdit");
    ASSERT_TRUE(focused(spacing));
    spacing->selectAll();
    QTest::keyClicks(spacing, "-30");
    EXPECT_NEAR(pattern.spacing(), -0.03, 1e-12);
    // Tab from the last field returns to the count.
    QTest::keyClick(spacing, Qt::Key_Tab);
    // Completes the ring of fields: count, spacing, direction, then count again.
    QTest::keyClick(overlayEdit("patternDirectionEdit"), Qt::Key_Tab);
    EXPECT_TRUE(focused(count));
    // A count of 1 marks the set invalid and keeps 5.
    count->selectAll();
    QTest::keyClicks(count, "1");
    EXPECT_EQ(pattern.count(), 5);
    EXPECT_FALSE(pattern.isValid());
    EXPECT_EQ(pattern.hintText(), "Enter valid inputs, a nonzero step, and at most 2000 copies.");
    // The rejected "1" is still in the field, so this key makes the text "12" and the set becomes
    // valid again.
    QTest::keyClicks(count, "2");
    EXPECT_EQ(pattern.count(), 12);
    EXPECT_TRUE(pattern.isValid());

    // The focus leaves the fields first, so the hover shows that typed values hold even when no
    // field is being edited.
    window.renderWidget()->setFocus();
    hoverAt({0.5, 0.5, 0});
    EXPECT_NEAR(pattern.spacing(), -0.03, 1e-12);  // typed values hold
    key(Qt::Key_Escape);
    EXPECT_FALSE(pattern.hasSelection());
    EXPECT_EQ(pattern.count(), 12);
    EXPECT_NEAR(pattern.spacing(), -0.03, 1e-12);
    // The direction was not typed, yet the hover at (0.5, 0.5) has not turned it to 45 degrees
    // either.
    EXPECT_NEAR(pattern.directionDegrees(), 0.0, 1e-12);
}

TEST_F(GeoWindowPattern, CircularPatternWaitsForItsCentre)
{
    QRadioButton linear("Linear");
    QRadioButton circular("Circular");
    linear.setChecked(true);
    // The two buttons have no common parent, so Qt's automatic exclusion does not link them.
    // Unchecking "Linear" depends on this call.
    window.setSketchPatternTypeButtons(&linear, &circular);
    showLine("Lin1", {0, 0, 0}, {0.1, 0, 0});
    settle();
    SketchPattern& pattern = probe.pattern();
    window.selectSketchPatternEntity("Lin1", false);
    circular.setChecked(true);
    settle();
    ASSERT_TRUE(pattern.isCircular());
    EXPECT_FALSE(linear.isChecked());
    EXPECT_EQ(pattern.hintText(), "Click the centre, or enter its coordinates.");
    EXPECT_EQ(overlayEdit("patternCoordinateEdit0")->isVisible(), true);
    QSignalSpy requested(&window, &geoWindow::sketchPatternRequested);
    // Unlike in the linear case, this click only places the centre; the request waits for Enter.
    click(Qt::LeftButton, probe.widgetPoint({0.2, 0.0, 0}));
    EXPECT_TRUE(pattern.centerIsPlaced());
    EXPECT_TRUE(requested.isEmpty());
    // 360 degrees shared by a count of 3 gives 120.
    EXPECT_EQ(pattern.hintText(),
              "Full circle: 120.0° between copies. Enter to create; Tab switches fields.");
    key(Qt::Key_Return);
    ASSERT_EQ(requested.size(), 1);
    const auto options = requested[0][1].value<SketchPatternOptions>();
    EXPECT_TRUE(options.circular);
    EXPECT_NEAR(options.center.x, 0.2, 1e-9);
}

TEST_F(GeoWindowPattern, WorldAxisPickAndTypedCentreOutsideTheSketch)
{
    window.setSketchMode(false);
    // Typed coordinates are now in whole model units, so "2" below means 2.0.
    window.setSketchGridUnits(1.0, "m");
    window.showShape("Body1", boxPolyData({1, 1, 1}, {1.5, 1.5, 1.5}), true, false);
    window.setSketchPatternPlacement(true);
    settle();
    SketchPattern& pattern = probe.pattern();
    window.selectSketchPatternEntity("Body1", false);
    settle();
    ASSERT_TRUE(pattern.isWorldAxisMode());
    ASSERT_TRUE(pattern.hasSelection());
    EXPECT_EQ(pattern.hintText(), "Click an X, Y or Z axis or its label in the view.");
    EXPECT_FALSE(overlayEdit("patternValueEdit")->isEnabled());
    pattern.setCircular(true);
    settle();

    // Click the Z guide half way along: the guides run 0.7 of the view's half height.
    vtkCamera* cam = camera();
    // Half the view's height at the focal point. The view angle is in degrees and covers the full
    // height, so pi / 360 halves it and converts to radians: 30 degrees at distance 10 gives about
    // 2.68.
    const double h = cam->GetParallelProjection()
                         ? cam->GetParallelScale()
                         : cam->GetDistance() * std::tan(cam->GetViewAngle() * M_PI / 360.0);
    click(Qt::LeftButton, probe.widgetPoint({0, 0, 0.35 * h}));
    ASSERT_EQ(pattern.pickedAxis(), 2);
    // Picking the axis also places the centre; no further click is needed.
    EXPECT_TRUE(pattern.centerIsPlaced());

    QLineEdit* first = overlayEdit("patternCoordinateEdit0");
    QLineEdit* second = overlayEdit("patternCoordinateEdit1");
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, "2");
    second->setFocus();
    second->selectAll();
    QTest::keyClicks(second, "3");
    const auto options = pattern.options();
    EXPECT_DOUBLE_EQ(options.center.x, 2.0);
    EXPECT_DOUBLE_EQ(options.center.y, 3.0);
    // With Z picked, the two fields edited are X and Y, and the coordinate along the axis stays 0.
    EXPECT_DOUBLE_EQ(options.center.z, 0.0);
    EXPECT_TRUE(pattern.isValid());
    EXPECT_TRUE(pattern.previewActor()->GetVisibility());

    // Each copy of the box is the box turned about the centre by its share of the circle.
    settle();
    const auto& copies = pattern.bodyCopyActors();
    // The count includes the original, so count - 1 actors are in use. The list may be longer; the
    // loop at the end checks that the rest are hidden.
    ASSERT_GE(copies.size(), std::size_t(options.count - 1));
    for (int i = 1; i < options.count; ++i) {
        vtkActor* copy = copies[std::size_t(i - 1)];
        ASSERT_TRUE(copy->GetVisibility());
        double b[6];
        copy->GetBounds(b);
        const double a = 2.0 * M_PI * i / options.count;
        // The box's centre (1.25, 1.25) relative to the typed centre (2, 3), that is (-0.75,
        // -1.75). For a count of 3, the first copy turns 120 degrees and its centre lands near
        // (3.891, 3.226).
        const double x = 1.25 - 2.0;
        const double y = 1.25 - 3.0;
        // The bounds of a turned box grow, but their midpoint remains the box's centre, so this
        // comparison holds at any angle.
        EXPECT_NEAR(0.5 * (b[0] + b[1]), 2.0 + x * std::cos(a) - y * std::sin(a), 1e-9);
        EXPECT_NEAR(0.5 * (b[2] + b[3]), 3.0 + x * std::sin(a) + y * std::cos(a), 1e-9);
        EXPECT_NEAR(0.5 * (b[4] + b[5]), 1.25, 1e-9);
    }
    for (std::size_t i = std::size_t(options.count - 1); i < copies.size(); ++i)
        EXPECT_FALSE(copies[i]->GetVisibility());
}
