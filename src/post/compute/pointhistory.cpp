/*
 * Follows one scalar field at a fixed point through the saved result steps. historyTimes turns an
 * interval into a list of saved times, and readPointHistory takes such a list, loads each step
 * through the caller's loader and passes it to probeResultPoint. Reading is all or nothing: the
 * first step that cannot be loaded or gives no value ends it, and the values read so far are
 * dropped.
 */
#include "post/compute/pointhistory.h"

#include "platform/progress.h"
#include "post/compute/resultreader.h"

#include <vtkDataArray.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProbeFilter.h>
#include <vtkUnstructuredGrid.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("Post", text);
}
}  // namespace

std::optional<QList<double>> historyTimes(const QList<double>& saved, double start, double end,
                                          QString& error)
{
    if (saved.size() < 2) {
        error = tr("Time history requires at least two saved result steps.");
        return std::nullopt;
    }
    // The tolerance grows with the times but never falls below 1e-10: an end of 2000 gives 2e-7,
    // an end of 0.5 gives 1e-10. A bound that misses a saved time by rounding still takes that
    // step in.
    const double tol = 1e-10 * std::max({1.0, std::abs(start), std::abs(end)});
    // Taking the first and last entries as the limits needs `saved` in ascending order. A start
    // after the end can pass here, but then selects nothing and is refused below.
    if (start < saved.front() - tol || end > saved.back() + tol) {
        error = tr("The interval must be within the saved result times.");
        return std::nullopt;
    }
    QList<double> selected;
    for (double t : saved)
        if (start - tol <= t && t <= end + tol)
            selected << t;
    if (selected.size() < 2) {
        error = tr("The selected interval must contain at least two saved result steps.");
        return std::nullopt;
    }
    return selected;
}

std::optional<double> probeResultPoint(vtkMultiBlockDataSet* step, const double point[3],
                                       const QString& field, bool* inside)
{
    *inside = false;
    if (!step)
        return std::nullopt;
    vtkNew<vtkPolyData> probe;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(point);
    probe->SetPoints(points);
    const QByteArray name = field.toUtf8();

    vtkSmartPointer<vtkDataObjectTreeIterator> it;
    // NewTreeIterator hands over a reference of its own; TakeReference adopts it without adding
    // another, which would leak the iterator.
    it.TakeReference(step->NewTreeIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* grid = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        if (!grid || grid->GetNumberOfCells() == 0)
            continue;
        vtkNew<vtkProbeFilter> filter;
        filter->SetInputData(probe);
        filter->SetSourceData(grid);
        filter->Update();
        vtkDataSet* out = filter->GetOutput();
        vtkDataArray* mask = out->GetPointData()->GetArray(filter->GetValidPointMaskArrayName());
        // The mask is 1 where the point lay in a cell and 0 elsewhere. A miss only rules out this
        // grid, as another one may hold the point.
        if (!mask || mask->GetNumberOfTuples() == 0 || mask->GetComponent(0, 0) < 0.5)
            continue;
        *inside = true;
        vtkDataArray* values = out->GetPointData()->GetArray(name.constData());
        // `inside` stays true when the search goes on from here, so the caller can tell a missing
        // value from a point outside the mesh.
        if (!values || values->GetNumberOfComponents() != 1 || values->GetNumberOfTuples() == 0)
            continue;
        const double v = values->GetComponent(0, 0);
        if (std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

std::optional<QList<std::pair<double, double>>> readPointHistory(const QList<double>& times,
                                                                 const double point[3],
                                                                 const QString& field,
                                                                 const HistoryStepLoader& load,
                                                                 QString& error)
{
    error.clear();
    vrix::Progress::Request request;
    request.label = tr("Reading point time history…");
    request.cancelText = tr("Cancel");
    request.maximum = int(times.size());
    const auto task = vrix::Progress::current().begin(request);

    QList<std::pair<double, double>> values;
    values.reserve(times.size());
    for (int i = 0; i < times.size(); ++i) {
        // False means the user cancelled. `error` was cleared at the start and is still empty,
        // which is how the caller tells this from a failure.
        if (!task->setValue(i))
            return std::nullopt;
        const double t = times[i];
        const vtkSmartPointer<vtkMultiBlockDataSet> step = load(t);
        if (!step) {
            error = tr("Could not read results at %1 s.").arg(resultTimeText(t));
            return std::nullopt;
        }
        bool inside = false;
        const std::optional<double> v = probeResultPoint(step, point, field, &inside);
        if (!v) {
            error = inside ? tr("%1 is unavailable at this point at %2 s.").arg(field, resultTimeText(t))
                           : tr("The point is outside the result mesh at %1 s.").arg(resultTimeText(t));
            return std::nullopt;
        }
        values.append({t, *v});
    }
    // The loop reports a step before reading it and so ends at size - 1; this call brings the
    // progress to its maximum.
    task->setValue(int(times.size()));
    return values;
}
