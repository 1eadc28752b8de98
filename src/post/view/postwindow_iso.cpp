// The isosurface of one scalar field of the volume result, the Q-criterion's included.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"
#include "post/compute/fieldarrays.h"
#include "post/view/qcriterion.h"

#include <vtkActor.h>
#include <vtkCellDataToPointData.h>
#include <vtkContourFilter.h>
#include <vtkDataArray.h>
#include <vtkDataSetTriangleFilter.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>

namespace {

// Checks a requested value against a field's range, contours the volume at that value and shows
// the result as one plainly coloured actor. drawIsosurface calls buildIsosurface, which calls
// isoFieldRange; that last step also leaves the point-data grid in isoPreparedGrid, and the
// contour is cut from it. The Q-criterion grid is cached separately and survives a change of
// field, so dropIsosurfaceGrids has to run when the volume data change. clearIsosurface takes away
// the actor and the field name but keeps the grids.
const QString qCriterion = QStringLiteral("QCriterion");

}  // namespace

void postWindow::dropIsosurfaceGrids()
{
    isoPreparedGrid = nullptr;
    isoPreparedField.clear();
    qCriterionGrid = nullptr;
}

bool postWindow::isoFieldRange(const QString& field, double& minimum, double& maximum)
{
    if (temporalResultMode(volumeGrid) != 0 || field.trimmed() == QLatin1String("yPlus"))
        return false;
    // The earlier grid is dropped first, so a failure further down cannot leave another field's
    // values for the contour.
    isoPreparedGrid = nullptr;
    isoPreparedField.clear();
    // The gradient of the whole velocity is costly: the Q-criterion is kept until the data
    // change.
    if (field == qCriterion && !qCriterionGrid)
        qCriterionGrid = buildPostQCriterionGrid(volumeMB, volumeGrid);
    vtkSmartPointer<vtkDataSet> source;
    if (field == qCriterion)
        source = qCriterionGrid;
    else
        source = buildSourceGridForField(field);
    if (!source || source->GetNumberOfCells() == 0)
        return false;
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->ShallowCopy(source);
    vtkDataArray* values = findPlotFieldArray(grid->GetPointData(), field);
    // Contouring interpolates between point values, so a field found only on cells is averaged to
    // the points first.
    if (!values) {
        vtkNew<vtkCellDataToPointData> convert;
        convert->SetInputData(grid);
        convert->Update();
        grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
        grid->ShallowCopy(convert->GetOutput());
        values = findPlotFieldArray(grid->GetPointData(), field);
    }
    if (!values || !values->GetName() || values->GetNumberOfComponents() != 1
        || values->GetNumberOfTuples() != grid->GetNumberOfPoints())
        return false;
    double range[2];
    if (!finiteRange(values, 0, range))
        return false;
    snapVolumeFractionRange(field, range[0], range[1]);
    minimum = range[0];
    maximum = range[1];
    isoPreparedGrid = grid;
    isoPreparedField = field;
    return true;
}

bool postWindow::drawIsosurface(const QString& field, double value, double opacity)
{
    if (!buildIsosurface(field, value, opacity, true))
        return false;
    // Remembered only after a successful build; a refused request leaves the previous settings as
    // they were.
    isoField = field;
    isoValue = value;
    isoOpacity = opacity;
    return true;
}

bool postWindow::buildIsosurface(const QString& field, double value, double opacity,
                                 bool showMessages)
{
    // NaN must stop here: both comparisons with the range below would be false for it and let it
    // through.
    if (!renderer || !renderWidget || !std::isfinite(value) || !std::isfinite(opacity))
        return false;
    double min = 0.0;
    double max = 0.0;
    const bool ok = isoFieldRange(field, min, max);
    // With a range of 0 to 1, 0.5 passes and 1.5 is refused; a range of 2 to 2 is refused even for
    // 2. A Q range of -40 to 90 still refuses 0, as only positive Q is drawn.
    if (!ok || value < min || value > max || min == max || (field == qCriterion && value <= 0.0)) {
        if (showMessages)
            vrix::Prompt::information(
                this, tr("Isosurface"),
                field == qCriterion
                    ? tr("Choose a positive Q value within the available range. Velocity "
                         "results with positive Q are required.")
                    : tr("Choose a value within a non-uniform scalar field's range."));
        return false;
    }
    vtkDataArray* values = findPlotFieldArray(isoPreparedGrid->GetPointData(), field);
    // Splitting the cells into simplices first leaves the contour filter only simple shapes to
    // cut.
    vtkNew<vtkDataSetTriangleFilter> tetrahedra;
    tetrahedra->SetInputData(isoPreparedGrid);
    vtkNew<vtkContourFilter> contour;
    contour->SetInputConnection(tetrahedra->GetOutputPort());
    contour->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS,
                                    values->GetName());
    contour->SetNumberOfContours(1);
    contour->SetValue(0, value);
    contour->ComputeNormalsOn();
    contour->Update();
    vtkPolyData* cut = contour->GetOutput();
    // A value equal to a range limit passes the check above yet may cut no cell.
    if (!cut || cut->GetNumberOfCells() == 0) {
        if (showMessages)
            vrix::Prompt::information(this, tr("Isosurface"),
                                      tr("No surface exists at this value. Try a value further "
                                         "inside the displayed range."));
        return false;
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->ShallowCopy(cut);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(surface);
    // The contour carries scalars of its own, which would otherwise override the colour set on the
    // property.
    mapper->ScalarVisibilityOff();
    // The actor is added to the renderer once; later builds only exchange its mapper, so the new
    // surface replaces the old one.
    if (!isoActor) {
        isoActor = vtkSmartPointer<vtkActor>::New();
        renderer->AddActor(isoActor);
    }
    isoActor->SetMapper(mapper);
    vtkProperty* look = isoActor->GetProperty();
    if (field == qCriterion)
        look->SetColor(1.0, 0.45, 0.1);
    else
        look->SetColor(0.65, 0.65, 0.65);
    look->SetOpacity(std::clamp(opacity, 0.0, 1.0));
    look->SetInterpolationToPhong();
    look->SetAmbient(0.35);
    look->SetDiffuse(0.65);
    renderer->ResetCameraClippingRange();
    render();
    return true;
}

void postWindow::clearIsosurface()
{
    if (isoActor && renderer)
        renderer->RemoveActor(isoActor);
    isoActor = nullptr;
    isoField.clear();
    if (renderWidget)
        render();
}
