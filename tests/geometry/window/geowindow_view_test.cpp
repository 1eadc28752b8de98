// The view as built: start state, theme colours, the mouse style and the coalesced render.
#include "windowfixture.h"

#include "widgets/appearance.h"
#include "geometry/window/geometrymousestyle.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>

#include <vtkActorCollection.h>
#include <vtkCubeAxesActor.h>
#include <vtkPropCollection.h>
#include <vtkTextProperty.h>
#include <vtkRenderWindowInteractor.h>

using namespace vrix::geoview::test;

namespace {

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Compares each channel by itself and ignores alpha. With the default tolerance 100 and 103 match,
// 100 and 104 do not. The slack covers rounding and the small step between a gradient's end colour
// and the outermost pixel row.
bool closeTo(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(GeoWindowTest, NewWindowShowsOnlyTheOriginAxesFromThreeThreeThree)
{
    const CameraPoseValues pose = cameraPose();
    EXPECT_LT(maxDifference(pose.position, {3, 3, 3}), 1e-12);
    EXPECT_LT(maxDifference(pose.focalPoint, {0, 0, 0}), 1e-12);
    EXPECT_LT(maxDifference(pose.viewUp, {0, 0, 1}), 1e-12);

    vtkPropCollection* props = window.viewRenderer()->GetViewProps();
    // VTK collections keep their own read position, so GetNextProp() needs this reset to start at
    // the first prop.
    props->InitTraversal();
    int visible = 0;
    while (vtkProp* prop = props->GetNextProp())
        if (prop->GetVisibility()) {
            ++visible;
            EXPECT_EQ(prop, probe.originAxes());
        }
    // Together with the check in the loop this proves that the origin axes are shown and nothing
    // else: an empty view would pass the loop alone.
    EXPECT_EQ(visible, 1);
    EXPECT_FALSE(probe.valuePanel()->isVisible());

    EXPECT_EQ(window.objectName(), "geoWindow");
    EXPECT_EQ(window.renderWidget()->objectName(), "geometryVtkWidget");
    EXPECT_EQ(probe.valuePanel()->objectName(), "sketchValuePanel");
    EXPECT_FALSE(window.sketchModeEnabled());
    EXPECT_TRUE(window.originAxesShown());
    EXPECT_EQ(window.polygonSides(), 6);
    EXPECT_EQ(window.manualSketchGridSpacing(), 1.0);

    auto* style = window.renderWidget()->interactor()->GetInteractorStyle();
    // IsA() compares VTK class names. It is an ASSERT because the static casts below are valid
    // only for this type.
    ASSERT_TRUE(style->IsA("GeometryMouseStyle"));
    EXPECT_TRUE(style->IsA("mouseSet"));
    EXPECT_EQ(static_cast<GeometryMouseStyle*>(style)->clickThreshold(), 3);
    EXPECT_FALSE(static_cast<GeometryMouseStyle*>(style)->rotationLocked);
}

TEST_F(GeoWindowTest, BackgroundFollowsTheTheme)
{
    // The look is set through static calls and would carry over into later tests. The destructor
    // puts it back even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { Appearance::apply(Appearance::Modern, false); }
    } restore;
    for (int look : {Appearance::Modern, Appearance::Classic}) {
        Appearance::apply(look, false);
        const QImage image = frame();
        ASSERT_FALSE(image.isNull());
        // A column close to the right edge, away from the origin axes in the middle of the view.
        // Image rows count from the top, so the last row has the bottom colour and row 0 the top
        // colour.
        const int x = image.width() - 4;
        EXPECT_TRUE(closeTo(pixel(image, x, image.height() - 1), Appearance::viewBackgroundColor()))
            << look << " " << pixel(image, x, image.height() - 1).name().toStdString();
        EXPECT_TRUE(closeTo(pixel(image, x, 0), Appearance::viewBackgroundTopColor()))
            << look << " " << pixel(image, x, 0).name().toStdString();
    }
}

// The scale axes: made with the window and kept hidden, with the box of the shown geometry and
// the view's text colour in every look.
TEST_F(GeoWindowTest, HiddenScaleAxesFollowTheShownGeometryAndTheLook)
{
    vtkCubeAxesActor* axes = nullptr;
    vtkActorCollection* actors = window.viewRenderer()->GetActors();
    actors->InitTraversal();
    while (vtkActor* actor = actors->GetNextActor())
        if (auto* cube = vtkCubeAxesActor::SafeDownCast(actor)) {
            // The pointer is still null when the first such actor turns up, so a second one fails
            // here.
            EXPECT_EQ(axes, nullptr) << "one scale axes actor";
            axes = cube;
        }
    ASSERT_NE(axes, nullptr);
    EXPECT_FALSE(axes->GetVisibility());
    EXPECT_FALSE(axes->GetPickable());
    // With this off, VTK leaves the actor out of the bounds it fits the camera to, so the axes
    // cannot influence a fit.
    EXPECT_FALSE(axes->GetUseBounds());
    EXPECT_EQ(axes->GetCamera(), window.viewRenderer()->GetActiveCamera());

    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 2, 3}), true, false);
    settle();
    EXPECT_FALSE(axes->GetVisibility());
    // VTK orders bounds as min and max per axis, so the box from (0, 0, 0) to (1, 2, 3) reads 0,
    // 1, 0, 2, 0, 3.
    const double* box = axes->GetBounds();
    EXPECT_EQ((std::array<double, 6>{box[0], box[1], box[2], box[3], box[4], box[5]}),
              (std::array<double, 6>{0, 1, 0, 2, 0, 3}));

    struct Restore {
        ~Restore() { Appearance::apply(Appearance::Modern, false); }
    } restore;
    // Classic comes first, so a test that starts in the Modern look sees a real change in both
    // rounds.
    for (int look : {Appearance::Classic, Appearance::Modern}) {
        Appearance::apply(look, false);
        double rgb[3];
        axes->GetTitleTextProperty(2)->GetColor(rgb);
        // VTK holds colours as fractions from 0 to 1. Comparing the names brings both sides to 8
        // bits per channel and avoids rounding differences.
        EXPECT_EQ(QColor::fromRgbF(rgb[0], rgb[1], rgb[2]).name(),
                  Appearance::viewTextColor().name())
            << look;
    }
}

TEST_F(GeoWindowTest, RightPressMovingThreePixelsIsAClickFourPans)
{
    struct Case {
        QPointF move;
        bool pans;
    };
    // The limit counts per axis, not along the path: (3, 3) is about 4.2 pixels long and still a
    // click, while (4, 0) pans.
    const Case cases[] = {{{3, 0}, false}, {{0, -3}, false}, {{3, 3}, false},
                          {{4, 0}, true},  {{0, 4}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        const CameraPoseValues before = cameraPose();
        drag(Qt::RightButton, {200, 200}, QPointF(200, 200) + c.move, 1);
        const CameraPoseValues after = cameraPose();
        EXPECT_EQ(maxDifference(before.focalPoint, after.focalPoint) > 1e-6, c.pans);
        // Holds for clicks and pans alike: the right button never turns the view here.
        EXPECT_LT(maxDifference(viewDirection(before), viewDirection(after)), 1e-9);
    }
}

TEST_F(GeoWindowTest, RotationLockTurnsTheMiddleDragIntoAPan)
{
    auto* style = static_cast<GeometryMouseStyle*>(
        window.renderWidget()->interactor()->GetInteractorStyle());
    // The unlocked round comes second, so it also shows that the lock can be released on the same
    // style object.
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        style->rotationLocked = locked;
        const CameraPoseValues before = cameraPose();
        drag(Qt::MiddleButton, {200, 200}, {260, 230});
        const CameraPoseValues after = cameraPose();
        const bool turned = maxDifference(viewDirection(before), viewDirection(after)) > 1e-3;
        EXPECT_EQ(turned, !locked);
        if (locked) {
            // Without this, a locked drag that did nothing at all would pass as well.
            EXPECT_GT(maxDifference(before.focalPoint, after.focalPoint), 1e-3);
        }
    }
}

TEST_F(GeoWindowTest, TwentyChangesInOneEventRenderOnce)
{
    auto shape = boxPolyData({0, 0, 0}, {1, 1, 1});
    window.showShape("Body1", shape, true, false);
    const int renders = rendersDuring([&] {
        // Four rounds of five setters give the twenty changes. The values differ from one round to
        // the next, so later rounds are not mere repeats that could be skipped.
        for (int i = 0; i < 4; ++i) {
            window.setTrans(20.0 * i);
            window.setWframe(i % 2 == 0);
            window.setSketchGridVisible(i % 2 == 1);
            window.setOriginAxesVisible(i % 2 == 0);
            window.highlightGeometry(i % 2 ? "Body1" : QString());
        }
    });
    EXPECT_EQ(renders, 1);
    // Nothing changed: nothing drawn.
    EXPECT_EQ(rendersDuring([] {}), 0);
}
