#pragma once

#include "post/compute/fieldarrays.h"

#include <QString>

#include <vtkSmartPointer.h>

class vtkDataArray;
class vtkFieldData;
class vtkMultiBlockDataSet;
class vtkUnstructuredGrid;

// The trimmed name is "Ux", "Uy", "Uz" or "Umag" (letter case ignored).
bool isVelocityComponentName(const QString& name);
// The trimmed name is "pGauge", "pAbs" or "pTotAbs" (letter case ignored).
bool isPressureVariantName(const QString& name);

// The result array a field is computed from: "U" for the velocity components and "Mach", "p"
// for the derived pressures, the field itself otherwise (letter case ignored).
QString fieldBaseArrayName(const QString& field);

// The volume blocks (unstructured grids with cells) that carry the field's base array, merged
// into one grid with coincident points joined; "pTotAbs" also needs "U" and "Mach" "T" in a
// block. Arrays are found with `lookup`. Null without blocks or when none qualifies.
vtkSmartPointer<vtkUnstructuredGrid> mergeFieldSourceBlocks(vtkMultiBlockDataSet* blocks,
                                                            const QString& field,
                                                            FieldArrayLookup lookup);
