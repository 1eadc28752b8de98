/*
 * Computes areas, area-weighted means and extremes of a field on a surface, copies one named patch
 * out of a block tree, and turns line samples into a report text. A statistic reads the field from
 * the surface's own arrays if it is there, and otherwise from the probe source sampled at the
 * surface's points. Velocity components are requested on both inputs before that lookup, so a call
 * can add arrays to what the caller passed in. The mean splits the surface into triangles and
 * weighs them by area, while the extremes run over the array's values without regard to cell size.
 */
#include "post/compute/surfacereports.h"

#include "base/numbertext.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/resultpatchnames.h"

#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointDataToCellData.h>
#include <vtkPolyData.h>
#include <vtkProbeFilter.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <limits>

namespace {

// The match ignores case but is otherwise exact: "umag" passes, plain "U" does not.
bool isVelocityComponent(const QString& field)
{
    for (const char* name : {"Ux", "Uy", "Uz", "Umag"})
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Null data is accepted because the probe source is optional and callers pass it on unchecked.
void addComponents(vtkDataSet* data, const QString& field)
{
    if (data && isVelocityComponent(field))
        ensureVelocityComponentArrays(data, true, true);
}

// The surface with the probe source's values sampled at its points; null when that gives no
// poly data with cells (with points, when only points are needed).
vtkSmartPointer<vtkPolyData> probedSurface(vtkPolyData* surface, vtkDataSet* source,
                                           bool needCells)
{
    // The filter's input supplies the points and cells of the output; its source supplies only the
    // values.
    vtkNew<vtkProbeFilter> probe;
    probe->SetInputData(surface);
    probe->SetSourceData(source);
    probe->Update();
    auto* output = vtkPolyData::SafeDownCast(probe->GetOutput());
    if (!output || (needCells ? output->GetNumberOfCells() : output->GetNumberOfPoints()) == 0)
        return nullptr;
    // The filter goes away on return, so its output is handed over in a new object that shares the
    // arrays by reference.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(output);
    return copy;
}

// vtkProbeFilter writes this array, with 0 at points that fell outside the source. Null means no
// point is to be left out. The size check lets callers index the mask by point id.
vtkDataArray* validMaskOf(vtkDataSet* data)
{
    vtkDataArray* mask = data->GetPointData()->GetArray("vtkValidPointMask");
    if (!mask || mask->GetNumberOfComponents() != 1 ||
        mask->GetNumberOfTuples() != data->GetNumberOfPoints())
        return nullptr;
    return mask;
}

// Half the length of the cross product of two edges. Perpendicular edges of 3 and 4 give a product
// of length 12 and an area of 6; a collapsed triangle gives 0.
double triangleArea(const double a[3], const double b[3], const double c[3])
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]);
}

SurfaceValue surfaceExtreme(vtkPolyData* surface, vtkDataSet* source, const QString& field,
                            bool isPatch, bool minimum)
{
    if (!surface || surface->GetNumberOfPoints() == 0 || field.isEmpty())
        return {};
    addComponents(surface, field);
    addComponents(source, field);
    vtkSmartPointer<vtkPolyData> data = surface;
    bool pointArray = false;
    // Captures data by reference, so a second call after probing searches the probed surface. It
    // also sets pointArray, which tells whether the array found is indexed by point or by cell.
    const auto lookUp = [&]() -> vtkDataArray* {
        vtkFieldData* cells = data->GetCellData();
        vtkFieldData* points = data->GetPointData();
        if (vtkDataArray* first = findFieldArray(isPatch ? cells : points, field)) {
            pointArray = !isPatch;
            return first;
        }
        pointArray = isPatch;
        return findFieldArray(isPatch ? points : cells, field);
    };
    vtkDataArray* array = lookUp();
    // Probing is the fallback for a missing field only. Points are enough here, since an extreme
    // needs no areas.
    if (!array && source) {
        data = probedSurface(surface, source, false);
        if (!data)
            return {};
        array = lookUp();
    }
    if (!array || array->GetNumberOfComponents() != 1)
        return {};
    // The mask has one entry per point, so it cannot be applied to an array indexed by cell.
    vtkDataArray* mask = pointArray ? validMaskOf(data) : nullptr;
    // Starts at the infinity that any finite value replaces. If no value counts, the result stays
    // infinite and ok is false, so callers must test ok before using the value.
    double result = minimum ? std::numeric_limits<double>::infinity()
                            : -std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
        if (mask && mask->GetComponent(i, 0) < 0.5)
            continue;
        const double v = array->GetComponent(i, 0);
        if (std::isfinite(v))
            result = minimum ? std::min(result, v) : std::max(result, v);
    }
    return {result, std::isfinite(result)};
}

}  // namespace

vtkSmartPointer<vtkPolyData> extractPatchSurface(vtkMultiBlockDataSet* boundary,
                                                 const QString& patchName)
{
    const QString name = interfaceSideFromPatchName(patchName);
    if (!boundary || name.isEmpty())
        return nullptr;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(boundary->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        vtkInformation* meta = it->HasCurrentMetaData() ? it->GetCurrentMetaData() : nullptr;
        if (!meta || !meta->Has(vtkCompositeDataSet::NAME()) ||
            QString::fromUtf8(meta->Get(vtkCompositeDataSet::NAME())).trimmed().compare(
                name, Qt::CaseInsensitive) != 0)
            continue;
        // The first leaf with the name decides: if it is not poly data or has no cells, the search
        // ends with null instead of trying later leaves.
        auto* patch = vtkPolyData::SafeDownCast(it->GetCurrentDataObject());
        if (!patch || patch->GetNumberOfCells() == 0)
            return nullptr;
        // A deep copy: the reports add arrays to the surface they work on.
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(patch);
        return copy;
    }
    return nullptr;
}

double surfaceArea(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfCells() == 0)
        return 0.0;
    // Polygons and strips become triangles, so one area formula covers them all.
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(surface);
    triangles->Update();
    vtkPolyData* output = triangles->GetOutput();
    double sum = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < output->GetNumberOfCells(); ++c) {
        output->GetCellPoints(c, ids);
        // The triangle filter also passes vertices and lines through by default; these have no
        // area.
        if (ids->GetNumberOfIds() != 3)
            continue;
        double a[3], b[3], d[3];
        output->GetPoint(ids->GetId(0), a);
        output->GetPoint(ids->GetId(1), b);
        output->GetPoint(ids->GetId(2), d);
        sum += triangleArea(a, b, d);
    }
    return sum;
}

SurfaceValue surfaceAreaAverage(vtkPolyData* surface, vtkDataSet* probeSource,
                                const QString& field)
{
    if (!surface || surface->GetNumberOfCells() == 0 || field.isEmpty())
        return {};
    addComponents(surface, field);
    addComponents(probeSource, field);
    vtkSmartPointer<vtkPolyData> data = surface;
    const auto present = [&field](vtkDataSet* d) {
        return findFieldArray(d->GetPointData(), field) || findFieldArray(d->GetCellData(), field);
    };
    if (!present(data)) {
        if (!probeSource)
            return {};
        // Cells are required here, because without them there is no area to weigh with.
        data = probedSurface(surface, probeSource, true);
        if (!data || !present(data))
            return {};
    }
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(data);
    triangulate->Update();
    vtkPolyData* triangles = triangulate->GetOutput();
    if (triangles->GetNumberOfCells() == 0)
        return {};
    // Cell values are preferred. Point values are otherwise averaged to each triangle's three
    // corners, and that mean times the area is the exact integral of a linear field over the
    // triangle.
    vtkDataArray* values = findFieldArray(triangles->GetCellData(), field);
    // Declared outside the branch because its output owns the array that values points to, which
    // the loop below still reads.
    vtkNew<vtkPointDataToCellData> toCells;
    if (!values) {
        toCells->SetInputData(triangles);
        toCells->PassPointDataOn();
        toCells->Update();
        values = findFieldArray(toCells->GetOutput()->GetCellData(), field);
    }
    if (!values || values->GetNumberOfComponents() != 1)
        return {};
    vtkDataArray* mask = validMaskOf(triangles);
    double sum = 0.0, areaSum = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < triangles->GetNumberOfCells(); ++c) {
        triangles->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() != 3)
            continue;
        // One corner outside the source drops the whole triangle, as the filler value the probe
        // writes there would enter the corner mean.
        if (mask && (mask->GetComponent(ids->GetId(0), 0) < 0.5 ||
                     mask->GetComponent(ids->GetId(1), 0) < 0.5 ||
                     mask->GetComponent(ids->GetId(2), 0) < 0.5))
            continue;
        double a[3], b[3], d[3];
        triangles->GetPoint(ids->GetId(0), a);
        triangles->GetPoint(ids->GetId(1), b);
        triangles->GetPoint(ids->GetId(2), d);
        const double area = triangleArea(a, b, d);
        const double v = values->GetComponent(c, 0);
        // Only triangles that add to the sum add to the area. Values 2 and 6 on areas 1 and 3 give
        // (2 + 18) / 4 = 5.
        if (area > 0.0 && std::isfinite(v)) {
            sum += v * area;
            areaSum += area;
        }
    }
    return {areaSum > 0.0 ? sum / areaSum : 0.0, areaSum > 0.0};
}

SurfaceValue surfaceMinimum(vtkPolyData* surface, vtkDataSet* probeSource, const QString& field,
                            bool isPatch)
{
    return surfaceExtreme(surface, probeSource, field, isPatch, true);
}

SurfaceValue surfaceMaximum(vtkPolyData* surface, vtkDataSet* probeSource, const QString& field,
                            bool isPatch)
{
    return surfaceExtreme(surface, probeSource, field, isPatch, false);
}

QString lineReportText(const QList<std::pair<double, double>>& samples, const QString& reportType)
{
    if (samples.size() < 2)
        return QStringLiteral("N/A");
    const auto valid = [](const std::pair<double, double>& s) {
        return std::isfinite(s.first) && std::isfinite(s.second);
    };
    double low = std::numeric_limits<double>::infinity(), high = -low;
    double integral = 0.0, length = 0.0;
    bool any = false;
    for (int i = 0; i < samples.size(); ++i) {
        if (!valid(samples[i]))
            continue;
        any = true;
        low = std::min(low, samples[i].second);
        high = std::max(high, samples[i].second);
        // Trapezoids join only neighbouring valid samples, so a gap is not bridged and its length
        // is not counted. Values 2, 4, NaN, 6, 8 at distances 0 to 4 give an integral of 3 + 7
        // over a length of 2, hence a mean of 5.
        if (i > 0 && valid(samples[i - 1])) {
            const double dx = samples[i].first - samples[i - 1].first;
            if (dx > 0.0) {
                integral += 0.5 * (samples[i - 1].second + samples[i].second) * dx;
                length += dx;
            }
        }
    }
    if (!any)
        return QStringLiteral("N/A");
    const QString type = reportType.trimmed().toLower();
    // At full precision: the panel converts the value and gives it the digits it shows.
    if (type == QLatin1String("min"))
        return exactNumberText(low);
    if (type == QLatin1String("max"))
        return exactNumberText(high);
    // Valid samples that have no valid neighbour give a minimum and maximum but no mean, as the
    // length stays 0.
    return length > 0.0 ? exactNumberText(integral / length) : QStringLiteral("N/A");
}
