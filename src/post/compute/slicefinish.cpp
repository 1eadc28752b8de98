#include "post/compute/cellslicer.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vrix::post::slicing {

using geometry::dot;
using geometry::magnitude;
using geometry::subtract;

namespace {

// Solves the 3x3 system by Gauss-Jordan elimination with partial pivoting; false when a pivot
// is negligible against the matrix's largest entry.
bool solve3(std::array<std::array<double, 4>, 3> m, std::array<double, 3>& x)
{
    double largest = 0.0;
    for (const auto& row : m)
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(row[c]));
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (std::abs(m[pivot][c]) <= 1e-12 * largest)
            return false;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int c = 0; c < 3; ++c)
        x[c] = m[c][3] / m[c][c];
    return true;
}

// Whether VTK's interpolation would change a value of this type: it clamps what it computes to
// the type's VTK range (so an infinity becomes 1e38 in a float array) and NaN is no number.
template <typename T>
bool holdsUnbounded(const T* values, vtkIdType count, double bound)
{
    for (vtkIdType i = 0; i < count; ++i)
        if (!(std::abs(double(values[i])) <= bound))
            return true;
    return false;
}

// A computed value as the array can hold it: in a float array a finite value beyond its range
// is the infinity of its sign, as the conversion of an overflowing sum would give, without the
// undefined cast.
double storable(const vtkDataArray* array, double value)
{
    if (array->GetDataType() == VTK_FLOAT && std::isfinite(value) &&
        std::abs(value) > double(std::numeric_limits<float>::max()))
        return std::copysign(std::numeric_limits<double>::infinity(), value);
    return value;
}

}  // namespace

void CellSlicer::findUnboundedArrays()
{
    unboundedArrays_.clear();
    vtkPointData* input = data_->GetPointData();
    for (int a = 0; a < input->GetNumberOfArrays(); ++a) {
        vtkDataArray* array = input->GetArray(a);
        const char* name = array ? array->GetName() : nullptr;
        vtkDataArray* out = name ? pointData_->GetArray(name) : nullptr;
        if (!out || out->GetNumberOfComponents() != array->GetNumberOfComponents())
            continue;
        const vtkIdType values = array->GetNumberOfValues();
        bool unbounded = false;
        if (auto* f = vtkFloatArray::FastDownCast(array))
            unbounded = holdsUnbounded(f->GetPointer(0), values, double(VTK_FLOAT_MAX));
        else if (auto* d = vtkDoubleArray::FastDownCast(array))
            unbounded = holdsUnbounded(d->GetPointer(0), values, VTK_DOUBLE_MAX);
        if (unbounded)
            unboundedArrays_.push_back({array, out});
    }
}

// The values VTK interpolated into these arrays, weighed again without its clamp: an infinite
// or NaN input stays so in the slice, where ranges and averages leave it out as they do on the
// volume, instead of passing as a finite 1e38.
void CellSlicer::weighUnboundedArrays(vtkIdType target,
                                      const std::pair<vtkIdType, double>* weights, size_t count)
{
    for (const auto& [in, out] : unboundedArrays_)
        for (int c = 0; c < in->GetNumberOfComponents(); ++c) {
            double value = 0.0;
            for (size_t i = 0; i < count; ++i)
                if (weights[i].second != 0.0)
                    value += weights[i].second * in->GetComponent(weights[i].first, c);
            out->SetComponent(target, c, storable(out, value));
        }
}

void CellSlicer::setWeightedValues(vtkIdType target,
                                   const std::vector<std::pair<vtkIdType, double>>& weights,
                                   bool insert)
{
    for (int a = 0; a < pointData_->GetNumberOfArrays(); ++a) {
        vtkDataArray* array = pointData_->GetArray(a);
        if (!array)
            continue;
        const int components = array->GetNumberOfComponents();
        std::vector<double>& value = value_;
        value.assign(static_cast<size_t>(components), 0.0);
        // A point without weight adds nothing, not even the NaN of 0 * inf.
        for (const auto& [id, w] : weights)
            if (w != 0.0)
                for (int c = 0; c < components; ++c)
                    value[c] += w * array->GetComponent(id, c);
        for (double& v : value)
            v = storable(array, v);
        if (insert)
            array->InsertTuple(target, value.data());
        else
            array->SetTuple(target, value.data());
    }
}

// Points made on face diagonals and centroid spokes take their values again from the mesh-edge
// crossings around them: along their face's chord, then by a plane fitted through the cell's
// crossings where it fits exactly (a linear field stays exact).
void CellSlicer::reinterpolateInteriorSlicePoints()
{
    const vtkIdType count = points_->GetNumberOfPoints();
    for (vtkIdType id = 0; id < count; ++id) {
        SlicePoint& record = records_[id];
        std::sort(record.referencePoints.begin(), record.referencePoints.end());
        record.referencePoints.erase(
            std::unique(record.referencePoints.begin(), record.referencePoints.end()),
            record.referencePoints.end());
        if (!record.interior || record.onMeshEdge)
            continue;
        const Point3 p = slicePosition(id);
        bool chord = false;
        if (record.chordEnds.first >= 0) {
            const Point3 a = slicePosition(record.chordEnds.first);
            const Point3 ab = subtract(slicePosition(record.chordEnds.second), a);
            const double length2 = dot(ab, ab);
            if (length2 > 0.0) {
                const double t = std::clamp(dot(subtract(p, a), ab) / length2, 0.0, 1.0);
                setWeightedValues(id, {{record.chordEnds.first, 1.0 - t},
                                       {record.chordEnds.second, t}},
                                  false);
                chord = true;
            }
        }
        if (record.referencePoints.size() < 3)
            continue;
        double reach = 0.0;
        for (vtkIdType q : record.referencePoints)
            reach = std::max(reach, magnitude(subtract(slicePosition(q), p)));
        if (!(reach > tolerance_))
            continue;
        std::vector<std::array<double, 4>>& samples = samples_;  // weight, 1, V, W
        samples.clear();
        std::array<std::array<double, 4>, 3> normal{};
        for (vtkIdType q : record.referencePoints) {
            const Point3 d = subtract(slicePosition(q), p);
            const double v = dot(d, e1_) / reach, w = dot(d, e2_) / reach;
            const double weight = 1.0 / (v * v + w * w + 1e-4);
            samples.push_back({weight, 1.0, v, w});
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (const auto& s : samples)
                    normal[r][c] += s[0] * s[1 + r] * s[1 + c];
        for (int a = 0; a < pointData_->GetNumberOfArrays(); ++a) {
            vtkDataArray* array = pointData_->GetArray(a);
            if (!array)
                continue;
            for (int c = 0; c < array->GetNumberOfComponents(); ++c) {
                auto system = normal;
                size_t i = 0;
                double low = HUGE_VAL, high = -HUGE_VAL;
                for (vtkIdType q : record.referencePoints) {
                    const double value = array->GetComponent(q, c);
                    for (int r = 0; r < 3; ++r)
                        system[r][3] += samples[i][0] * samples[i][1 + r] * value;
                    low = std::min(low, value);
                    high = std::max(high, value);
                    ++i;
                }
                std::array<double, 3> fit{};
                if (!solve3(system, fit))
                    break;
                double residual = 0.0;
                i = 0;
                for (vtkIdType q : record.referencePoints) {
                    const double predicted =
                        fit[0] + fit[1] * samples[i][2] + fit[2] * samples[i][3];
                    residual = std::max(residual, std::abs(array->GetComponent(q, c) - predicted));
                    ++i;
                }
                const double c0 = fit[0];
                if (residual <= 1e-10 * std::max({1.0, std::abs(low), std::abs(high)}) &&
                    std::isfinite(c0))
                    array->SetComponent(id, c, c0);
                else if (!chord && std::isfinite(c0))
                    array->SetComponent(id, c, std::clamp(c0, low, high));
            }
        }
    }
    for (vtkIdType id = 0; id < count; ++id)
        if (!records_[id].weights.empty())
            setWeightedValues(id, {records_[id].weights.begin(), records_[id].weights.end()},
                              false);
}

vtkSmartPointer<vtkPolyData> CellSlicer::finish(vtkPolyData* outline)
{
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(slice_);
    clean->SetTolerance(0.0);
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(clean->GetOutput());
    result->Squeeze();
    if (outline) {
        vtkNew<vtkPolyData> edges;
        edges->SetPoints(points_);
        std::sort(outlineEdges_.begin(), outlineEdges_.end());
        outlineEdges_.erase(std::unique(outlineEdges_.begin(), outlineEdges_.end()),
                            outlineEdges_.end());
        vtkNew<vtkCellArray> lines;
        for (const IdPair& edge : outlineEdges_) {
            const vtkIdType ids[2] = {edge.first, edge.second};
            lines->InsertNextCell(2, ids);
        }
        edges->SetLines(lines);
        vtkNew<vtkCleanPolyData> cleanEdges;
        cleanEdges->SetInputData(edges);
        cleanEdges->SetTolerance(0.0);
        cleanEdges->ConvertPolysToLinesOff();
        cleanEdges->Update();
        outline->ShallowCopy(cleanEdges->GetOutput());
    }
    return result;
}

}  // namespace vrix::post::slicing
