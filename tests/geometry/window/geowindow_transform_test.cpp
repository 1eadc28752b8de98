// The in-view rotation and translation tools with real events: typed angles and offsets, the
// panel keys, pointer turns that accumulate past a whole turn, click-to-rotate, a dragged
// translation, and what cancelling and hiding the entity do.
#include "windowfixture.h"

#include "geometry/model/shapebuilders.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QTest>

#include <cmath>

using namespace vrix::geoview::test;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

// The window's focus child: under Xvfb without a window manager the view's window is not the
// active one, so QWidget::hasFocus stays false.
bool focused(const QWidget* widget)
{
    return widget->window()->focusWidget() == widget;
}

class GeoWindowTransform : public GeoWindowSketchTest {
protected:
    void SetUp() override
    {
        GeoWindowSketchTest::SetUp();
        window.setSketchSnapEnabled(false);
        Edge line;
        ASSERT_TRUE(vrix::geometry::lineEdge({0.1, 0, 0}, {0.3, 0, 0}, line));
        window.setNativeEdge("Lin1", line);
        window.showEdgePolyline("Lin1", {Point3{0.1, 0, 0}, Point3{0.3, 0, 0}});
        settle();
    }

    void startRotation()
    {
        window.setSketchRotationMode(true);
        window.setSketchRotationEntity("Lin1");
        settle();
    }
    void startTranslation()
    {
        window.setSketchTranslationMode(true);
        window.setSketchTranslationEntity("Lin1");
        settle();
    }
    void key(QWidget* target, int code, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
        settle();
    }
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
    // Pointer positions on a circle of radius 0.1 about (0.2, 0, 0), from the angle `from`
    // (degrees) in `steps` steps of `step` degrees.
    void circleAround(double from, double step, int steps)
    {
        for (int k = 1; k <= steps; ++k) {
            const double a = (from + k * step) * M_PI / 180.0;
            hoverAt(probe.widgetPoint({0.2 + 0.1 * std::cos(a), 0.1 * std::sin(a), 0}));
        }
    }
};

const char* const kRed = "QLineEdit { border: 1px solid #cf5050; }";

}  // namespace

TEST_F(GeoWindowTransform, TypedAngleIsEditedAndEnterAcceptsItAboutThePivot)
{
    QSignalSpy edited(&window, &geoWindow::sketchRotationEdited);
    QSignalSpy requested(&window, &geoWindow::sketchRotationRequested);
    startRotation();
    SketchRotation& tool = probe.rotation();
    ASSERT_TRUE(tool.shows());
    EXPECT_TRUE(tool.panelWidget()->isVisible());
    // At angle 0 the pivot marker and rays show, the rotated copy does not.
    EXPECT_TRUE(tool.pivotActor()->GetVisibility());
    EXPECT_TRUE(tool.raysActor()->GetVisibility());
    EXPECT_FALSE(tool.rotatedActor()->GetVisibility());
    EXPECT_NEAR(tool.pivot().x, 0.2, 1e-12);

    // "-" starts typed entry from the view; the rest goes into the editor.
    key(window.renderWidget(), Qt::Key_Minus, "-");
    QLineEdit* editor = tool.angleEditor();
    ASSERT_TRUE(focused(editor));
    QTest::keyClicks(editor, "90");
    settle();
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_DOUBLE_EQ(edited.last().at(0).toDouble(), -90.0);
    EXPECT_TRUE(tool.rotatedActor()->GetVisibility());
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_DOUBLE_EQ(requested[0][0].toDouble(), -90.0);
    EXPECT_NEAR(requested[0][1].toDouble(), 0.2, 1e-12);
    EXPECT_NEAR(requested[0][2].toDouble(), 0.0, 1e-12);
    EXPECT_TRUE(window.validSketchRotationInput());

    // A text that is no number: red border, nothing emitted, Enter does nothing.
    const int editedBefore = int(edited.size());
    editor->selectAll();
    QTest::keyClicks(editor, "abc");
    settle();
    EXPECT_EQ(editor->styleSheet(), kRed);
    EXPECT_EQ(edited.size(), editedBefore);
    EXPECT_FALSE(window.validSketchRotationInput());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(requested.size(), 1);
    window.applySketchRotation();
    EXPECT_EQ(requested.size(), 1);
    EXPECT_FALSE(tool.pivotActor()->GetVisibility());

    // Esc in the panel cancels the tool.
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(tool.entity().isEmpty());
    EXPECT_FALSE(tool.panelWidget()->isVisible());
}

TEST_F(GeoWindowTransform, PointerTurnsAccumulatePastAWholeTurn)
{
    startRotation();
    SketchRotation& tool = probe.rotation();
    window.beginSketchRotation();
    settle();
    ASSERT_TRUE(tool.followsPointer());
    // The pointer starts at the line's far end, at 180 degrees about the pivot.
    circleAround(180.0, 30.0, 18);
    EXPECT_NEAR(tool.angle(), 540.0, 1e-6);
    circleAround(180.0 + 540.0, 30.0, 6);
    EXPECT_NEAR(tool.angle(), 720.0, 1e-6);
    EXPECT_EQ(tool.angleEditor()->text(), "720.0");
    // A pointer on the pivot gives no direction: the angle stays.
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    EXPECT_NEAR(tool.angle(), 720.0, 1e-6);
    // Turning back the other way takes the angle down again.
    circleAround(180.0, -45.0, 2);
    EXPECT_NEAR(tool.angle(), 630.0, 1e-6);
}

TEST_F(GeoWindowTransform, ClickPicksThenClicksStartAndApplyTheRotation)
{
    // As the stage does: the picked entity becomes the rotation's.
    QObject::connect(&window, &geoWindow::edgeSelected, &window,
            [this](const QString& name) { window.setSketchRotationEntity(name); });
    QSignalSpy requested(&window, &geoWindow::sketchRotationRequested);
    window.setSketchRotationMode(true);
    settle();
    click(Qt::LeftButton, probe.widgetPoint({0.25, 0, 0}));
    SketchRotation& tool = probe.rotation();
    ASSERT_EQ(tool.entity(), "Lin1");
    EXPECT_FALSE(tool.followsPointer());

    // A click on the plane starts following; moving turns; the next click applies.
    click(Qt::LeftButton, probe.widgetPoint({0.3, 0, 0}));
    ASSERT_TRUE(tool.followsPointer());
    EXPECT_EQ(tool.hintText(), "Click to rotate");
    hoverAt(probe.widgetPoint({0.2, 0.1, 0}));
    EXPECT_NEAR(tool.angle(), 90.0, 1e-6);
    EXPECT_TRUE(requested.isEmpty());
    click(Qt::LeftButton, probe.widgetPoint({0.1, 0.0, 0}));
    ASSERT_EQ(requested.size(), 1);
    EXPECT_NEAR(requested[0][0].toDouble(), 180.0, 1e-6);
}

TEST_F(GeoWindowTransform, TypedOffsetInMillimetresStaysOnThePlane)
{
    window.setSketchGridUnits(0.001, "mm");
    QSignalSpy requested(&window, &geoWindow::sketchTranslationRequested);
    startTranslation();
    SketchTranslation& tool = probe.translation();
    ASSERT_TRUE(tool.shows());
    EXPECT_EQ(tool.panelWidget()->findChildren<QLabel*>().first()->text(), "ΔX");
    QLineEdit* first = tool.offsetEditor(0);
    QLineEdit* second = tool.offsetEditor(1);

    key(window.renderWidget(), Qt::Key_1, "1");
    ASSERT_TRUE(focused(first));
    QTest::keyClicks(first, "0");
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(focused(second));
    second->selectAll();
    QTest::keyClicks(second, "5");
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_TRUE(focused(first));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_NEAR(requested[0][0].toDouble(), 0.01, 1e-12);
    EXPECT_NEAR(requested[0][1].toDouble(), 0.005, 1e-12);
    EXPECT_EQ(requested[0][2].toDouble(), 0.0);

    // An offset that does not parse marks both editors and is not sent.
    first->selectAll();
    QTest::keyClicks(first, "x");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(second->styleSheet(), kRed);
    EXPECT_FALSE(window.validSketchTranslationInput());
}

TEST_F(GeoWindowTransform, OffsetOnATiltedPlaneKeepsItsDependentComponent)
{
    // A plane through the origin tilted about X: normal (0, -s, c) with Z dominant.
    const double c = std::cos(0.3);
    const double s = std::sin(0.3);
    probe.plane().origin = {0, 0, 0};
    probe.plane().u = {1, 0, 0};
    probe.plane().v = {0, c, s};
    window.setSketchTranslationMode(true);
    const Point3 n = probe.plane().normal();
    window.setSketchTranslationEntity("Lin1");
    window.setSketchTranslationDelta({0.02, 0.01, 5.0}, true);
    settle();
    const Point3 offset = probe.translation().offset();
    EXPECT_NEAR(vrix::geometry::dot(offset, n), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(offset.x, 0.02);
    EXPECT_DOUBLE_EQ(offset.y, 0.01);
    window.setSketchTranslationDelta({0.0, std::nan(""), 0.0}, true);
    EXPECT_EQ(probe.translation().offsetEditor(1)->styleSheet(), kRed);
}

TEST_F(GeoWindowTransform, DraggedTranslationFollowsThePointerAndHidingTheEntityEndsIt)
{
    QSignalSpy requested(&window, &geoWindow::sketchTranslationRequested);
    startTranslation();
    SketchTranslation& tool = probe.translation();
    const QPointF from = probe.widgetPoint({0.2, 0, 0});
    const QPointF to = probe.widgetPoint({0.3, 0.05, 0});
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        mouse(QEvent::MouseMove, from + (to - from) * (i / 4.0), Qt::NoButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(tool.previewActor()->GetVisibility());
    EXPECT_EQ(tool.hintText(), "Click to move");
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    settle();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_NEAR(requested[0][0].toDouble(), 0.1, 1e-9);
    EXPECT_NEAR(requested[0][1].toDouble(), 0.05, 1e-9);
    EXPECT_EQ(requested[0][2].toDouble(), 0.0);

    window.setGeometryVisibility("Lin1", false);
    settle();
    EXPECT_TRUE(tool.entity().isEmpty());
    EXPECT_FALSE(tool.panelWidget()->isVisible());
    EXPECT_FALSE(tool.previewActor()->GetVisibility());
}
