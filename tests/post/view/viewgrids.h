#pragma once

#include <QString>
#include <QStringList>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>

#include <vtkDataObject.h>

class vtkDataSet;
class vtkMultiBlockDataSet;
class vtkPolyData;
class vtkUnstructuredGrid;

namespace vrix::test {

// A box of n³ hexahedra over [0, 1]³ with point and cell arrays: "p" = 100·x, "U" turning about
// the box's z axis (−(y − 0.5), x − 0.5, 0), "T" = 300 + 10·z, and any extra scalar arrays given
// as functions of the position.
struct ExtraField {
    QString name;
    std::function<double(double x, double y, double z)> value;
};
vtkSmartPointer<vtkUnstructuredGrid> hexBox(int n, const QList<ExtraField>& extra = {},
                                            const QStringList& only = {});

// Replaces "U" at the points and the cell centres of the data set by the given velocity.
using Velocity = std::function<std::array<double, 3>(double x, double y, double z)>;
void setVelocity(vtkDataSet* data, const Velocity& velocity);

// A square patch of 2 × 2 quads in the plane `axis` = position over [0, 1]², carrying "p" and
// "T" as point and cell data.
vtkSmartPointer<vtkPolyData> squarePatch(int axis, double position);

// A multiblock whose leaves carry the given names.
vtkSmartPointer<vtkMultiBlockDataSet> namedBlocks(const QStringList& names,
                                                  const QList<vtkSmartPointer<vtkDataObject>>& leaves);

}  // namespace vrix::test
