// The sketch mirror (a reference line or sketch axis, then primitives) and the spatial mirror
// (a coordinate-plane widget, then geometry) with real clicks, their hints, requests and the
// mirrored copies they preview.
#include "windowfixture.h"

#include "geometry/kernel/edge.h"
#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QKeyEvent>

#include <vtkMapper.h>
#include <vtkPolyData.h>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// Registers the line both as a native edge and as a visible polyline. Calling it again with a
// known name updates that line, which is how a later test moves a reference. A failed ASSERT
// leaves only this helper, not the test.
void showLine(geoWindow& window, const QString& name, Point3 a, Point3 b)
{
    vrix::geometry::Edge line;
    ASSERT_TRUE(vrix::geometry::lineEdge(a, b, line));
    window.setNativeEdge(name, line);
    window.showEdgePolyline(name, {a, b});
}

// Reads the bounds from the mapper's input in VTK order: xmin, xmax, ymin, ymax, zmin, zmax.
// Entries 0 and 1 are thus the extent along x, which the reflections in x = 0 are checked by. The
// input must be poly data, as the cast gives null for other types.
std::array<double, 6> boundsOf(vtkActor* actor)
{
    std::array<double, 6> b{};
    vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput())->GetBounds(b.data());
    return b;
}

// Adds hover and key input for the sketch mirror. Both helpers settle before returning, so a test
// can check actors and names at once.
class GeoWindowSketchMirror : public GeoWindowSketchTest {
protected:
    void hoverAt(QPointF pos)
    {
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
    void key(int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(window.renderWidget(), &event);
        settle();
    }
};

class GeoWindowSpatialMirror : public GeoWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first. From here on every hint of the window is
        // recorded, and tests read the latest one.
        GeoWindowTest::SetUp();
        messages = std::make_unique<QSignalSpy>(&window, &geoWindow::sketchViewMessage);
    }
    std::unique_ptr<QSignalSpy> messages;
};

}  // namespace

TEST_F(GeoWindowSketchMirror, ReferenceLineThenPrimitivesAndTheSketchAxis)
{
    // The reference stands on x = 0 and the other line lies wholly on its right, so a mirrored
    // copy is easy to tell from its source.
    showLine(window, "Lin1", {0, -0.3, 0}, {0, 0.3, 0});
    showLine(window, "Lin2", {0.2, 0, 0}, {0.4, 0.1, 0});
    window.setSketchMirrorPlacement(true);
    settle();
    QSignalSpy requests(&window, &geoWindow::sketchMirrorRequested);

    const QPointF onLin1 = probe.widgetPoint({0, 0.1, 0});
    const QPointF onLin2 = probe.widgetPoint({0.3, 0.05, 0});
    // Hovering a straight line before any reference shows the line it would mirror across.
    hoverAt(onLin1);
    EXPECT_TRUE(probe.mirrorLine()->GetVisibility());
    EXPECT_FALSE(probe.mirrorCopy()->GetVisibility());

    click(Qt::LeftButton, onLin1);
    EXPECT_EQ(lastMessage(), "Mirror line selected. Hover to preview, then click a primitive to "
                             "mirror. RMB/Esc clears the reference.");
    // A second click on the reference itself is answered with a hint. The line is not mirrored
    // onto itself, so no request is sent.
    click(Qt::LeftButton, onLin1);
    EXPECT_EQ(lastMessage(),
              "Select the primitive to mirror, or press Esc to choose a different reference.");
    EXPECT_EQ(requests.count(), 0);

    // The copy of the hovered line lies on the other side of the reference.
    hoverAt(onLin2);
    ASSERT_TRUE(probe.mirrorCopy()->GetVisibility());
    const auto copy = boundsOf(probe.mirrorCopy());
    // Reflection in x = 0 negates x and swaps the ends: the range 0.2 to 0.4 becomes -0.4 to -0.2.
    EXPECT_NEAR(copy[0], -0.4, 1e-9);
    EXPECT_NEAR(copy[1], -0.2, 1e-9);

    // The reference stays for several primitives in a row.
    click(Qt::LeftButton, onLin2);
    click(Qt::LeftButton, onLin2);
    ASSERT_EQ(requests.count(), 2);
    const QList<QVariant> first = requests.first();
    EXPECT_EQ(first.at(0).toString(), "Lin2");
    // The request describes the mirror line by a point and a direction. Here the point has the y
    // of the line's start, -0.3, and the direction is end minus start: 0 along x and 0.3 - (-0.3)
    // = 0.6 along y. The direction is not scaled to unit length.
    EXPECT_DOUBLE_EQ(first.at(2).toDouble(), -0.3);
    EXPECT_DOUBLE_EQ(first.at(4).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(first.at(5).toDouble(), 0.6);

    // Esc forgets the reference. A point cannot be one; the V axis, clicked off any line, can.
    key(Qt::Key_Escape);
    EXPECT_TRUE(probe.mirrorLineName().isEmpty());
    window.setPoint("Pt1", 0.3, 0.2, 0.0);
    settle();
    // Selecting by name takes the same path as a choice made outside the view. The point gets a
    // hint, and the request count stays at 2.
    window.selectSketchMirrorEntity("Pt1");
    EXPECT_EQ(lastMessage(), "First select a straight sketch line or a visible sketch axis.");
    EXPECT_EQ(requests.count(), 2);
    // The reference line ends at y = 0.3, so at 0.45 the click misses it and meets only the axis.
    click(Qt::LeftButton, probe.widgetPoint({0, 0.45, 0}));
    EXPECT_EQ(lastMessage(), "Mirror axis selected. Hover to preview, then click a primitive to "
                             "mirror. RMB/Esc clears the reference.");
    click(Qt::LeftButton, onLin2);
    ASSERT_EQ(requests.count(), 3);
    // For an axis the point is the origin and the direction has unit length, unlike the 0.6 of the
    // drawn line.
    EXPECT_DOUBLE_EQ(requests.last().at(2).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(requests.last().at(5).toDouble(), 1.0);
}

TEST_F(GeoWindowSketchMirror, ReferenceLineMovedOffThePlaneEndsTheReference)
{
    showLine(window, "Lin1", {0, -0.3, 0}, {0, 0.3, 0});
    window.setSketchMirrorPlacement(true);
    settle();
    window.selectSketchMirrorEntity("Lin1");
    EXPECT_EQ(probe.mirrorLineName(), "Lin1");
    // The same name now ends at z = 0.2, outside the sketch plane. The window must notice this
    // when the line is shown again and drop both the stored name and the displayed mirror line.
    showLine(window, "Lin1", {0, -0.3, 0}, {0, 0.3, 0.2});
    settle();
    EXPECT_TRUE(probe.mirrorLineName().isEmpty());
    EXPECT_FALSE(probe.mirrorLine()->GetVisibility());
}

TEST_F(GeoWindowSpatialMirror, PlaneWidgetThenGeometry)
{
    // The box lies entirely at positive x, so its reflection in the YZ plane cannot overlap it.
    window.showShape("Body1", boxPolyData({0.2, -0.1, -0.1}, {0.4, 0.1, 0.1}), true, false);
    window.focusOnAllGeometry(true);
    window.setSpatialMirrorPlacement(true);
    settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(probe.planeSquare(i)->GetVisibility());
        EXPECT_TRUE(probe.planeLabel(i)->GetVisibility());
    }
    QSignalSpy requests(&window, &geoWindow::spatialMirrorRequested);
    QSignalSpy faces(&window, &geoWindow::spatialMirrorFaceRequested);

    // The label's position is in display coordinates, so it is converted before it can serve as a
    // click. Label 1 belongs to the YZ plane.
    click(Qt::LeftButton, probe.displayToWidget(probe.planeLabel(1)->GetPosition()));
    // Calling last() on an empty list is not allowed, so the test stops here if no hint came.
    ASSERT_FALSE(messages->isEmpty());
    EXPECT_EQ(messages->last().at(0).toString(),
              "YZ mirror plane selected. Hover to preview, then select the geometry to reflect.");
    settle();
    // The chosen plane replaces the three widgets.
    EXPECT_FALSE(probe.planeSquare(0)->GetVisibility());

    // The hovered box is previewed reflected in x = 0, then requested with normal (1, 0, 0).
    const QPointF onBox = probe.widgetPoint({0.3, 0.0, 0.1});
    mouse(QEvent::MouseMove, onBox, Qt::NoButton, Qt::NoButton);
    settle();
    ASSERT_TRUE(probe.spatialMirrorCopy()->GetVisibility());
    const auto copy = boundsOf(probe.spatialMirrorCopy());
    EXPECT_NEAR(copy[0], -0.4, 1e-6);
    EXPECT_NEAR(copy[1], -0.2, 1e-6);
    click(Qt::LeftButton, onBox);
    ASSERT_EQ(requests.count(), 1);
    const QList<QVariant> request = requests.first();
    EXPECT_EQ(request.at(0).toString(), "Body1");
    // Arguments 4 to 6 hold the plane normal, here along x as for the YZ plane.
    EXPECT_DOUBLE_EQ(request.at(4).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(request.at(5).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(request.at(6).toDouble(), 0.0);
    // With a plane already chosen, a click on a face mirrors the body and does not ask for that
    // face as a plane.
    EXPECT_EQ(faces.count(), 0);

    // Without a plane, a body chosen elsewhere is refused with a hint.
    window.clearSpatialMirrorReference();
    window.selectSpatialMirrorEntity("Body1");
    EXPECT_EQ(messages->last().at(0).toString(),
              "Choose a mirror plane or pick an individual planar face in the viewport first.");
    EXPECT_EQ(faces.count(), 0);
}
