// The value panel in the view: which keys open typed input, typed points applied as clicks,
// refused text, the number shown in both panel states, and the panel's place near the edges.
#include "windowfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QTest>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// Compared with the editor's whole style sheet, so a changed colour or even a changed space in the
// panel's own string has to be repeated here.
const QString kInvalid = QStringLiteral("QLineEdit { border: 1px solid #cf5050; }");

class GeoWindowValuePanel : public GeoWindowTest {
protected:
    // The base fixture has to come first because it prepares the window that the calls below use.
    // The message spy is attached after settle(), so messages sent during the set-up are not in
    // the list the tests read.
    void SetUp() override
    {
        GeoWindowTest::SetUp();
        window.setSketchMode(true);
        window.setSketchGridUnits(0.001, QStringLiteral("mm"));
        settle();
        messages = std::make_unique<QSignalSpy>(&window, &geoWindow::sketchViewMessage);
    }

    // Goes straight to the render widget, as a key pressed while the view has the focus; type()
    // and enter() address the editor instead. The text has to be passed along with the key because
    // QKeyEvent does not derive it from the key code.
    void press(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(probe.valueEditor(), text);
        settle();
    }
    void enter()
    {
        QTest::keyClick(probe.valueEditor(), Qt::Key_Return);
        settle();
    }
    // Needs at least one recorded message, since last() on an empty list is not allowed.
    QString lastMessage() { return messages->last().at(0).toString(); }

    std::unique_ptr<QSignalSpy> messages;
};

}  // namespace

TEST_F(GeoWindowValuePanel, DigitsSignsAndPointsStartTypingOthersDoNot)
{
    window.setSketchPointPlacement(true);
    // Nothing opens before the pointer has been over the view.
    press(Qt::Key_5, "5");
    EXPECT_FALSE(probe.valueTyping());
    EXPECT_FALSE(probe.valuePanel()->isVisible());

    hoverAt({150, 250});
    ASSERT_TRUE(probe.valuePanel()->isVisible());
    EXPECT_TRUE(probe.valueEditor()->isReadOnly());
    press(Qt::Key_A, "a");
    // Carries the same text as a plain digit, so only the Ctrl modifier can be the reason that
    // typing does not start.
    press(Qt::Key_5, "5", Qt::ControlModifier);
    EXPECT_FALSE(probe.valueTyping());

    struct Case {
        int key;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {{Qt::Key_Minus, "-", "-"},
                          {Qt::Key_Period, ".", "."},
                          {Qt::Key_Plus, "+", "+"},
                          {Qt::Key_7, "7", "7"},
                          {Qt::Key_Tab, "\t", ""}};
    for (const Case& k : cases) {
        // Esc at the end of the previous round hid the panel, and a key opens typing only once the
        // pointer has been over the view again.
        hoverAt({150, 250});
        press(k.key, k.text);
        ASSERT_TRUE(probe.valueTyping()) << k.text;
        EXPECT_FALSE(probe.valueEditor()->isReadOnly());
        EXPECT_EQ(probe.valuePanelKind(), 0);
        // Tab opens the editor without entering a character of its own. What it shows then is the
        // passive number, which SameNumberInBothPanelStates checks.
        if (k.key != Qt::Key_Tab) {
            EXPECT_EQ(probe.valueEditor()->text(), k.shown);
        }
        // Esc in the editor cancels typing.
        QTest::keyClick(probe.valueEditor(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(probe.valueTyping());
        EXPECT_FALSE(probe.valuePanel()->isVisible());
    }
}

TEST_F(GeoWindowValuePanel, TypedPointsAreAppliedLikeClicks)
{
    window.setSketchPointPlacement(true);
    QSignalSpy points(&window, &geoWindow::sketchPointRequested);
    hoverAt({150, 250});
    // The first character goes to the view and opens the editor; the rest goes to the editor
    // itself, which then holds "12;5".
    press(Qt::Key_1, "1");
    type("2;5");
    enter();
    ASSERT_EQ(points.count(), 1);
    // Typed numbers are in the display unit, 0.001 m here: 12 becomes 0.012 and 5 becomes 0.005.
    // The third coordinate was not typed and is 0.
    EXPECT_DOUBLE_EQ(points.last().at(0).toDouble(), 0.012);
    EXPECT_DOUBLE_EQ(points.last().at(1).toDouble(), 0.005);
    EXPECT_EQ(points.last().at(2).toDouble(), 0.0);
    EXPECT_FALSE(probe.valueTyping());

    // A typed length along the line towards the cursor.
    window.setSketchLinePlacement(true);
    QSignalSpy lines(&window, &geoWindow::sketchLineRequested);
    click(Qt::LeftButton, probe.widgetPoint({0, 0, 0}));
    // The cursor gives only the direction, here -Y. The typed 30 mm replaces the 0.4 m to the
    // cursor, so the line ends at (0, -0.03, 0).
    hoverAt(probe.widgetPoint({0, -0.4, 0}));
    EXPECT_EQ(probe.valueCaption()->text(), "L");
    press(Qt::Key_3, "3");
    type("0");
    // Checked before Enter, while the typed length is still a live preview.
    EXPECT_TRUE(probe.rubberBand()->GetVisibility());
    enter();
    ASSERT_EQ(lines.count(), 1);
    EXPECT_NEAR(lines.last().at(3).toDouble(), 0.0, 1e-15);
    EXPECT_NEAR(lines.last().at(4).toDouble(), -0.03, 1e-15);
}

TEST_F(GeoWindowValuePanel, RefusedTextKeepsTheStepAndMarksTheEditor)
{
    window.setSketchPolygonPlacement(true);
    QSignalSpy polygons(&window, &geoWindow::sketchPolygonRequested);
    click(Qt::LeftButton, probe.widgetPoint({0, 0, 0}));
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    EXPECT_EQ(probe.valueCaption()->text(), "R, sides");
    // The cursor is 0.2 m from the centre, which is 200.0 mm, and 6 is the side count a new window
    // starts with.
    EXPECT_EQ(probe.valueEditor()->text(), "200.0, 6");
    // The first key replaces the passive text, so the editor ends up with "50, 2": a good radius
    // with a side count below the minimum of 3.
    press(Qt::Key_5, "5");
    type("0, 2");
    // The live preview marks the editor and drops the polygon outline.
    EXPECT_EQ(probe.valueEditor()->styleSheet(), kInvalid);
    EXPECT_FALSE(probe.rubberBand()->GetVisibility());
    enter();
    EXPECT_EQ(lastMessage(), "Enter an integer side count from 3 to 128.");
    EXPECT_EQ(probe.valueEditor()->styleSheet(), kInvalid);
    // A refusal ends neither the typing nor the polygon step: the centre stays placed and no
    // request is sent, so the text can be corrected in place.
    EXPECT_TRUE(probe.valueTyping());
    EXPECT_TRUE(probe.construction().polygonCenterPlaced);
    EXPECT_EQ(polygons.count(), 0);

    // The refused text is still in the editor, and without clearing it the new digits would be
    // added to it.
    probe.valueEditor()->clear();
    type("50");
    EXPECT_TRUE(probe.valueEditor()->styleSheet().isEmpty());
    EXPECT_TRUE(probe.rubberBand()->GetVisibility());
    enter();
    ASSERT_EQ(polygons.count(), 1);
    // The text "50" names no side count, so the current 6 is used. The refused 2 left no trace.
    EXPECT_EQ(polygons.last().at(9).toInt(), 6);
    EXPECT_NEAR(polygons.last().at(3).toDouble(), 0.05, 1e-15);

    // A typed side count stays for the next polygon.
    click(Qt::LeftButton, probe.widgetPoint({0, 0, 0}));
    hoverAt(probe.widgetPoint({0.2, 0, 0}));
    press(Qt::Key_5, "5");
    type("0, 8");
    enter();
    ASSERT_EQ(polygons.count(), 2);
    EXPECT_EQ(polygons.last().at(9).toInt(), 8);
    // The window keeps the count from accepted text, not only the request that was sent with it.
    EXPECT_EQ(probe.polygonSides(), 8);
}

TEST_F(GeoWindowValuePanel, SameNumberInBothPanelStates)
{
    // A view 0.1 m high: a point 12.5 mm from the line's start lies 50 pixels away.
    camera()->SetParallelScale(0.05);
    // The parallel scale is half the view's height, so 400 pixels cover 0.1 m and one pixel is
    // 0.25 mm. Hovering over a named point makes the measured length exact instead of rounded to a
    // pixel.
    window.setPoint("Pnt1", 0.0125, 0, 0);
    window.setSketchLinePlacement(true);
    settle();
    click(Qt::LeftButton, probe.widgetPoint({0, 0, 0}));
    ASSERT_TRUE(probe.construction().lineStartPlaced);
    struct Case {
        double metresPerUnit;
        const char* unit;
        const char* shown;
    };
    // The same length in two units. In metres it needs four decimals, as a single one would show
    // 0.0.
    for (const Case& k : {Case{0.001, "mm", "12.5"}, Case{1.0, "m", "0.0125"}}) {
        window.setSketchGridUnits(k.metresPerUnit, k.unit);
        hoverAt(probe.widgetPoint({0.0125, 0, 0}));
        EXPECT_EQ(probe.hoveredPoint(), "Pnt1");
        EXPECT_EQ(probe.valueEditor()->text(), k.shown) << k.unit << " passive";
        press(Qt::Key_Tab, "\t");
        ASSERT_TRUE(probe.valueTyping());
        EXPECT_EQ(probe.valueEditor()->text(), k.shown) << k.unit << " typing";
        // A press in the view ends typing and keeps the line's start.
        click(Qt::LeftButton, {20, 20});
        EXPECT_FALSE(probe.valueTyping());
        // The next round relies on this too, since it measures from the same start without placing
        // it again.
        EXPECT_TRUE(probe.construction().lineStartPlaced);
    }
}

TEST_F(GeoWindowValuePanel, PanelFlipsAtTheEdgesAndStaysInside)
{
    window.setSketchSnapEnabled(false);
    window.setSketchPointPlacement(true);
    QFrame* panel = probe.valuePanel();
    hoverAt({100, 200});
    ASSERT_TRUE(panel->isVisible());
    // The usual place is 16 pixels right of the cursor and 16 above it, so x is 100 + 16.
    EXPECT_EQ(panel->x(), 116);
    EXPECT_EQ(panel->y(), 200 - panel->height() - 16);
    // At the right edge it goes left of the cursor; at the top, below it.
    hoverAt({395, 200});
    EXPECT_EQ(panel->x(), 395 - panel->width() - 16);
    hoverAt({100, 10});
    // Above the cursor there is no room at y = 10, so the panel's top goes to 10 + 16.
    EXPECT_EQ(panel->y(), 26);
    // Never closer than 8 pixels to an edge.
    for (QPointF at : {QPointF(395, 395), QPointF(2, 3), QPointF(2, 398)}) {
        // In these corners both directions are short of room at once, so flipping and the edge
        // margin have to work together.
        hoverAt(at);
        EXPECT_GE(panel->x(), 8);
        EXPECT_GE(panel->y(), 8);
        EXPECT_LE(panel->x() + panel->width(), 400 - 8);
        EXPECT_LE(panel->y() + panel->height(), 400 - 8);
    }
}
