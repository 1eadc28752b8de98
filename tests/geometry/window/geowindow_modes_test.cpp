// Sketch mode, the sketch plane, grid and settings, tool arming and the camera presets.
#include "windowfixture.h"

#include "geometry/window/geometrymousestyle.h"
#include "platform/gui/vtkrenderwidget.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTextActor.h>

#include <limits>

using namespace vrix::geoview::test;
using vrix::geometry::Point3;

namespace {

// Every ordered comparison with NaN is false, so a range check that only tests for values that are
// too small or too large would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares each component within 1e-12, so a result that carries rounding noise still matches. A
// NaN component makes the result false.
bool same(Point3 a, Point3 b)
{
    return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12 &&
           std::abs(a.z - b.z) < 1e-12;
}

}  // namespace

TEST_F(GeoWindowTest, SketchPlanePresetsAndTheMissingFacePlane)
{
    QSignalSpy changed(&window, &geoWindow::sketchPlaneChanged);
    window.setSketchPlane(1);
    // Preset 1 spans the Y and Z axes. The normal is u x v, which for preset 2, with u along X and
    // v along Z, gives (0, -1, 0).
    EXPECT_TRUE(same(probe.plane().u, {0, 1, 0}));
    EXPECT_TRUE(same(probe.plane().v, {0, 0, 1}));
    window.setSketchPlane(2);
    EXPECT_TRUE(same(window.sketchPlaneNormal(), {0, -1, 0}));
    EXPECT_EQ(changed.count(), 2);
    // No face plane has been set in this test, so 3 is ignored just like the values 4 and -1. The
    // plane of preset 2 stays, and the signal count stays at 2.
    for (int ignored : {3, 4, -1}) {
        window.setSketchPlane(ignored);
        EXPECT_TRUE(same(probe.plane().u, {1, 0, 0})) << ignored;
        EXPECT_TRUE(same(probe.plane().v, {0, 0, 1})) << ignored;
    }
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(GeoWindowTest, OutOfRangeSettingsAreRefusedAndChangeNothing)
{
    EXPECT_FALSE(window.setManualSketchGridSpacing(0));
    EXPECT_FALSE(window.setManualSketchGridSpacing(-1));
    EXPECT_FALSE(window.setManualSketchGridSpacing(kNaN));
    // The refused values left the starting spacing of 1.0 in place.
    EXPECT_EQ(window.manualSketchGridSpacing(), 1.0);
    EXPECT_TRUE(window.setManualSketchGridSpacing(0.005));
    EXPECT_EQ(window.manualSketchGridSpacing(), 0.005);

    // Both sides of the range are tried: 2 and 129 are refused and keep 6, while 128 is still
    // accepted.
    EXPECT_FALSE(window.setSketchPolygonSides(129));
    EXPECT_FALSE(window.setSketchPolygonSides(2));
    EXPECT_EQ(window.polygonSides(), 6);
    EXPECT_TRUE(window.setSketchPolygonSides(128));
    EXPECT_EQ(window.polygonSides(), 128);

    // Unlike the settings above, opacity is clamped to the nearer end: 150 gives 1.0 and -5 gives
    // 0.0. NaN has no nearer end, so the 0.0 from the call before remains.
    window.setTrans(150);
    EXPECT_EQ(probe.viewOpacity(), 1.0);
    window.setTrans(-5);
    EXPECT_EQ(probe.viewOpacity(), 0.0);
    window.setTrans(kNaN);
    EXPECT_EQ(probe.viewOpacity(), 0.0);

    window.setSketchRoundRadius(0.3);
    EXPECT_EQ(probe.roundRadius(), 0.3);
    // Arming the round tool starts without a radius, so the 0.3 set earlier is dropped.
    window.setSketchRoundPlacement(true);
    EXPECT_EQ(probe.roundRadius(), 0.0);

    // Units: refused factors keep the label.
    window.setSketchMode(true);
    camera()->SetParallelScale(1.0);
    settle();
    // A factor of zero or NaN is refused together with its label. Taking only "mm" would show a
    // metre value under the wrong unit.
    window.setSketchGridUnits(0.0, "mm");
    window.setSketchGridUnits(kNaN, "mm");
    settle();
    EXPECT_STREQ(probe.gridLabel()->GetInput(), "Grid: 0.2 m (Auto)");
}

TEST_F(GeoWindowTest, GridLabelFollowsZoomAndUnits)
{
    window.setSketchMode(true);
    settle();
    EXPECT_TRUE(probe.gridActor()->GetVisibility());
    EXPECT_TRUE(probe.gridLabel()->GetVisibility());
    // Parallel scale 1 m over 400 pixels: 40 pixels are 0.2 m.
    camera()->SetParallelScale(1.0);
    settle();
    // Parallel scale is half the visible height, so 400 pixels span 2 m, or 0.005 m a pixel. Forty
    // pixels then make the 0.2 m step.
    EXPECT_STREQ(probe.gridLabel()->GetInput(), "Grid: 0.2 m (Auto)");
    EXPECT_DOUBLE_EQ(probe.gridSpacing(), 0.2);
    window.setSketchGridUnits(0.001, "mm");
    settle();
    EXPECT_STREQ(probe.gridLabel()->GetInput(), "Grid: 200 mm (Auto)");

    window.setSketchGridManual(true);
    window.setManualSketchGridSpacing(0.001);
    camera()->SetParallelScale(5.0);
    settle();
    EXPECT_STREQ(probe.gridLabel()->GetInput(), "Grid: 1 mm (Manual); display: 200 mm");
    EXPECT_DOUBLE_EQ(probe.gridSpacing(), 0.001);

    // Restyling resets only the clipping range: the grid stays; a pan rebuilds it.
    auto gridTime = [&] {
        return vtkPolyDataMapper::SafeDownCast(probe.gridActor()->GetMapper())
            ->GetInput()
            ->GetMTime();
    };
    // The stamp of the grid's poly data tells a rebuild from a plain redraw. It must stay equal
    // after restyling and grow after the pan.
    const vtkMTimeType built = gridTime();
    probe.restyle();
    settle();
    EXPECT_EQ(gridTime(), built);
    double focal[3];
    camera()->GetFocalPoint(focal);
    camera()->SetFocalPoint(focal[0] + 0.3, focal[1], focal[2]);
    settle();
    EXPECT_GT(gridTime(), built);

    window.setSketchGridVisible(false);
    settle();
    EXPECT_FALSE(probe.gridActor()->GetVisibility());
    // The grid needs both sketch mode and its own visibility flag. The first check has only the
    // mode, the second only the flag, and both must hide it.
    window.setSketchMode(false);
    window.setSketchGridVisible(true);
    settle();
    EXPECT_FALSE(probe.gridActor()->GetVisibility());
    EXPECT_FALSE(probe.gridLabel()->GetVisibility());
}

TEST_F(GeoWindowTest, SketchModeFacesThePlaneAndLocksRotation)
{
    // The cast is unchecked, so it holds only while the window installs a GeometryMouseStyle on
    // its interactor.
    auto* style = static_cast<GeometryMouseStyle*>(
        window.renderWidget()->interactor()->GetInteractorStyle());
    // Taken before sketch mode changes the camera, because both face picking and leaving the mode
    // must bring this pose back.
    const CameraPoseValues before = cameraPose();
    window.setSketchPlane(1);
    window.setSketchMode(true);
    settle();
    EXPECT_TRUE(style->rotationLocked);
    EXPECT_TRUE(camera()->GetParallelProjection());
    // No geometry: the plane's unit square from 2.5 along its normal.
    EXPECT_NEAR(camera()->GetParallelScale(), 0.55, 1e-12);
    EXPECT_LT(maxDifference(cameraPose().position, {2.5, 0, 0}), 1e-12);
    EXPECT_LT(maxDifference(cameraPose().viewUp, {0, 0, 1}), 1e-12);
    EXPECT_FALSE(probe.originAxes()->GetVisibility());

    // Picking a face: the 3-D camera of before sketch mode, free to orbit.
    QSignalSpy picking(&window, &geoWindow::sketchFacePickingChanged);
    window.setSketchFacePicking(true);
    settle();
    EXPECT_FALSE(style->rotationLocked);
    EXPECT_LT(maxDifference(cameraPose().position, before.position), 1e-12);
    EXPECT_EQ(window.renderWidget()->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(probe.gridActor()->GetVisibility());
    EXPECT_TRUE(probe.originAxes()->GetVisibility());
    // Ending the pick goes back to the sketch camera and the rotation lock, not to the 3-D pose.
    // Each of the two switches sends one signal.
    window.setSketchFacePicking(false);
    settle();
    EXPECT_TRUE(style->rotationLocked);
    EXPECT_LT(maxDifference(cameraPose().position, {2.5, 0, 0}), 1e-12);
    ASSERT_EQ(picking.count(), 2);

    window.setSketchMode(false);
    settle();
    EXPECT_FALSE(style->rotationLocked);
    EXPECT_FALSE(camera()->GetParallelProjection());
    EXPECT_LT(maxDifference(cameraPose().position, before.position), 1e-12);
    EXPECT_TRUE(probe.originAxes()->GetVisibility());
    EXPECT_FALSE(probe.gridActor()->GetVisibility());
}

TEST_F(GeoWindowTest, EditModeOnlyInsideSketchMode)
{
    QSignalSpy edit(&window, &geoWindow::sketchEditModeChanged);
    QSignalSpy cleared(&window, &geoWindow::pointSelectionCleared);
    QSignalSpy messages(&window, &geoWindow::sketchViewMessage);
    window.setSketchEditMode(true);
    EXPECT_FALSE(window.sketchEditModeEnabled());
    // Counts cannot be negative, so a sum of zero proves that none of the three signals was sent.
    // The request is ignored silently.
    EXPECT_EQ(edit.count() + cleared.count() + messages.count(), 0);

    window.setSketchMode(true);
    window.setSketchEditMode(true);
    EXPECT_TRUE(window.sketchEditModeEnabled());
    ASSERT_EQ(edit.count(), 1);
    EXPECT_TRUE(edit.last().at(0).toBool());
    EXPECT_TRUE(messages.last().at(0).toString().startsWith("Edit mode: select geometry"));
    // Turning the dimension tool on leaves edit mode.
    window.setSketchDimensionsEnabled(true);
    EXPECT_FALSE(window.sketchEditModeEnabled());
    EXPECT_EQ(messages.last().at(0).toString(),
              "Click one edge for length or two straight edges for angle or minimum distance, "
              "then place the dimension. RMB/Esc cancels.");
    // Leaving sketch mode leaves edit mode too.
    window.setSketchDimensionsEnabled(false);
    // The dimension tool ended edit mode, so it is switched on again. Otherwise the last check
    // would pass without testing anything.
    window.setSketchEditMode(true);
    window.setSketchMode(false);
    EXPECT_FALSE(window.sketchEditModeEnabled());
}

TEST_F(GeoWindowTest, AxisViewsPlaceTheCameraOnTheChosenSide)
{
    window.showShape("Body1", boxPolyData({-1, -1, -1}, {1, 1, 1}), true, false);
    settle();
    window.setView(-2);
    CameraPoseValues pose = cameraPose();
    // A negative number looks from the negative side of the axis, here Y. The distance must exceed
    // 1.0, half the box's depth, and the other two coordinates must match the focal point.
    EXPECT_LT(pose.position[1], pose.focalPoint[1] - 1.0);
    EXPECT_NEAR(pose.position[0], pose.focalPoint[0], 1e-9);
    EXPECT_NEAR(pose.position[2], pose.focalPoint[2], 1e-9);
    EXPECT_LT(maxDifference(pose.viewUp, {0, 0, 1}), 1e-12);

    window.setView(3);
    pose = cameraPose();
    EXPECT_GT(pose.position[2], pose.focalPoint[2] + 1.0);
    EXPECT_LT(maxDifference(pose.viewUp, {0, 1, 0}), 1e-12);

    // An unknown view number leaves the camera where view 3 put it. In sketch mode even the valid
    // view 2 is ignored, since the camera has to keep facing the sketch plane.
    window.setView(7);
    EXPECT_LT(maxDifference(cameraPose().position, pose.position), 1e-12);
    window.setSketchMode(true);
    settle();
    const CameraPoseValues sketch = cameraPose();
    window.setView(2);
    EXPECT_LT(maxDifference(cameraPose().position, sketch.position), 1e-12);
    EXPECT_LT(maxDifference(cameraPose().viewUp, sketch.viewUp), 1e-12);
}

TEST_F(GeoWindowTest, SpatialMirrorPlaneNeedsItsToolAndAValidNormal)
{
    const std::array<double, 3> origin{0, 0, 0};
    // These arguments are valid and are refused only because the tool is not armed. The same call
    // succeeds below, once the zero normal and the NaN normal have each been turned down without
    // choosing a plane.
    EXPECT_FALSE(window.setSpatialMirrorPlane(origin, {1, 0, 0}, "Body1", 2));
    window.setSpatialMirrorPlacement(true);
    EXPECT_FALSE(window.setSpatialMirrorPlane(origin, {0, 0, 0}, "Body1", 2));
    EXPECT_FALSE(window.setSpatialMirrorPlane(origin, {kNaN, 0, 0}, "Body1", 2));
    EXPECT_FALSE(probe.spatialMirrorPlaneChosen());
    EXPECT_TRUE(window.setSpatialMirrorPlane(origin, {1, 0, 0}, "Body1", 2));
    EXPECT_TRUE(probe.spatialMirrorPlaneChosen());
    EXPECT_EQ(probe.spatialMirrorSource(), "Body1");

    // Arming any tool forgets the plane and says so.
    QSignalSpy cleared(&window, &geoWindow::spatialMirrorCleared);
    window.setSketchLinePlacement(true);
    EXPECT_FALSE(probe.spatialMirrorPlaneChosen());
    // More than one signal is accepted here; what matters is that losing the plane is announced at
    // all.
    EXPECT_GE(cleared.count(), 1);
    window.setSketchMode(true);
    // The arguments that were accepted before are refused in sketch mode, where the spatial mirror
    // does not apply.
    EXPECT_FALSE(window.setSpatialMirrorPlane(origin, {1, 0, 0}, "Body1", 2));
}
