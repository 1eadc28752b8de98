/*
 * Sends mouse events to a view that uses the mouseSet style and checks the camera, the interactor
 * state and the clicks reported. StyledView installs the style and collects the clicks; a test
 * takes a camera snapshot, sends a press, moves and a release, and compares. The right button
 * gives either a click or a pan, the middle one rotates and the left one does nothing. A view has
 * to be shown before events are sent to it.
 */
#include "widgets/mouseset.h"
#include "viewscene.h"

#include <gtest/gtest.h>

#include <vtkRenderWindowInteractor.h>

#include <vector>

using vrix::test::dragMouse;
using vrix::test::maxDifference;
using vrix::test::sendMouse;
using vrix::test::ViewScene;

namespace {

// Collects the positions handed to clickCallback. The callback holds `this`, so the object has to
// stay where it was built.
struct StyledView : ViewScene {
    vtkNew<mouseSet> style;
    std::vector<QPoint> clicks;

    explicit StyledView(bool withRenderer = true) : ViewScene({200, 150}, withRenderer)
    {
        style->clickCallback = [this](int x, int y) {
            clicks.emplace_back(x, y);
        };
        widget.interactor()->SetInteractorStyle(style);
    }
};

// Tolerance for camera values that must not change at all.
constexpr double kTiny = 1e-9;

}  // namespace

TEST(MouseSet, RightPressWithinFourPixelsIsAClickFurtherIsAPan)
{
    struct Case {
        QPoint move;
        bool click;
    };
    // The limit applies to each axis by itself: (4, 4) is about 5.7 pixels long and still a click,
    // while (5, 0) is a pan.
    const Case cases[] = {{{4, 4}, true},  {{-4, 3}, true},  {{0, 0}, true},
                          {{5, 0}, false}, {{0, -5}, false}, {{30, 20}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        // A fresh view for each case, so no click or camera move carries over.
        StyledView view;
        ASSERT_TRUE(view.show());
        const auto before = view.camera();
        const QPoint from(100, 75);
        const QPoint to = from + c.move;
        dragMouse(&view.widget, Qt::RightButton, from, to, 1);

        const auto after = view.camera();
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
        if (c.click) {
            ASSERT_EQ(view.clicks.size(), 1u);
            // The click is reported where the button came up, not where it went down, and in VTK's
            // coordinates.
            EXPECT_EQ(view.clicks.front(), view.vtkPosition(to));
            EXPECT_LT(maxDifference(before.focalPoint, after.focalPoint), kTiny);
        } else {
            EXPECT_TRUE(view.clicks.empty());
            // A pan moves the camera sideways without turning it.
            EXPECT_GT(maxDifference(before.focalPoint, after.focalPoint), 1e-3);
            EXPECT_LT(maxDifference(before.direction(), after.direction()), 1e-9);
        }
    }
}

TEST(MouseSet, LeftDragAndPressesOutsideEveryRendererDoNothing)
{
    StyledView view;
    ASSERT_TRUE(view.show());
    const auto before = view.camera();
    // The VTK trackball style would rotate on this drag; here the camera must stay still.
    dragMouse(&view.widget, Qt::LeftButton, {60, 60}, {160, 120});
    EXPECT_LT(maxDifference(before.position, view.camera().position), kTiny);
    EXPECT_LT(maxDifference(before.viewUp, view.camera().viewUp), kTiny);
    EXPECT_EQ(view.style->GetState(), VTKIS_NONE);

    StyledView empty(false);
    ASSERT_TRUE(empty.show());
    // Press and release at one point would be a click if there were a renderer under the pointer.
    dragMouse(&empty.widget, Qt::RightButton, {50, 50}, {50, 50}, 1);
    EXPECT_TRUE(empty.clicks.empty());
    EXPECT_EQ(empty.style->GetState(), VTKIS_NONE);
}

TEST(MouseSet, MiddleDragRotatesUntilCancelled)
{
    StyledView view;
    ASSERT_TRUE(view.show());
    const auto start = view.camera();
    sendMouse(&view.widget, QEvent::MouseButtonPress, {100, 75}, Qt::MiddleButton,
              Qt::MiddleButton);
    sendMouse(&view.widget, QEvent::MouseMove, {130, 75}, Qt::NoButton, Qt::MiddleButton);
    const auto turned = view.camera();
    EXPECT_GT(maxDifference(start.direction(), turned.direction()), 1e-2);
    // The camera turns around its focal point, so the direction changes and the point itself
    // stays.
    EXPECT_LT(maxDifference(start.focalPoint, turned.focalPoint), kTiny);

    // Cancels while the button is still down. The next move still reports it as held and must not
    // turn the camera.
    view.style->cancelInteraction();
    EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    sendMouse(&view.widget, QEvent::MouseMove, {180, 100}, Qt::NoButton, Qt::MiddleButton);
    EXPECT_LT(maxDifference(turned.position, view.camera().position), kTiny);
    // This late release has no interaction left to end, and must not count as a click either.
    sendMouse(&view.widget, QEvent::MouseButtonRelease, {180, 100}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_TRUE(view.clicks.empty());
}

TEST(MouseSet, StaleInteractionEndsOnlyWhenItsButtonIsUp)
{
    struct Case {
        bool middleHeld;
        bool rightHeld;
        bool panGoesOn;
    };
    // The pan belongs to the right button, so only the second flag decides: with the middle button
    // held and the right one up, it still ends.
    const Case cases[] = {
        {false, true, true}, {true, true, true}, {false, false, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "middle " << c.middleHeld << " right " << c.rightHeld);
        StyledView view;
        ASSERT_TRUE(view.show());
        sendMouse(&view.widget, QEvent::MouseButtonPress, {100, 75}, Qt::RightButton,
                  Qt::RightButton);
        // Twenty pixels is past the click limit, so the press has become a pan.
        sendMouse(&view.widget, QEvent::MouseMove, {120, 75}, Qt::NoButton, Qt::RightButton);
        ASSERT_EQ(view.style->GetState(), VTKIS_PAN);

        view.style->endStaleInteraction(c.middleHeld, c.rightHeld);
        // Taken after the call, so that only the next move is measured.
        const auto before = view.camera();
        // The event reports the right button as held in all four cases, so the difference comes
        // from endStaleInteraction() alone.
        sendMouse(&view.widget, QEvent::MouseMove, {140, 90}, Qt::NoButton, Qt::RightButton);
        const bool moved = maxDifference(before.focalPoint, view.camera().focalPoint) > 1e-3;
        EXPECT_EQ(moved, c.panGoesOn);
        EXPECT_EQ(view.style->GetState() == VTKIS_PAN, c.panGoesOn);
        sendMouse(&view.widget, QEvent::MouseButtonRelease, {140, 90}, Qt::RightButton,
                  Qt::NoButton);
        EXPECT_TRUE(view.clicks.empty());
        EXPECT_EQ(view.style->GetState(), VTKIS_NONE);
    }
}

TEST(MouseSet, IsKnownToVtkByItsClassName)
{
    vtkNew<mouseSet> style;
    EXPECT_TRUE(style->IsA("mouseSet"));
    EXPECT_TRUE(style->IsA("vtkInteractorStyleTrackballCamera"));
    // NewInstance() hands its reference to the caller. Take() adopts it without adding another, so
    // the object is freed at the end.
    vtkSmartPointer<vtkObject> copy = vtkSmartPointer<vtkObject>::Take(style->NewInstance());
    EXPECT_STREQ(copy->GetClassName(), "mouseSet");
}
