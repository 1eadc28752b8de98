#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;
class vtkUnstructuredGrid;

// The outer faces of a volume grid: every face of its cells that no other cell holds whole, as a
// polygon with the points of that cell's face in their order, over the points those faces use
// (in the grid's order), without point or cell data: the surface VTK's geometry filter extracts,
// in the order it gives on one thread. The cells around each point are found with a table in
// 32-bit indices that lives only while the faces are sought (36 MB on a million hexahedra),
// where the filter keeps a 64-bit one with the grid (72 MB). Made for grids of linear 3-D cells
// (tetrahedra, hexahedra, wedges, pyramids and polyhedra), such as a solved case's mesh; null
// for any other grid (another kind of cell, cells not stored in 64-bit indices, a point id
// outside the points, or more than 2^31 - 1 points or cell corners).
vtkSmartPointer<vtkPolyData> outerFaces(vtkUnstructuredGrid* grid);
