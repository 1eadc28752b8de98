// Pieces of the plots that work on VTK data alone.
#include "post/view/plotsurfaces.h"

#include <vtkCellDataToPointData.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProbeFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

QVector3D unitPlaneNormal(const QVector3D& normal)
{
    // The limit is on the squared length, so a vector shorter than 1e-6 also counts as zero.
    if (normal.lengthSquared() < 1e-12f)
        return QVector3D(1.0f, 0.0f, 0.0f);
    return normal.normalized();
}

vtkSmartPointer<vtkLookupTable> rainbowTable(const double range[2])
{
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetTableRange(range[0], range[1]);
    table->SetNumberOfTableValues(256);
    // Build fills in the table's default colours, and the loop below then replaces all 256 of
    // them.
    table->Build();
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    for (int i = 0; i < 256; ++i) {
        const double s = i / 255.0;
        // Each channel is a clamped ramp around its own centre: red 0.75, green 0.5, blue 0.25. At
        // s = 0 blue is 1.5 - 4 * 0.25 = 0.5 and the others are 0, the dark blue end; at s = 1 the
        // same holds for red.
        table->SetTableValue(i, clamp(1.5 - 4.0 * std::abs(s - 0.75)),
                             clamp(1.5 - 4.0 * std::abs(s - 0.5)),
                             clamp(1.5 - 4.0 * std::abs(s - 0.25)), 1.0);
    }
    return table;
}

vtkSmartPointer<vtkPolyData> withPointData(vtkDataSet* surface)
{
    vtkNew<vtkCellDataToPointData> convert;
    convert->SetInputData(surface);
    convert->PassCellDataOn();
    convert->Update();
    // The filter's output has the type of its input, so the cast yields null when the surface is
    // not poly data.
    auto* out = vtkPolyData::SafeDownCast(convert->GetOutput());
    if (!out)
        return nullptr;
    // The filter owns its output and goes away on return. The shallow copy shares the arrays but
    // no longer belongs to the filter.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(out);
    return copy;
}

vtkSmartPointer<vtkPolyData> probed(vtkDataSet* surface, vtkDataSet* source)
{
    vtkNew<vtkProbeFilter> probe;
    probe->SetInputData(surface);
    probe->SetSourceData(source);
    probe->Update();
    auto* out = vtkPolyData::SafeDownCast(probe->GetOutput());
    // The probe keeps every input point and marks those outside the source in its valid-point
    // mask. A surface that misses the source therefore still comes back; only one without points,
    // or not poly data, gives null.
    if (!out || out->GetNumberOfPoints() == 0)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(out);
    return copy;
}


bool addSurfaceVectorArrays(vtkPolyData* surface, bool project,
                            const std::optional<std::array<double, 3>>& fixedNormal)
{
    if (!surface || surface->GetNumberOfPoints() == 0)
        return false;
    const vtkIdType count = surface->GetNumberOfPoints();
    vtkDataArray* velocity = surface->GetPointData()->GetArray("U");
    if (!velocity || velocity->GetNumberOfComponents() != 3 || velocity->GetNumberOfTuples() != count)
        return false;
    vtkDataArray* normals = nullptr;
    // Point normals are needed only when projecting without a fixed normal, so an unprojected plot
    // works on a surface that has none.
    if (project && !fixedNormal) {
        normals = surface->GetPointData()->GetNormals();
        if (!normals || normals->GetNumberOfComponents() != 3
            || normals->GetNumberOfTuples() != count)
            return false;
    }
    // The three arrays are filled apart from the surface and attached after the loop, so that a
    // return of false halfway leaves the surface unchanged.
    vtkNew<vtkFloatArray> proj;
    proj->SetName("Proj");
    proj->SetNumberOfComponents(3);
    proj->SetNumberOfTuples(count);
    vtkNew<vtkFloatArray> mag;
    mag->SetName("Mag");
    mag->SetNumberOfTuples(count);
    vtkNew<vtkFloatArray> scale;
    scale->SetName("GlyphScale");
    scale->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i) {
        double v[3];
        velocity->GetTuple(i, v);
        if (project) {
            double m[3];
            if (fixedNormal)
                std::copy(fixedNormal->begin(), fixedNormal->end(), m);
            else
                normals->GetTuple(i, m);
            const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            // A surface that has no direction at a point cannot say what lies along it.
            if (length == 0.0)
                return false;
            for (double& c : m)
                c /= length;
            // Takes away the part of the velocity along the unit normal. For v = (3, 4, 0) and m =
            // (0, 2, 0), m becomes (0, 1, 0), along is 4 and (3, 0, 0) remains, so "Mag" is 3.
            const double along = v[0] * m[0] + v[1] * m[1] + v[2] * m[2];
            for (int c = 0; c < 3; ++c)
                v[c] -= along * m[c];
        }
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // One NaN or infinite component makes the length non-finite, so this single test covers
        // all three.
        if (std::isfinite(length)) {
            proj->SetTuple(i, v);
            mag->SetValue(i, static_cast<float>(length));
            scale->SetValue(i, 1.0f);
        } else {
            proj->SetTuple3(i, 0.0, 0.0, 0.0);
            mag->SetValue(i, std::numeric_limits<float>::quiet_NaN());
            scale->SetValue(i, 0.0f);
        }
    }
    // AddArray replaces an array of the same name, so a second call on the surface renews the
    // three arrays instead of adding duplicates.
    surface->GetPointData()->AddArray(proj);
    surface->GetPointData()->AddArray(mag);
    surface->GetPointData()->AddArray(scale);
    surface->GetPointData()->SetActiveScalars("Mag");
    return true;
}

vtkSmartPointer<vtkPolyData> withFiniteVectorsOnly(vtkPolyData* surface)
{
    vtkDataArray* mag = surface ? surface->GetPointData()->GetArray("Mag") : nullptr;
    if (!mag)
        return surface;
    vtkNew<vtkIdList> kept;
    for (vtkIdType i = 0; i < mag->GetNumberOfTuples(); ++i)
        if (std::isfinite(mag->GetComponent(i, 0)))
            kept->InsertNextId(i);
    // Here the result is the argument itself, so changing it, for example with hideShortVectors,
    // changes the caller's surface too.
    if (kept->GetNumberOfIds() == mag->GetNumberOfTuples())
        return surface;
    // Arrows are drawn at points alone, so no cells are needed.
    vtkNew<vtkPoints> points;
    surface->GetPoints()->GetPoints(kept, points);
    auto finite = vtkSmartPointer<vtkPolyData>::New();
    finite->SetPoints(points);
    finite->GetPointData()->CopyAllocate(surface->GetPointData(), kept->GetNumberOfIds());
    // Point i of the new surface takes its data from kept id i, the same order in which GetPoints
    // copied the coordinates; the two must stay in step.
    for (vtkIdType i = 0; i < kept->GetNumberOfIds(); ++i)
        finite->GetPointData()->CopyData(surface->GetPointData(), kept->GetId(i), i);
    return finite;
}

int vectorMaskOnRatio(vtkIdType points, int density)
{
    // With 90000 points and density 3 a step is 900, so every 100th point is used and 900 glyphs
    // remain. A density below 1 counts as 1, and a ratio of 1 uses every point.
    const vtkIdType perStep = 300 * static_cast<vtkIdType>(std::max(density, 1));
    return static_cast<int>(std::max<vtkIdType>(1, points / perStep));
}

void hideShortVectors(vtkPolyData* surface, double largest)
{
    // A largest of 10 gives 0.2. The floor of 1e-12 still catches zero vectors when the largest
    // itself is 0.
    const double threshold = std::max(0.02 * std::max(largest, 0.0), 1e-12);
    vtkPointData* data = surface->GetPointData();
    vtkDataArray* mag = data->GetArray("Mag");
    vtkDataArray* proj = data->GetArray("Proj");
    vtkDataArray* scale = data->GetArray("GlyphScale");
    if (!mag || !proj || !scale)
        return;
    // "Mag" is left alone, so the colours and the bar's range do not change. A NaN fails the
    // comparison and is skipped; addSurfaceVectorArrays has already zeroed its other two arrays.
    for (vtkIdType i = 0; i < mag->GetNumberOfTuples(); ++i)
        if (mag->GetComponent(i, 0) < threshold) {
            scale->SetComponent(i, 0, 0.0);
            proj->SetTuple3(i, 0.0, 0.0, 0.0);
        }
}
