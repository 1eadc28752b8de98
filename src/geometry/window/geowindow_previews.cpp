// What a modelling operation will do, drawn before it runs: the enclosure's wireframe, the
// pull arrow and the revolve arrow. The stage hands over the solid, face and axis; the shapes
// come from previewshapes.h.
#include "geometry/window/geowindow.h"

#include "geometry/kernel/solid.h"
#include "geometry/window/previewshapes.h"

#include "platform/gui/vtkrenderwidget.h"

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkRenderer.h>

#include <cmath>

// Shows the outline that enclosureLines builds for the solid as seen along the current viewing
// direction. The direction is read once per call, so the drawn lines belong to the camera as it
// stood then. A null or invalid solid leaves the preview hidden.
void geoWindow::setEnclosurePreview(const vrix::geometry::Solid* solid)
{
    // Hidden before the checks, so an early return cannot leave the previous solid's outline on
    // screen.
    enclosurePreviewActor->SetVisibility(false);
    if (!solid || !vrix::geometry::isValidSolid(*solid)) {
        requestRender();
        return;
    }
    double dop[3];
    renderer->GetActiveCamera()->GetDirectionOfProjection(dop);
    const auto lines = vrix::geoview::enclosureLines(*solid, {dop[0], dop[1], dop[2]});
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& line : lines) {
        // The cell's length is announced before its points, so the inner loop has to add exactly
        // line.size() ids.
        cells->InsertNextCell(vtkIdType(line.size()));
        for (const Point3& p : line)
            cells->InsertCellPoint(points->InsertNextPoint(p.x, p.y, p.z));
    }
    data->SetPoints(points);
    data->SetLines(cells);
    vtkPolyDataMapper::SafeDownCast(enclosurePreviewActor->GetMapper())->SetInputData(data);
    enclosurePreviewActor->SetVisibility(!lines.empty());
    requestRender();
}

// Starts a pull or revolve preview with a plain segment from base to farPoint. A pull swaps it for
// an arrow below; a revolve keeps it until updateRevolveArrow has an axis to work with.
void geoWindow::setPullFace(Point3 base, Point3 farPoint, bool show, bool revolve)
{
    closeSketchValueInput();
    pullPreviewActive = show;
    revolveMode = revolve;
    pullTip = farPoint;
    pullBase = base;
    pullFar = farPoint;
    // With this off, updateRevolveArrow returns at once, so an axis left from an earlier preview
    // is not drawn.
    revolvePreviewOn = false;

    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[2] = {points->InsertNextPoint(base.x, base.y, base.z),
                              points->InsertNextPoint(farPoint.x, farPoint.y, farPoint.z)};
    cells->InsertNextCell(2, ids);
    line->SetPoints(points);
    line->SetLines(cells);
    replacePullData(line);
    pullDirectionActor->SetVisibility(false);
    pullArrowActor->SetVisibility(true);

    if (!revolveMode)
        updatePullArrow();
    if (show)
        vtkWidget->setFocus(Qt::OtherFocusReason);
    renderer->ResetCameraClippingRange();
    requestRender();
}

// The value is kept even when no pull is being previewed. In revolve mode it is stored but the
// arrow is not redrawn here.
void geoWindow::setPullDistance(double metres)
{
    if (!std::isfinite(metres))
        return;
    pullValue = metres;
    if (pullPreviewActive && !revolveMode)
        updatePullArrow();
    showPullValueHint();
}

// Shows the turn by degrees about the axis, starting the preview itself if a revolve is not
// already active.
void geoWindow::setRevolvePreview(Point3 axisOrigin, Point3 axisDirection, Point3 profilePoint,
                                  double degrees)
{
    using vrix::geometry::isFinite;
    const double length = vrix::geometry::magnitude(axisDirection);
    // Written as a negated comparison so that a NaN length fails too. It also guards the division
    // by length below.
    if (!isFinite(axisOrigin) || !isFinite(axisDirection) || !(length >= 1e-12) ||
        !std::isfinite(degrees))
        return;
    // setPullFace switches revolvePreviewOn off, so it must run before the flag and the axis are
    // set. Passing the profile point twice gives a segment of no length as the placeholder.
    if (!pullPreviewActive || !revolveMode)
        setPullFace(profilePoint, profilePoint, true, true);
    revolvePreviewOn = true;
    revolveAxisOrigin = axisOrigin;
    revolveAxisDirection = vrix::geometry::scale(axisDirection, 1.0 / length);
    revolveProfilePoint = profilePoint;
    pullValue = degrees;
    updateRevolveArrow();
    showPullValueHint();
}

void geoWindow::updatePullArrow()
{
    const auto arrow = vrix::geoview::pullArrowMesh(pullBase, pullFar, pullValue);
    // Without a mesh the earlier arrow and its tip both stay, so the two keep matching.
    if (!arrow.data)
        return;
    pullTip = arrow.tip;
    replacePullData(arrow.data);
    requestRender();
}

void geoWindow::updateRevolveArrow()
{
    if (!revolvePreviewOn)
        return;
    const auto arrow = vrix::geoview::revolveArrowMesh(revolveAxisOrigin, revolveAxisDirection,
                                                       revolveProfilePoint, pullValue);
    pullTip = arrow.tip;
    replacePullData(arrow.data);
    requestRender();
}

// "Pull direction" and "Pull arrow" draw the same poly data, in the scene and over it.
void geoWindow::replacePullData(vtkPolyData* data)
{
    vtkPolyDataMapper::SafeDownCast(pullDirectionActor->GetMapper())->SetInputData(data);
    vtkPolyDataMapper2D::SafeDownCast(pullArrowActor->GetMapper())->SetInputData(data);
}

// Half the height of the view in world units. In perspective this is measured at the focal
// distance: the view angle is in degrees, so angle * pi / 360 is half of it in radians. A 30
// degree angle at distance 10 gives 10 * tan(15°), about 2.68.
double geoWindow::halfViewHeight() const
{
    vtkCamera* camera = renderer->GetActiveCamera();
    return camera->GetParallelProjection()
               ? camera->GetParallelScale()
               : camera->GetDistance() * std::tan(camera->GetViewAngle() * M_PI / 360.0);
}
