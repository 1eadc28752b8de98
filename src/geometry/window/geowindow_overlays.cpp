// The sketch grid and its label, the sketch axis arrows, the origin axes and the sketch view.
#include "geometry/window/geowindow.h"

#include "widgets/appearance.h"
#include "geometry/window/displayprojection.h"
#include "geometry/window/sketchgrid.h"
#include "platform/gui/vtkrenderwidget.h"

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCubeAxesActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <cmath>

namespace {

// QColor's F getters give 0 to 1, the range VTK expects. Alpha is not passed on.
void setColour(vtkTextProperty* text, const QColor& colour)
{
    text->SetColor(colour.redF(), colour.greenF(), colour.blueF());
}

}  // namespace

// Derives the snap spacing as well as the drawn lines, so it has to run after changes to camera,
// plane, units or grid settings, even with the grid hidden. Outside the sketch view it only hides
// the grid and refreshes the preview.
void geoWindow::updateSketchGrid()
{
    const bool shown = sketchMode && !facePicking && gridVisible;
    gridActor->SetVisibility(shown);
    gridLabel->SetVisibility(shown);
    if (!sketchMode || facePicking) {
        updateSketchPreview();
        return;
    }

    vtkCamera* camera = renderer->GetActiveCamera();
    vrix::geoview::GridSpacing spacing;
    // If no spacing can be worked out, the former snap spacing and lines stay as they were.
    if (!vrix::geoview::sketchGridSpacing(camera->GetParallelScale(), vtkWidget->width(),
                                          vtkWidget->height(), gridMetresPerUnit, gridManual,
                                          manualGridSpacing, spacing))
        return;
    // Set before the preview is refreshed, so that the refresh already runs with the new spacing.
    gridSpacing = spacing.snap;
    updateSketchPreview();

    if (shown) {
        gridLabel->SetInput(vrix::geoview::sketchGridLabel(spacing, gridMetresPerUnit,
                                                           gridUnitLabel, gridManual)
                                .toUtf8()
                                .constData());
        // Twelve logical pixels turned into device pixels: a ratio of 1.5 gives 18. The floor of
        // 10 keeps the label legible at ratios below 1.
        const int fontSize = int(std::lround(12.0 * vtkWidget->devicePixelRatioF()));
        gridLabel->GetTextProperty()->SetFontSize(std::max(10, fontSize));
    }

    // Centres the grid on what the camera looks at, expressed in plane coordinates. With the
    // origin at (1,0,0), u along x and v along y, a focal point of (3,2,5) gives cu = 2 and cv =
    // 2; the distance off the plane drops out.
    double focal[3];
    camera->GetFocalPoint(focal);
    const Point3 offset = vrix::geometry::subtract({focal[0], focal[1], focal[2]}, plane.origin);
    const double cu = vrix::geometry::dot(offset, plane.u);
    const double cv = vrix::geometry::dot(offset, plane.v);
    const auto segments = vrix::geoview::sketchGridSegments(
        cu, cv, camera->GetParallelScale(), spacing.halfWidth, spacing.drawn);

    vtkNew<vtkPoints> ends;
    // VTK points default to float, which could merge closely spaced lines far from the origin.
    ends->SetDataTypeToDouble();
    vtkNew<vtkCellArray> lines;
    for (const auto& s : segments) {
        const Point3 a = plane.at(s.u0, s.v0);
        const Point3 b = plane.at(s.u1, s.v1);
        const vtkIdType ids[2] = {ends->InsertNextPoint(a.x, a.y, a.z),
                                  ends->InsertNextPoint(b.x, b.y, b.z)};
        lines->InsertNextCell(2, ids);
    }
    // The mapper's existing data object is refilled rather than replaced, and this happens for a
    // hidden grid too, so its lines are current when it is shown.
    vtkPolyData* grid = vtkPolyDataMapper::SafeDownCast(gridActor->GetMapper())->GetInput();
    grid->SetPoints(ends);
    grid->SetLines(lines);
}

void geoWindow::updateSketchAxesOverlay()
{
    // Outside sketch mode the origin axes follow their own setting. During face picking they stand
    // in for the sketch axes and follow that setting instead, and in the flat sketch view they
    // give way to the overlay below.
    originAxesActor->SetVisibility(!sketchMode ? originAxesVisible
                                   : facePicking ? sketchAxesVisible
                                                 : false);
    // Everything is hidden first, so the early returns and the skipped labels below cannot leave
    // arrows from an earlier frame on screen.
    axesLinesActor->SetVisibility(false);
    axesHaloActor->SetVisibility(false);
    for (auto& label : axisLabels)
        label->SetVisibility(false);
    if (!sketchMode || facePicking || !sketchAxesVisible)
        return;

    // The actual size is in device pixels while the widget's height is in logical ones, so on a
    // high-density screen they differ.
    const int* size = vtkWidget->renderWindow()->GetActualSize();
    const auto origin = vrix::geoview::DisplayProjection::of(renderer, plane.origin);
    vrix::geoview::SketchAxesLayout layout;
    if (!vrix::geoview::sketchAxesLayout(size[0], size[1], vtkWidget->height(), origin[0],
                                         origin[1], layout))
        return;

    vtkNew<vtkPoints> ends;
    vtkNew<vtkCellArray> lines;
    for (const auto& s : layout.segments) {
        // These are screen positions, not model coordinates, so the overlay goes stale as soon as
        // the camera or the window size changes.
        const vtkIdType ids[2] = {ends->InsertNextPoint(s[0], s[1], 0.0),
                                  ends->InsertNextPoint(s[2], s[3], 0.0)};
        lines->InsertNextCell(2, ids);
    }
    vtkNew<vtkPolyData> overlay;
    overlay->SetPoints(ends);
    overlay->SetLines(lines);
    axesMapper->SetInputData(overlay);

    const QColor text = Appearance::viewTextColor();
    const QColor background = Appearance::viewBackgroundColor();
    // The halo takes the opposite of the text's lightness, black behind light lines and white
    // behind dark ones, to keep the axes readable over geometry.
    const QColor halo = text.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    axesLinesActor->GetProperty()->SetColor(text.redF(), text.greenF(), text.blueF());
    axesLinesActor->GetProperty()->SetLineWidth(float(layout.lineWidth));
    axesHaloActor->GetProperty()->SetColor(halo.redF(), halo.greenF(), halo.blueF());
    axesHaloActor->GetProperty()->SetLineWidth(float(layout.haloWidth));
    const bool drawn = !layout.segments.empty();
    axesLinesActor->SetVisibility(drawn);
    axesHaloActor->SetVisibility(drawn);

    // Index 0 is the horizontal axis and 1 the vertical one in all the arrays here and in
    // axisLabels, so their order must stay the same.
    const bool drawnAxes[2] = {layout.horizontal, layout.vertical};
    const std::array<int, 2> positions[2] = {layout.horizontalLabel, layout.verticalLabel};
    // A picked face may lie at any angle, so its axes are named U and V instead of after a world
    // axis.
    const QString names[2] = {
        facePlaneCurrent ? QStringLiteral("U") : vrix::geoview::worldAxisLetter(plane.u),
        facePlaneCurrent ? QStringLiteral("V") : vrix::geoview::worldAxisLetter(plane.v)};
    for (int i = 0; i < 2; ++i) {
        if (!drawnAxes[i])
            continue;
        vtkTextActor* label = axisLabels[i];
        label->SetInput(names[i].toUtf8().constData());
        label->SetPosition(positions[i][0], positions[i][1]);
        setColour(label->GetTextProperty(), text);
        label->GetTextProperty()->SetBackgroundColor(background.redF(), background.greenF(),
                                                     background.blueF());
        label->GetTextProperty()->SetFontSize(layout.fontSize);
        label->SetVisibility(true);
    }
}

void geoWindow::resizeOriginAxes()
{
    vrix::geoview::Bounds bounds;
    std::optional<vrix::geoview::Bounds> shown;
    if (visibleGeometryBounds(bounds))
        shown = bounds;
    // Kept hidden, though its bounds still follow the visible geometry.
    cubeAxes->SetVisibility(false);
    if (shown)
        cubeAxes->SetBounds(shown->data());
    const double length = vrix::geoview::originAxesLength(shown);
    vtkPoints* ends = originAxesData->GetPoints();
    double current[3];
    // Point 1 is the tip of the x axis, so its x is the current length. An unchanged length
    // returns before the data is marked as modified.
    ends->GetPoint(1, current);
    if (current[0] == length)
        return;
    ends->SetPoint(1, length, 0.0, 0.0);
    ends->SetPoint(2, 0.0, length, 0.0);
    ends->SetPoint(3, 0.0, 0.0, length);
    // SetPoint changes coordinates without updating the modification time, so without these calls
    // the axes could be drawn at their old length.
    ends->Modified();
    originAxesData->Modified();
}

void geoWindow::alignCameraToSketchPlane()
{
    vrix::geoview::Bounds bounds;
    std::optional<vrix::geoview::Bounds> shown;
    if (visibleGeometryBounds(bounds))
        shown = bounds;
    applyCameraPose(
        vrix::geoview::sketchViewPose(plane, shown, vtkWidget->width(), vtkWidget->height()),
        true);
    // The grid depends on the camera's scale and focal point, so it is rebuilt only after the new
    // pose is applied.
    updateSketchGrid();
    requestRender();
}
