/*
 * Cuts a data set with a plane. sliceByPlane normalizes the normal and chooses the method by the
 * first cell: volume cells go through sliceCellsByPlane to CellSlicer, others to vtkCutter.
 * Standard exceptions from the slicer become a null result with a message, which sliceByPlane logs
 * instead of passing on.
 */
#include "post/compute/planeslicer.h"

#include "post/compute/cellslicer.h"

#include <vtkCell.h>
#include <vtkCutter.h>
#include <vtkDataSet.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>

#include <QDebug>

#include <cmath>

vtkSmartPointer<vtkPolyData> sliceByPlane(vtkDataSet* data, const std::array<float, 3>& origin,
                                          const std::array<float, 3>& normal,
                                          vtkPolyData* outline)
{
    // Emptied before any return, so a failed cut does not leave an earlier outline behind.
    if (outline)
        outline->Initialize();
    if (!data)
        return nullptr;
    std::array<float, 3> n = normal;
    const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The length is still squared here, so this refuses normals shorter than 1e-10.
    if (squared < 1e-20f)
        return nullptr;
    const float length = std::sqrt(squared);
    if (std::abs(length - 1.0f) > 1e-5f && length > 1e-5f)
        for (float& c : n)
            c /= length;
    const std::array<double, 3> o{origin[0], origin[1], origin[2]};
    const std::array<double, 3> nd{n[0], n[1], n[2]};
    // Only the first cell is asked, so a data set of mixed dimensions is cut the way its first
    // cell needs. The count comes first because cell 0 must exist.
    if (data->GetNumberOfCells() > 0 && data->GetCell(0)->GetCellDimension() == 3) {
        QString message;
        auto slice = sliceCellsByPlane(data, o, nd, &message, outline);
        if (!message.isEmpty())
            qWarning().noquote() << "Plane slice:" << message;
        return slice;
    }
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(o.data());
    plane->SetNormal(nd.data());
    vtkNew<vtkCutter> cutter;
    cutter->SetCutFunction(plane);
    cutter->SetInputData(data);
    cutter->Update();
    vtkPolyData* cut = cutter->GetOutput();
    if (!cut || cut->GetNumberOfCells() == 0)
        return nullptr;
    auto slice = vtkSmartPointer<vtkPolyData>::New();
    // The copy keeps the result independent of the cutter, which ends with this function.
    slice->DeepCopy(cut);
    if (outline)
        outline->DeepCopy(cut);
    return slice;
}

vtkSmartPointer<vtkPolyData> sliceCellsByPlane(vtkDataSet* data,
                                               const std::array<double, 3>& origin,
                                               const std::array<double, 3>& normal,
                                               QString* message, vtkPolyData* outline)
{
    using namespace vrix::post::slicing;
    // Cleared first, so that null with an empty message does not mean an exception: data without
    // cells gives just that.
    if (message)
        message->clear();
    if (!data || data->GetNumberOfCells() == 0)
        return nullptr;
    try {
        CellSlicer slicer(data, {origin[0], origin[1], origin[2]},
                          {normal[0], normal[1], normal[2]}, outline != nullptr);
        return slicer.run(outline);
    } catch (const std::exception& error) {
        if (message)
            *message = QString::fromStdString(error.what());
        return nullptr;
    }
}
