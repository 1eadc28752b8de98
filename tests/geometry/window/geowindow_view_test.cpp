// The view as built: start state, theme colours, the mouse style and the coalesced render.
#include "windowfixture.h"

#include "widgets/appearance.h"
#include "geometry/window/geometrymousestyle.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QFrame>

#include <vtkPropCollection.h>
#include <vtkRenderWindowInteractor.h>

using namespace vrix::geoview::test;

namespace {

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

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
    props->InitTraversal();
    int visible = 0;
    while (vtkProp* prop = props->GetNextProp())
        if (prop->GetVisibility()) {
            ++visible;
            EXPECT_EQ(prop, probe.originAxes());
        }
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
    ASSERT_TRUE(style->IsA("GeometryMouseStyle"));
    EXPECT_TRUE(style->IsA("mouseSet"));
    EXPECT_EQ(static_cast<GeometryMouseStyle*>(style)->clickThreshold(), 3);
    EXPECT_FALSE(static_cast<GeometryMouseStyle*>(style)->rotationLocked);
}

TEST_F(GeoWindowTest, BackgroundFollowsTheTheme)
{
    struct Restore {
        ~Restore() { Appearance::apply(Appearance::Modern, false); }
    } restore;
    for (int look : {Appearance::Modern, Appearance::Classic}) {
        Appearance::apply(look, false);
        const QImage image = frame();
        ASSERT_FALSE(image.isNull());
        const int x = image.width() - 4;
        EXPECT_TRUE(closeTo(pixel(image, x, image.height() - 1), Appearance::viewBackgroundColor()))
            << look << " " << pixel(image, x, image.height() - 1).name().toStdString();
        EXPECT_TRUE(closeTo(pixel(image, x, 0), Appearance::viewBackgroundTopColor()))
            << look << " " << pixel(image, x, 0).name().toStdString();
    }
}

TEST_F(GeoWindowTest, RightPressMovingThreePixelsIsAClickFourPans)
{
    struct Case {
        QPointF move;
        bool pans;
    };
    const Case cases[] = {{{3, 0}, false}, {{0, -3}, false}, {{3, 3}, false},
                          {{4, 0}, true},  {{0, 4}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        const CameraPoseValues before = cameraPose();
        drag(Qt::RightButton, {200, 200}, QPointF(200, 200) + c.move, 1);
        const CameraPoseValues after = cameraPose();
        EXPECT_EQ(maxDifference(before.focalPoint, after.focalPoint) > 1e-6, c.pans);
        EXPECT_LT(maxDifference(viewDirection(before), viewDirection(after)), 1e-9);
    }
}

TEST_F(GeoWindowTest, RotationLockTurnsTheMiddleDragIntoAPan)
{
    auto* style = static_cast<GeometryMouseStyle*>(
        window.renderWidget()->interactor()->GetInteractorStyle());
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        style->rotationLocked = locked;
        const CameraPoseValues before = cameraPose();
        drag(Qt::MiddleButton, {200, 200}, {260, 230});
        const CameraPoseValues after = cameraPose();
        const bool turned = maxDifference(viewDirection(before), viewDirection(after)) > 1e-3;
        EXPECT_EQ(turned, !locked);
        if (locked) {
            EXPECT_GT(maxDifference(before.focalPoint, after.focalPoint), 1e-3);
        }
    }
}

TEST_F(GeoWindowTest, TwentyChangesInOneEventRenderOnce)
{
    auto shape = boxPolyData({0, 0, 0}, {1, 1, 1});
    window.showShape("Body1", shape, true, false);
    const int renders = rendersDuring([&] {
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
