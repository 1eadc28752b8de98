/*
 * Computes the figures asked for on a surface or along a line and sends them as display text. A
 * surface request is normalised and checked, then takes one of three paths: heat types go to
 * heatReport, the area average, minimum and maximum are answered directly, and the rest go to
 * integralReport. Patch surfaces are extracted from boundary data, while plane surfaces are sliced
 * from volume cells. A request that fails a check is answered with "N/A" rather than left without
 * a reply.
 */
#include "post/model/post.h"

#include "base/logger.h"
#include "base/numbertext.h"
#include "base/units.h"
#include "platform/openfoam.h"
#include "post/compute/flowintegrals.h"
#include "post/compute/heatreport.h"
#include "post/compute/patchclasses.h"
#include "post/compute/planeslicer.h"
#include "post/compute/probing.h"
#include "post/compute/surfacereports.h"

#include <vtkAppendFilter.h>
#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace {

// Expects a trimmed, lower-case type, as onSurfaceReportRequest prepares it. The result also
// decides which signal carries the answer.
bool isScalarType(const QString& type)
{
    return type == QLatin1String("area average") || type == QLatin1String("min") ||
           type == QLatin1String("max");
}

bool isHeatType(const QString& type)
{
    return type == QLatin1String("average heat flux") ||
           type == QLatin1String("total heat-transfer rate");
}

std::array<float, 3> originOf(const postPlane& plane)
{
    return {plane.ox, plane.oy, plane.oz};
}

std::array<float, 3> normalOf(const postPlane& plane)
{
    return {plane.nx, plane.ny, plane.nz};
}

}  // namespace

void Post::emitReportText(const QString& type, const QString& text)
{
    // The two groups of types have separate signals. A type that is not recognised counts as
    // integral.
    if (isScalarType(type))
        emit setScalarReportValue(text);
    else
        emit setIntegralReportValue(text);
}

namespace {
// An area as the panel shows it: from the full value, in ft² or m², with its unit.
QString areaText(double area)
{
    return QStringLiteral("%1 %2").arg(figureText(area, areaToDisplay, 3),
                                       unitSystem() == 1 ? QStringLiteral("ft²")
                                                         : QStringLiteral("m²"));
}
}  // namespace

void Post::onSurfaceAreaRequest(bool isPatch, const QString& patchName, int planeId)
{
    if (isPatch) {
        // A patch needs only the boundary data and a plane only the volume grid, so each branch
        // tests its own source.
        if (!boundarySet_) {
            emit setSurfaceAreaValue(QStringLiteral("N/A"));
            return;
        }
        emit setSurfaceAreaValue(
            areaText(surfaceArea(extractPatchSurface(boundarySet_, patchName))));
        return;
    }
    if (!volumeGrid_) {
        emit setSurfaceAreaValue(QStringLiteral("N/A"));
        return;
    }
    const postPlane* plane = planeWithId(planeId);
    if (!plane) {
        emit setSurfaceAreaValue(QStringLiteral("N/A"));
        return;
    }
    // A plane's area is shown as a patch's: in the chosen system, with its unit.
    const auto slice = sliceByPlane(volumeGrid_, originOf(*plane), normalOf(*plane));
    emit setSurfaceAreaValue(areaText(surfaceArea(slice)));
}

void Post::onSurfaceReportRequest(bool isPatch, const QString& patchName, int planeId,
                                  const QString& var, const QString& reportType)
{
    // The comparisons here and in the functions called below are exact, so " Mass Flow" has to
    // become "mass flow" first.
    const QString type = reportType.trimmed().toLower();
    const QString field = var.trimmed();
    const auto answer = [this, &type](const QString& text) { emitReportText(type, text); };
    // While a time statistic is shown, only the area average, minimum and maximum go on; the heat
    // types are refused here too.
    if (statisticMode_ != 0 && !isScalarType(type)) {
        emit setIntegralReportValue(QStringLiteral("N/A"));
        return;
    }
    const bool yPlus = field == QLatin1String("yPlus");
    if (yPlus && !(isPatch && isTurbulentWallPatch(projectFolder_, patchName))) {
        emit setScalarReportValue(QStringLiteral("N/A"));
        return;
    }
    // Must come before the test for an empty field: the heat types work from their own data and
    // need no variable.
    if (isHeatType(type)) {
        heatReport(type, isPatch, patchName, planeId);
        return;
    }
    // The two flow types pass without a field, because integralReport reads the field only for the
    // pressure force.
    if (field.isEmpty() && (isScalarType(type) || type == QLatin1String("pressure force"))) {
        answer(QStringLiteral("N/A"));
        return;
    }
    vtkSmartPointer<vtkPolyData> surface;
    vtkSmartPointer<vtkUnstructuredGrid> source;
    const postPlane* plane = nullptr;
    if (isPatch) {
        if (!boundarySet_) {
            answer(QStringLiteral("N/A"));
            return;
        }
        surface = extractPatchSurface(boundarySet_, patchName);
        source = volumeGrid_;
    } else {
        // The plane is cut from the same grid that is later passed on as the source of values, so
        // the slice and the source match.
        source = buildSourceGridForField(field);
        if (!source)
            source = volumeGrid_;
        if (!source) {
            answer(QStringLiteral("N/A"));
            return;
        }
        plane = planeWithId(planeId);
        if (!plane) {
            answer(QStringLiteral("N/A"));
            return;
        }
        surface = sliceByPlane(source, originOf(*plane), normalOf(*plane));
    }
    // A surface without cells has no value; "0" would read as a measured zero.
    if (!surface || surface->GetNumberOfCells() == 0) {
        answer(QStringLiteral("N/A"));
        return;
    }
    // yPlus has to be present as cell data on the patch itself. Clearing the source keeps the
    // value functions from being handed the volume grid for it.
    if (yPlus) {
        if (!surface->GetCellData()->GetArray("yPlus")) {
            emit setScalarReportValue(QStringLiteral("N/A"));
            return;
        }
        source = nullptr;
    }
    if (isScalarType(type)) {
        // The last branch can only be "max", since isScalarType admits just three names. A new
        // scalar type added there would end up here as a maximum unless it gets a branch.
        const SurfaceValue value =
            type == QLatin1String("area average") ? surfaceAreaAverage(surface, source, field)
            : type == QLatin1String("min")        ? surfaceMinimum(surface, source, field, isPatch)
                                                  : surfaceMaximum(surface, source, field, isPatch);
        // At full precision: the panel converts it and gives it the digits it shows.
        emit setScalarReportValue(value.ok ? exactNumberText(value.value) : QStringLiteral("N/A"));
        return;
    }
    // plane is null for a patch, and integralReport then works with a zero normal.
    integralReport(type, surface, source, isPatch, patchName, field, plane);
}

void Post::heatReport(const QString& type, bool isPatch, const QString& patchName, int planeId)
{
    if (currentTime_.isEmpty()) {
        emit setIntegralReportValue(QStringLiteral("N/A"));
        return;
    }
    // The prepared data is kept for later requests, so only the first one pays for it. The interim
    // text is replaced on each path that follows. After a failure heatData_ stays null, so the
    // next request tries again.
    if (!heatData_) {
        emit setIntegralReportValue(QStringLiteral("Calculating…"));
        QString error;
        heatData_ = prepareHeatReportData(projectFolder_ + QStringLiteral("/Solution"),
                                          currentTime_, vrix::platform::openFoamInstall(), &error);
        if (!heatData_) {
            Logger::instance().log(1, QStringLiteral("POST_HEAT"), error);
            emit setIntegralReportValue(QStringLiteral("N/A"));
            return;
        }
    }
    vtkSmartPointer<vtkPolyData> surface;
    // Stays zero for a patch; isPatch tells integrateSurfaceHeat which case it has.
    std::array<float, 3> normal{};
    if (isPatch) {
        surface = extractPatchSurface(heatData_, patchName);
    } else {
        const postPlane* plane = planeWithId(planeId);
        if (!plane) {
            emit setIntegralReportValue(QStringLiteral("N/A"));
            return;
        }
        normal = normalOf(*plane);
        // The plane may cross several regions, so their unstructured grids are joined into one
        // before slicing.
        vtkNew<vtkAppendFilter> cells;
        vtkSmartPointer<vtkCompositeDataIterator> it;
        it.TakeReference(heatData_->NewIterator());
        for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem())
            if (auto* grid = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject()))
                cells->AddInputData(grid);
        // With no grid to join, the filter is not run and surface stays null; the ok flag of the
        // integration then decides the answer.
        if (cells->GetNumberOfInputConnections(0) > 0) {
            cells->Update();
            surface = sliceByPlane(cells->GetOutput(), originOf(*plane), normal);
        }
    }
    const SurfaceHeat heat = integrateSurfaceHeat(surface, isPatch, normal);
    if (!heat.ok) {
        emit setIntegralReportValue(QStringLiteral("N/A"));
        return;
    }
    // The average is the rate divided by the area, converted only afterwards: 500 W over 2 m²
    // gives 250 W/m². Unlike the flows in integralReport, the sign is kept.
    if (type == QLatin1String("average heat flux"))
        emit setIntegralReportValue(QStringLiteral("%1 %2").arg(
            QString::number(heatFluxToDisplay(heat.rate / heat.area), 'g', 7),
            heatFluxUnitLabel()));
    else
        emit setIntegralReportValue(QStringLiteral("%1 %2").arg(
            QString::number(powerToDisplay(heat.rate), 'g', 7),
            unitSystem() == 1 ? QStringLiteral("BTU/h") : QStringLiteral("W")));
}

void Post::integralReport(const QString& type, vtkPolyData* surface, vtkDataSet* probeSource,
                          bool isPatch, const QString& patchName, const QString& field,
                          const postPlane* plane)
{
    const std::array<float, 3> normal = plane ? normalOf(*plane) : std::array<float, 3>{};
    // This remains the answer for an unknown type, for a pressure force on a plane and for a
    // calculation that did not succeed.
    QString text = QStringLiteral("N/A");
    if (type == QLatin1String("mass flow")) {
        FlowValue flow;
        // For a patch the saved face flux is tried first, and integration over the surface is used
        // only when that is not ok. The cell count of the surface is passed along with the patch
        // name.
        if (isPatch)
            flow = patchMassFlowFromFaceFlux(projectFolder_ + QStringLiteral("/Solution"),
                                             currentTime_, patchName,
                                             surface->GetNumberOfCells());
        if (!flow.ok) {
            // A solver with its own density field gets NaN as fallback, because arithmetic with
            // NaN stays NaN and so cannot pass for a real flow at constant density. Other solvers
            // use the density of the material.
            const double fallback = solverHasDensityField(solverName_)
                                        ? std::numeric_limits<double>::quiet_NaN()
                                        : material_.density;
            flow = surfaceMassFlow(surface, probeSource, isPatch, normal, fallback);
        }
        // Only the size of the flow is shown: -0.25 is reported as 0.25 before conversion, so the
        // direction through the surface is lost.
        if (flow.ok)
            text = QStringLiteral("%1 %2").arg(
                QString::number(massFlowToDisplay(std::abs(flow.value)), 'g', 7),
                massFlowUnitLabel());
    } else if (type == QLatin1String("volumetric flow")) {
        // In the mass flow's number form, so the two flows of one surface read alike.
        const FlowValue flow = surfaceVolumetricFlow(surface, probeSource, isPatch, normal);
        if (flow.ok)
            text = QStringLiteral("%1 %2").arg(
                QString::number(volumeToDisplay(std::abs(flow.value)), 'g', 7),
                unitSystem() == 1 ? QStringLiteral("ft³/s") : QStringLiteral("m³/s"));
    } else if (type == QLatin1String("pressure force") && isPatch) {
        if (const auto force = surfacePressureForce(surface, field)) {
            const auto& f = *force;
            // Taken from the unconverted components and converted once by shown, like each
            // component. A force of (3, 4, 0) gives a magnitude of 5.
            const float magnitude = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            const auto shown = [](double x) {
                return figureText(x, forceToDisplay, 3);
            };
            const QString unit = unitSystem() == 1 ? QStringLiteral("lbf") : QStringLiteral("N");
            text = QStringLiteral("(%1, %2, %3) %5  |F|=%4 %5")
                       .arg(shown(f[0]), shown(f[1]), shown(f[2]), shown(magnitude), unit);
        }
    }
    emit setIntegralReportValue(text);
}

// Reduces the samples along a line to one text. It only reads the line record; storing the
// variable and updating the report belong to onPostLineSelected.
void Post::onLineReportRequest(const QString& label, const QString& field,
                               const QString& reportType)
{
    const postLine* line = nullptr;
    // std::as_const keeps the loop from detaching the shared list, which could copy it just for
    // reading.
    for (const postLine& l : std::as_const(lines_))
        if (l.label == label) {
            line = &l;
            break;
        }
    if (!volumeGrid_ || !line) {
        emit setResultValue(QStringLiteral("N/A"));
        return;
    }
    const QVector3D start(float(line->x1), float(line->y1), float(line->z1));
    const QVector3D end(float(line->x2), float(line->y2), float(line->z2));
    if (start == end) {
        emit setResultValue(QStringLiteral("N/A"));
        return;
    }
    // The same choice of grid and the same sampling as for the chart of the line, so the figure
    // and the chart rest on the same kind of samples.
    vtkSmartPointer<vtkUnstructuredGrid> source = buildSourceGridForField(field);
    if (!source)
        source = volumeGrid_;
    emit setResultValue(
        lineReportText(sampleFieldAlongLine(source, field, start, end, 100), reportType));
}
