#pragma once

#include <QVector3D>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <optional>

class vtkDataSet;
class vtkLookupTable;
class vtkPolyData;

// Pieces of the view's plots that work on VTK data alone.

// A plane's normal of unit length; a zero normal stands for (1, 0, 0).
QVector3D unitPlaneNormal(const QVector3D& normal);
// 256 colours over the range, from dark blue through green to dark red.
vtkSmartPointer<vtkLookupTable> rainbowTable(const double range[2]);
// Point data made from the cell data of a surface (cell data kept); null when that fails.
vtkSmartPointer<vtkPolyData> withPointData(vtkDataSet* surface);
// The surface with the source's fields probed at its points; null when nothing came out.
vtkSmartPointer<vtkPolyData> probed(vtkDataSet* surface, vtkDataSet* source);

// Adds the glyph arrays of a vector plot to the surface's points from its point "U": "Proj"
// (the velocity, or its part along the surface when projected: along the fixed normal, else
// the surface's point normals), "Mag" (its length, made the active scalars) and "GlyphScale"
// (1). A velocity that is not a finite number gets a zero "Proj" and "GlyphScale" and a NaN
// "Mag", which keeps it out of the bar's range. False, with nothing added, when "U" or the
// normals are missing or misshapen or a normal has length 0.
bool addSurfaceVectorArrays(vtkPolyData* surface, bool project,
                            const std::optional<std::array<double, 3>>& fixedNormal);
// The surface's points whose "Mag" is a finite number, with their point data: the surface
// itself when all are.
vtkSmartPointer<vtkPolyData> withFiniteVectorsOnly(vtkPolyData* surface);
// Every how many points a glyph is drawn so that about 300 per density step are.
int vectorMaskOnRatio(vtkIdType points, int density);
// With uniform length, vectors shorter than 2 % of the largest draw no arrow: their
// "GlyphScale" and "Proj" become 0.
void hideShortVectors(vtkPolyData* surface, double largest);
