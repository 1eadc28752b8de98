/*
 * Drives the axis control of a 3-D view with made-up mouse and wheel events, and checks its place,
 * its letters, the codes it reports and its colours. A code is the axis number 1 to 3 for X, Y and
 * Z with a sign. A click goes to the owner's callback, which records the code and may turn the
 * camera; the control then follows the camera once the event loop has run, so the tests process
 * events before they look at it again.
 */
#include "widgets/axisviewcontrol.h"
#include "widgets/mouseset.h"
#include "viewscene.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>
#include <QWheelEvent>

#include <vtkCamera.h>
#include <vtkRenderWindowInteractor.h>

#include <vector>

using vrix::test::maxDifference;
using vrix::test::sendMouse;
using vrix::test::ViewScene;

namespace {

// A view with the control attached; the owner's callback records each code and, when asked to,
// turns the camera the way the 3-D windows do.
struct AxisView : ViewScene {
    std::vector<int> codes;
    bool turnCamera = false;
    bool enabled = true;

    explicit AxisView(QSize size = {600, 400}) : ViewScene(size)
    {
        // Both callbacks hold this object's address, so an AxisView must stay where it was built
        // while its control is alive.
        attachAxisViewControl(
            &widget, renderer,
            [this](int code) {
                codes.push_back(code);
                if (turnCamera)
                    lookFrom(code);
            },
            [this] { return enabled; });
    }

    void lookFrom(int code)
    {
        vtkCamera* cam = renderer->GetActiveCamera();
        double p[3] = {0.0, 0.0, 0.0};
        // The size of the code picks the coordinate and its sign the side: 2 puts the camera at
        // (0, 5, 0) and -3 at (0, 0, -5). A code outside 1 to 3 in size would write past the
        // array.
        p[std::abs(code) - 1] = code > 0 ? 5.0 : -5.0;
        cam->SetFocalPoint(0.0, 0.0, 0.0);
        cam->SetPosition(p);
        // Looking along Z the screen's up is +Y, otherwise +Z.
        if (std::abs(code) == 3)
            cam->SetViewUp(0.0, 1.0, 0.0);
        else
            cam->SetViewUp(0.0, 0.0, 1.0);
    }

    QWidget* control() const { return widget.findChild<QWidget*>("axisViewControl"); }
    QToolButton* letter(const char* name) const { return widget.findChild<QToolButton*>(name); }
};

// Whether the control draws anything in the hover colour.
bool showsHighlight(QWidget* control)
{
    const QImage image = control->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Accepts a band around the colour (green from 206 to 224) instead of one exact value,
            // and skips pixels that are partly transparent.
            if (c.alpha() > 240 && c.red() > 240 && std::abs(c.green() - 215) < 10 && c.blue() < 80)
                return true;
        }
    return false;
}

}  // namespace

TEST(AxisViewControl, SitsInTheBottomLeftCornerAndFollowsResizes)
{
    AxisView view;
    ASSERT_TRUE(view.show());
    QWidget* control = view.control();
    ASSERT_NE(control, nullptr);
    // The control is 132 pixels wide and high and keeps 8 pixels from the left and bottom edges:
    // 400 - 132 - 8 = 260.
    EXPECT_EQ(control->geometry(), QRect(8, 260, 132, 132));

    struct Case {
        QSize view;
        QRect control;
    };
    // A small view shrinks the control to its shorter side. At 300 x 100 it is 100 pixels, and the
    // top, which would be -8, stops at 0; at 90 x 300 it is 90 pixels with its top at 300 - 90 - 8
    // = 202. The last case checks that it grows back.
    const Case cases[] = {{{300, 100}, {8, 0, 100, 100}},
                          {{90, 300}, {8, 202, 90, 90}},
                          {{600, 400}, {8, 260, 132, 132}}};
    for (const Case& c : cases) {
        view.widget.resize(c.view);
        QApplication::processEvents();
        EXPECT_EQ(control->geometry(), c.control) << c.view.width() << "x" << c.view.height();
    }
}

TEST(AxisViewControl, LettersNameTheViewAClickGivesAndFollowTheCamera)
{
    AxisView view;
    view.turnCamera = true;
    ASSERT_TRUE(view.show());
    QToolButton* plusZ = view.letter("viewAxisPositiveZ");
    QToolButton* minusZ = view.letter("viewAxisNegativeZ");
    ASSERT_TRUE(plusZ && minusZ);

    // The camera looks down -Z from the +Z side: both Z letters fall on the centre and only the
    // nearer one is shown; clicking it turns the view round.
    EXPECT_TRUE(plusZ->isVisible());
    EXPECT_FALSE(minusZ->isVisible());
    EXPECT_EQ(plusZ->text(), "Z");
    EXPECT_EQ(plusZ->toolTip(), "View along -Z");
    EXPECT_EQ(view.letter("viewAxisPositiveX")->toolTip(), "View along +X");
    EXPECT_EQ(view.letter("viewAxisNegativeY")->text(), "-Y");
    EXPECT_EQ(view.letter("viewAxisNegativeY")->accessibleName(), "View along -Y");
    for (const char* name :
         {"viewAxisPositiveX", "viewAxisPositiveY", "viewAxisNegativeX", "viewAxisNegativeY"})
        EXPECT_TRUE(view.letter(name)->isVisible()) << name;

    const QPoint centre = plusZ->rect().center();
    sendMouse(plusZ, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    sendMouse(plusZ, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    // The code has the axis and sign of the tooltip: "View along -Z" reports -3.
    EXPECT_EQ(view.codes, std::vector<int>{-3});

    // The owner turned the camera to the -Z side; the control follows on the next turn.
    QApplication::processEvents();
    EXPECT_FALSE(plusZ->isVisible());
    EXPECT_TRUE(minusZ->isVisible());
    EXPECT_EQ(minusZ->toolTip(), "View along +Z");

    // The camera is moved without a click here, so the control has to notice the change by itself.
    view.lookFrom(2);
    QApplication::processEvents();
    QToolButton* plusY = view.letter("viewAxisPositiveY");
    ASSERT_TRUE(plusY->isVisible());
    plusY->click();
    EXPECT_EQ(view.codes.back(), -2);
}

TEST(AxisViewControl, ClickOnTheDrawnAxisReportsOnlyWhenTheMouseStaysStill)
{
    // With the camera on +Z, the +Y axis runs straight up from the control's centre (66, 66).
    const QPoint onPlusY(66, 36);
    struct Case {
        QPoint release;
        bool enabled;
        std::vector<int> codes;
    };
    // The second and third cases enclose the limit between a click and a drag: moving by (2, 2)
    // still reports the code, moving by (3, 2) does not. The last one stays still but has the
    // control disabled.
    const Case cases[] = {{{0, 0}, true, {2}},
                          {{2, 2}, true, {2}},
                          {{3, 2}, true, {}},
                          {{0, 40}, true, {}},
                          {{0, 0}, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.release.x() << "," << c.release.y() << " enabled " << c.enabled);
        // A new view for each case starts with no recorded codes and no hover left over.
        AxisView view;
        view.enabled = c.enabled;
        ASSERT_TRUE(view.show());
        QWidget* control = view.control();
        // A move without a button only hovers; the highlight must appear just when the control is
        // enabled.
        sendMouse(control, QEvent::MouseMove, onPlusY, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(showsHighlight(control), c.enabled);
        sendMouse(control, QEvent::MouseButtonPress, onPlusY, Qt::LeftButton, Qt::LeftButton);
        sendMouse(control, QEvent::MouseButtonRelease, onPlusY + c.release, Qt::LeftButton,
                  Qt::NoButton);
        EXPECT_EQ(view.codes, c.codes);
        EXPECT_EQ(view.letter("viewAxisPositiveY")->isEnabled(), c.enabled);
    }
}

TEST(AxisViewControl, RightDragAndWheelOverTheControlReachTheView)
{
    AxisView view;
    // The camera is moved by this interactor style, not by the control, so it has to be set before
    // the events are sent.
    vtkNew<mouseSet> style;
    view.widget.interactor()->SetInteractorStyle(style);
    ASSERT_TRUE(view.show());
    QToolButton* plusX = view.letter("viewAxisPositiveX");
    const auto before = view.camera();

    const QPoint p = plusX->rect().center();
    // Sent to a letter, a child of the control, so the event has to be passed on from there to
    // reach the view.
    sendMouse(plusX, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    for (int i = 1; i <= 4; ++i)
        sendMouse(plusX, QEvent::MouseMove, p + QPoint(10 * i, -5 * i), Qt::NoButton,
                  Qt::RightButton);
    sendMouse(plusX, QEvent::MouseButtonRelease, p + QPoint(40, -20), Qt::RightButton,
              Qt::NoButton);
    const auto panned = view.camera();
    // A moved focal point shows a pan, and the empty list that the drag did not count as a click.
    EXPECT_GT(maxDifference(before.focalPoint, panned.focalPoint), 1e-3);
    EXPECT_TRUE(view.codes.empty());

    QWidget* control = view.control();
    // An angle of 120 is one notch of a usual wheel.
    QWheelEvent wheel(QPointF(20, 20), control->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
    const auto zoomed = view.camera();
    EXPECT_GT(maxDifference(panned.position, zoomed.position), 1e-3);
    // Zooming moves the camera but leaves its focal point alone, which tells it from a pan.
    EXPECT_LT(maxDifference(panned.focalPoint, zoomed.focalPoint), 1e-9);
}

TEST(AxisViewControl, LettersTakeTheThemeColourAndFollowItsChanges)
{
    QColor colour("#20262e");
    std::function<void()> restyle;
    // The theme is set before the view is made, as the letters take their first colour when the
    // control is attached. The second function keeps the callback, so the test can play a change
    // of theme, and runs it at once.
    setAxisViewTheme([&] { return colour; },
                     [&](QObject*, std::function<void()> callback) {
                         restyle = callback;
                         restyle();
                     });
    {
        // The inner block destroys the view, and with it the letters that the callback styles,
        // before the theme is cleared.
        AxisView view;
        QToolButton* letter = view.letter("viewAxisNegativeX");
        EXPECT_TRUE(letter->styleSheet().contains("color: #20262e;"));
        EXPECT_TRUE(letter->styleSheet().contains("font-size: 10px;"));
        colour = QColor("#ffffff");
        ASSERT_TRUE(restyle);
        restyle();
        EXPECT_TRUE(letter->styleSheet().contains("color: #ffffff;"));
    }
    // The theme outlasts this test while its functions refer to local variables here, so it must
    // be cleared before they go.
    setAxisViewTheme({}, {});
}
