#pragma once

#include <QString>

#include <vtkSmartPointer.h>

#include <array>

class vtkDataSet;
class vtkPolyData;

// Cuts a result data set by a plane into a triangle surface that carries the data set's point
// arrays (interpolated) and cell arrays (of the cells the triangles were cut from). Meshes of
// volume cells are cut cell by cell into a watertight, consistently oriented surface whose
// triangles are counter-clockwise about the normal; other data sets go through VTK's cutter.
// Null when there is no slice. The outline, when given, receives the slice's outer and cell
// edges as lines (or the cutter's output). A failed slice writes "Plane slice:" and its reason
// to the Qt warning log.
vtkSmartPointer<vtkPolyData> sliceByPlane(vtkDataSet* data, const std::array<float, 3>& origin,
                                          const std::array<float, 3>& normal,
                                          vtkPolyData* outline = nullptr);

// The cell-by-cell slicer of volume meshes; `message`, when given, receives the reason of a
// failure (and is cleared otherwise).
vtkSmartPointer<vtkPolyData> sliceCellsByPlane(vtkDataSet* data,
                                               const std::array<double, 3>& origin,
                                               const std::array<double, 3>& normal,
                                               QString* message, vtkPolyData* outline);
