#pragma once

#include <vtkSmartPointer.h>

class vtkMultiBlockDataSet;
class vtkUnstructuredGrid;

// The volume of a result with the point array "QCriterion" of its velocity "U": every volume
// block of the multiblock that carries "U" (boundary, zone and particle blocks left out), or
// the grid when there is no multiblock. Null when no block has a velocity, or when any block's
// velocity is misshapen or not finite anywhere: a vortex criterion from part of the flow would
// mislead.
vtkSmartPointer<vtkUnstructuredGrid> buildPostQCriterionGrid(vtkMultiBlockDataSet* mb,
                                                             vtkUnstructuredGrid* grid);
