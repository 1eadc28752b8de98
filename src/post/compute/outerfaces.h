#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;
class vtkUnstructuredGrid;

// The outer faces of a volume grid: every face of its cells that no other cell holds whole, as a
// polygon with the points of that cell's face in their order, over the points those faces use
// (in the grid's order), without point or cell data. It is the surface VTK's geometry filter
// extracts, found with a table of the cells around each point in 32-bit indices that lives only
// while the faces are sought, where the filter keeps a 64-bit table with the grid (72 MB on a
// million hexahedra, and half its time in the threads that fill it). Made for grids of linear
// 3-D cells (tetrahedra, hexahedra, wedges, pyramids and polyhedra), such as a solved case's
// mesh; null for any other grid (another kind of cell, cells not stored in 64-bit indices, or
// more than 2^31 - 1 points or cell corners).
vtkSmartPointer<vtkPolyData> outerFaces(vtkUnstructuredGrid* grid);
