// What the pointer hovers, per mode, and when the colours are rebuilt.
#include "windowfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QFocusEvent>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

using namespace vrix::geoview::test;

namespace {

// Gives the modification stamp of the cell scalars on the actor's mapper input, or 0 when there is
// no such array. VTK stamps come from one rising counter, so an array that is refilled and marked
// modified, or replaced by a newer one, shows a greater stamp without its colours being read.
vtkMTimeType faceColourTime(vtkActor* actor)
{
    vtkPolyData* data = vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetInput();
    vtkDataArray* colours = data->GetCellData()->GetScalars();
    return colours ? colours->GetMTime() : 0;
}

}  // namespace

TEST_F(GeoWindowTest, FaceNamingHoverFollowsFacesAndRestylesOnlyOnAChange)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    settle();
    // The probe hands out the flag by reference, so the mode is switched by a plain write rather
    // than by a call on the window.
    probe.faceSelectionMode() = true;
    const QPointF top = probe.widgetPoint({0.5, 0.5, 1});
    mouse(QEvent::MouseMove, top, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(probe.hoveredShape(), "Body1");
    EXPECT_EQ(probe.hoveredFace(), 5);
    const vtkMTimeType coloured = faceColourTime(probe.shapeActor("Body1"));
    // A stamp of 0 would mean that no colours exist, and the equality check after the next move
    // would then prove nothing.
    ASSERT_NE(coloured, 0u);

    // A few pixels away the pointer is still on the top face, so the hover result is the same and
    // the colour array must keep its stamp.
    mouse(QEvent::MouseMove, top + QPointF(3, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(faceColourTime(probe.shapeActor("Body1")), coloured);

    mouse(QEvent::MouseMove, probe.widgetPoint({1, 0.5, 0.5}), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(probe.hoveredFace(), 1);
    EXPECT_GT(faceColourTime(probe.shapeActor("Body1")), coloured);

    // Leaving the view, or a drag, forgets the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.renderWidget(), &leave);
    EXPECT_TRUE(probe.hoveredShape().isEmpty());
    EXPECT_EQ(probe.hoveredFace(), -1);
    mouse(QEvent::MouseMove, top, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(probe.hoveredFace(), 5);
    // The position is the one that just hovered face 5. Only the held left button differs, and
    // that makes the move a drag.
    mouse(QEvent::MouseMove, top, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(probe.hoveredShape().isEmpty());
}

TEST_F(GeoWindowTest, PlainHoverRespectsTheSelectionModeAndEditModeDoesNot)
{
    window.setPoint("Pnt1", 0.2, 0.2, 0);
    window.showEdgePolyline("Lin1", {{-0.3, -0.2, 0}, {0.3, -0.2, 0}});
    window.setSketchMode(true);
    window.setView(4);
    settle();
    // Widget positions depend on the camera, so they are taken after the view has been set and
    // settled.
    const QPointF point = probe.widgetPoint({0.2, 0.2, 0});
    const QPointF line = probe.widgetPoint({0, -0.2, 0});
    probe.hover(point);
    EXPECT_EQ(probe.hoveredPoint(), "Pnt1");
    probe.hover(line);
    EXPECT_EQ(probe.hoveredCurve(), "Lin1");
    EXPECT_TRUE(probe.hoveredPoint().isEmpty());

    // With this tool active the point is no longer offered. The tool stays set below, so the
    // point's return is due to edit mode alone.
    window.setSketchActiveTool(geoWindow::EdgeMultiPick);
    probe.hover(point);
    EXPECT_TRUE(probe.hoveredPoint().isEmpty());
    window.setSketchEditMode(true);
    probe.hover(point);
    EXPECT_EQ(probe.hoveredPoint(), "Pnt1");
    // This widget corner lies away from both items, so neither name may linger from the hover
    // before.
    probe.hover({5, 5});
    EXPECT_TRUE(probe.hoveredPoint().isEmpty());
    EXPECT_TRUE(probe.hoveredCurve().isEmpty());
}

TEST_F(GeoWindowTest, LosingFocusDropsCollectedFaces)
{
    window.showShape("Body1", boxPolyData({0, 0, 0}, {1, 1, 1}), true, false);
    probe.faceSelectionMode() = true;
    // The faces and the pending flag are planted directly, which leaves the focus event as the one
    // step that can clear them. sendEvent delivers it before returning, so the checks need no
    // settling.
    probe.pickedFaces()["Body1"] = {1, 3};
    probe.pendingFacesRequest() = true;
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(window.renderWidget(), &focusOut);
    EXPECT_TRUE(probe.pickedFaces().isEmpty());
    EXPECT_FALSE(probe.pendingFacesRequest());
}
