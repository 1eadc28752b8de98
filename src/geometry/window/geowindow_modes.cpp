// The geometry view's modes and settings: sketch mode, edit mode, face picking, the sketch
// plane, grid, snapping, axes, tool arming, selection mode, camera presets, opacity, wireframe.
#include "geometry/window/geowindow.h"

#include "geometry/ops/mirror.h"
#include "geometry/ops/sketchround.h"
#include "geometry/window/dimensionoverlay.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Shared body of most tool switches below, where `flag` is a reference to one tool's own member.
// The flag is written after the reset, so nothing the reset does can undo it, and the hover is
// cleared once the new state is in place. No other tool's flag is touched here.
void geoWindow::setPlacement(bool& flag, bool enabled)
{
    resetSketchConstruction();
    flag = enabled;
    clearSketchHover(false);
    requestRender();
}

// Unlike the other tools, arming or disarming points does not reset a construction in progress.
void geoWindow::setSketchPointPlacement(bool enabled)
{
    pointPlacement = enabled;
    clearSketchHover(false);
    requestRender();
}

void geoWindow::setSketchLinePlacement(bool enabled)
{
    setPlacement(linePlacement, enabled);
}

void geoWindow::setSketchArcPlacement(bool enabled)
{
    setPlacement(arcPlacement, enabled);
}

void geoWindow::setSketchCirclePlacement(bool enabled)
{
    setPlacement(circlePlacement, enabled);
}

void geoWindow::setSketchEllipsePlacement(bool enabled)
{
    setPlacement(ellipsePlacement, enabled);
}

void geoWindow::setSketchCurvePlacement(bool enabled)
{
    setPlacement(curvePlacement, enabled);
}

void geoWindow::setSketchRectanglePlacement(bool enabled)
{
    setPlacement(rectanglePlacement, enabled);
}

void geoWindow::setSketchPolygonPlacement(bool enabled)
{
    setPlacement(polygonPlacement, enabled);
}

void geoWindow::setSketchTrimPlacement(bool enabled)
{
    setPlacement(trimPlacement, enabled);
}

// Follows the steps of setPlacement and also zeroes the radius, both on arming and on disarming,
// so a radius does not carry over from one use of the tool to the next.
void geoWindow::setSketchRoundPlacement(bool enabled)
{
    resetSketchConstruction();
    roundPlacement = enabled;
    roundRadius = 0.0;
    clearSketchHover(false);
    requestRender();
}

void geoWindow::setSketchMirrorPlacement(bool enabled)
{
    setPlacement(mirrorPlacement, enabled);
}

void geoWindow::setSketchPatternPlacement(bool enabled)
{
    setPlacement(patternPlacement, enabled);
}

void geoWindow::setSpatialMirrorPlacement(bool enabled)
{
    setPlacement(spatialMirrorPlacement, enabled);
}

// Independent of faceSelectionMode: switching one on does not switch the other off.
// leaveNamingPicks drops both.
void geoWindow::setWholeShapeFaceMode(bool on)
{
    wholeShapeFaceMode = on;
    updateViewCursor();
    clearSketchHover(false);
    restyleActors();
}

void geoWindow::setFaceSelectionMode(bool on)
{
    faceSelectionMode = on;
    // Only leaving the mode discards the picked faces and the pending request; entering it keeps
    // whatever is there.
    if (!on) {
        pickedFaces.clear();
        pendingFacesRequest = false;
    }
    updateViewCursor();
    clearSketchHover(false);
    restyleActors();
}

// Neither setter returns early, so this clears the hover and restyles even when both modes were
// already off. It also loses the picked faces, so read them before calling it.
void geoWindow::leaveNamingPicks()
{
    setWholeShapeFaceMode(false);
    setFaceSelectionMode(false);
}

void geoWindow::setSketchActiveTool(int mode)
{
    // Ending face picking also puts the sketch camera back, so arming a tool while choosing a face
    // returns the user to the plane.
    if (facePicking)
        setSketchFacePicking(false);
    leaveNamingPicks();
    activeToolId = mode;
    clearPreview();
    highlightGeometry(QString());
}

void geoWindow::setSketchMode(bool enabled)
{
    if (enabled == sketchMode)
        return;
    resetSketchConstruction();
    // Ending face picking locks rotation and restores the sketch camera. Both are overruled
    // further down when sketch mode is being left, so this has to stay ahead of those steps.
    if (facePicking)
        setSketchFacePicking(false);
    if (enabled) {
        // A deep copy, because the active camera object itself is moved afterwards. The copy
        // serves twice: it is the view restored on leaving sketch mode and the 3-D view shown
        // while a face is being picked.
        sketchModeCamera = vtkSmartPointer<vtkCamera>::New();
        sketchModeCamera->DeepCopy(renderer->GetActiveCamera());
        sketchMode = true;
    } else {
        sketchMode = false;
        setSketchEditMode(false);
    }
    refreshAllVisibility();
    // In sketch mode the view keeps facing the plane: the middle button pans.
    setRotationLocked(sketchMode);
    leaveNamingPicks();
    clearSketchHover(false);
    if (enabled) {
        alignCameraToSketchPlane();
    } else {
        // Only this branch hides the grid and asks for a render, since alignCameraToSketchPlane
        // updates the grid and renders for the other one.
        gridActor->SetVisibility(false);
        gridLabel->SetVisibility(false);
        if (sketchModeCamera)
            renderer->GetActiveCamera()->DeepCopy(sketchModeCamera);
        sketchModeCamera = nullptr;
        // The copied camera brings its old clipping range along, which may cut off geometry
        // created or shown since.
        renderer->ResetCameraClippingRange();
        requestRender();
    }
    emit sketchPlaneChanged();
}

void geoWindow::setSketchEditMode(bool enabled)
{
    // Edit mode exists only inside sketch mode. Asking for it elsewhere counts as asking for off,
    // which does nothing if it is already off.
    const bool effective = enabled && sketchMode;
    if (effective == editMode)
        return;
    if (effective) {
        if (facePicking)
            setSketchFacePicking(false);
        clearSelection();
        editMode = true;
        // Edit and dimension modes exclude each other: this side clears the flag directly, and
        // setSketchDimensionsEnabled ends edit mode in return.
        dimensionsMode = false;
        clearPreview();
        leaveNamingPicks();
    } else {
        clearSelection();
        editMode = false;
    }
    emit pointSelectionCleared();
    emit sketchEditModeChanged(effective);
    updateViewCursor();
    requestRender();
    emit sketchViewMessage(effective ? tr("Edit mode: select geometry and drag a handle, or type "
                                          "coordinates. Creation is disabled. Uncheck Edit to "
                                          "create geometry.")
                                     : tr("Edit mode off. The current geometry tool is active "
                                          "again."));
}

void geoWindow::setSketchFacePicking(bool picking)
{
    const bool effective = picking && sketchMode;
    if (effective == facePicking)
        return;
    if (effective)
        resetSketchConstruction();
    leaveNamingPicks();
    clearSketchHover(false);
    if (effective) {
        // Saved before the 3-D view is copied over the active camera below. On leaving, this copy
        // brings back the sketch view with the pan and zoom it had.
        facePickingCamera = vtkSmartPointer<vtkCamera>::New();
        facePickingCamera->DeepCopy(renderer->GetActiveCamera());
    }
    facePicking = effective;
    refreshAllVisibility();
    // The user orbits freely while choosing a face.
    setRotationLocked(!facePicking);
    if (effective) {
        // The 3-D view as it was before sketch mode.
        if (sketchModeCamera)
            renderer->GetActiveCamera()->DeepCopy(sketchModeCamera);
    } else {
        if (facePickingCamera)
            renderer->GetActiveCamera()->DeepCopy(facePickingCamera);
        facePickingCamera = nullptr;
    }
    updateViewCursor();
    renderer->ResetCameraClippingRange();
    // Needs the new facePicking value and the final camera, so it follows both. While a face is
    // being picked it hides the grid.
    updateSketchGrid();
    requestRender();
    emit sketchFacePickingChanged(effective);
}

void geoWindow::setSketchPlane(int index)
{
    // 0 to 2 are the preset planes and 3 is the picked face, accepted only once a face plane is
    // available. Other values leave everything as it is. Choosing the current plane again is not
    // skipped: it resets the construction and realigns the camera.
    if (index < 0 || index > 3 || (index == 3 && !facePlaneAvailable))
        return;
    resetSketchConstruction();
    // Restores the camera saved for the previous plane, so it must run before
    // alignCameraToSketchPlane or it would overwrite the new view.
    if (facePicking)
        setSketchFacePicking(false);
    facePlaneCurrent = index == 3;
    plane = index == 3 ? facePlane : vrix::geoview::presetPlane(index);
    refreshAllVisibility();
    if (sketchMode)
        alignCameraToSketchPlane();
    emit sketchPlaneChanged();
    requestRender();
}

void geoWindow::setSketchDimensionsEnabled(bool enabled)
{
    // Runs first so that its "Edit mode off" message comes before the dimension prompt emitted
    // below, which then is the last one shown.
    if (enabled)
        setSketchEditMode(false);
    dimensionsMode = enabled;
    cancelSketchInteraction();
    clearSketchHover(false);
    updateViewCursor();
    if (enabled)
        emit sketchViewMessage(
            sketchMode ? tr("Click one edge for length or two straight edges for angle or "
                            "minimum distance, then place the dimension. RMB/Esc cancels.")
                       : tr("Select an edge, face, or Ctrl+click a body; select a second item "
                            "for distance, or click empty space to place its measurement."));
    requestRender();
}

void geoWindow::setSketchGridVisible(bool visible)
{
    // Hiding the grid does not stop its spacing: updateSketchGrid still recomputes gridSpacing in
    // sketch mode.
    gridVisible = visible;
    updateSketchGrid();
    requestRender();
}

void geoWindow::setSketchGridManual(bool manual)
{
    gridManual = manual;
    updateSketchGrid();
    requestRender();
}

bool geoWindow::setManualSketchGridSpacing(double spacing)
{
    // The finiteness test is needed because NaN would pass the comparison with zero. A refused
    // value leaves the former spacing in force; an accepted one is stored even while the grid is
    // automatic, ready for setSketchGridManual.
    if (!std::isfinite(spacing) || spacing <= 0.0)
        return false;
    manualGridSpacing = spacing;
    updateSketchGrid();
    requestRender();
    return true;
}

void geoWindow::setSketchGridUnits(double metersPerUnit, const QString& unit)
{
    // A bad scale rejects the label as well, so scale and unit text change only together, here and
    // in the dimension overlay.
    if (!std::isfinite(metersPerUnit) || metersPerUnit <= 0.0)
        return;
    gridMetresPerUnit = metersPerUnit;
    gridUnitLabel = unit;
    dimensionOverlay->setUnits(metersPerUnit, unit);
    updateSketchGrid();
    requestRender();
}

void geoWindow::setSketchSnapEnabled(bool enabled)
{
    snapEnabled = enabled;
    updateSketchPreview();
    requestRender();
}

void geoWindow::setOriginAxesVisible(bool visible)
{
    // Only stores the wish. updateSketchAxesOverlay turns it into visibility, and there
    // sketchAxesVisible also governs the origin axes during face picking.
    originAxesVisible = visible;
    requestRender();
}

void geoWindow::setSketchAxesVisible(bool visible)
{
    sketchAxesVisible = visible;
    requestRender();
}

bool geoWindow::setSketchPolygonSides(int sides)
{
    // 3 and 128 are both accepted; 2 or 129 returns false and keeps the former count and any open
    // value input.
    if (sides < 3 || sides > 128)
        return false;
    closeSketchValueInput();
    polygonSideCount = sides;
    updateSketchPreview();
    requestRender();
    return true;
}

void geoWindow::setSketchRoundRadius(double radius)
{
    // Stored as given: the preview simply shows nothing for a radius that cannot round.
    roundDragValid = false;
    roundRadius = radius;
    Edge first, second;
    // The trial rounding is run only for its message, and its geometry is dropped. A failure is
    // reported but the radius stays stored, and without a corner to round there is nothing to
    // report.
    if (roundCornerEdges(first, second)) {
        const auto trial = vrix::geometry::roundSketchCorner(first, second, radius);
        if (!trial.ok)
            emit sketchViewMessage(QString::fromStdString(trial.message));
    }
    requestRender();
}

bool geoWindow::setSpatialMirrorPlane(std::array<double, 3> origin, std::array<double, 3> normal,
                                      const QString& source, int faceIndex)
{
    // Accepted only while the spatial mirror tool is armed in the 3-D view and no other picking
    // mode claims the click. False means the earlier plane is still the chosen one.
    if (!spatialMirrorPlacement || sketchMode || dimensionsMode || faceSelectionMode ||
        wholeShapeFaceMode)
        return false;
    // Checked in a local first, so an invalid origin or normal never reaches the stored plane.
    vrix::geometry::MirrorPlane mirror;
    mirror.origin = {origin[0], origin[1], origin[2]};
    mirror.normal = {normal[0], normal[1], normal[2]};
    if (!mirror.isValid())
        return false;
    spatialMirrorOrigin = mirror.origin;
    spatialMirrorNormal = mirror.normal;
    spatialMirrorSource = source;
    spatialMirrorFaceIndex = faceIndex;
    spatialMirrorPlaneChosen = true;
    spatialMirrorHoverName.clear();
    requestRender();
    return true;
}

// 4 fits all geometry and works in every mode. 1 to 3 and their negatives are axis views, refused
// while the view must face the sketch plane but allowed during face picking. For example -2
// passes, while 0 and 5 are ignored.
void geoWindow::setView(int view)
{
    if (view == 4) {
        focusOnAllGeometry(true);
        return;
    }
    if (sketchMode && !facePicking)
        return;
    if (std::abs(view) < 1 || std::abs(view) > 3)
        return;
    vrix::geoview::Bounds bounds;
    // Stays empty when nothing is visible, which tells the pose calculation that there are no
    // bounds to use.
    std::optional<vrix::geoview::Bounds> shown;
    if (visibleGeometryBounds(bounds))
        shown = bounds;
    applyCameraPose(vrix::geoview::axisViewPose(view, shown), false);
    focusOnAllGeometry(false);
}

void geoWindow::setTrans(double value)
{
    if (!std::isfinite(value))
        return;
    // The value is a percentage of opacity: 30 gives 0.3, 150 is held at 1.0 and -5 at 0.0. NaN
    // has to be turned away above because clamp would let it through.
    viewOpacity = std::clamp(value / 100.0, 0.0, 1.0);
    mainGeometryActor->GetProperty()->SetOpacity(viewOpacity);
    // as_const keeps the range loop from detaching the shared Qt container.
    for (const auto& actor : std::as_const(shapes))
        actor->GetProperty()->SetOpacity(viewOpacity);
    for (const auto& actor : std::as_const(bodyEdgeActors))
        actor->GetProperty()->SetOpacity(viewOpacity);
    restyleActors();
}

void geoWindow::setWframe(bool on)
{
    wireframe = on;
    mainGeometryActor->GetProperty()->SetRepresentation(on ? VTK_WIREFRAME : VTK_SURFACE);
    // Construction planes stay surfaces even in wireframe.
    for (auto it = shapes.cbegin(); it != shapes.cend(); ++it)
        (*it)->GetProperty()->SetRepresentation(
            !on || constructionPlanes.contains(it.key()) ? VTK_SURFACE : VTK_WIREFRAME);
    // Separate edge actors are hidden in wireframe, except those of construction planes, which
    // remain surfaces. Visibility also requires the entity to be shown and its data to hold lines,
    // so switching modes cannot reveal a hidden body.
    for (auto it = bodyEdgeActors.cbegin(); it != bodyEdgeActors.cend(); ++it) {
        auto* mapper = vtkPolyDataMapper::SafeDownCast((*it)->GetMapper());
        const bool hasLines = mapper && mapper->GetInput() && mapper->GetInput()->GetNumberOfLines() > 0;
        (*it)->SetVisibility((!on || constructionPlanes.contains(it.key())) &&
                             isEntityShown(it.key()) && hasLines);
    }
    restyleActors();
    requestRender();
}
