#pragma once

#include <QString>
#include <QStringList>

#include <utility>

class vtkPolyData;

// Measures of the exported geometry for the Mesh stage, and point-in-region questions of the
// later stages. Each call reads the files it needs; the STL volume shares its reading of a file
// with the Mesh view (sharedStlVertexLines).

// Enclosed volume of a closed, manifold surface; 0 for anything else.
double closedSurfaceVolume(vtkPolyData* surface);
// volume / cellSize^3; 0 when either is not a positive finite number.
double estimateCellCount(double volume, double cellSize);
// Edge of a cube cell that fills triSurface/add/closed_geometry.stl with 100000 cells; 1.0 and
// an ERR027 log line when that file is missing.
double estimateCellSizeFromClosedGeometry(const QString& triSurfaceFolder);
// (cell size for targetCells cells, enclosed volume) of ASCII STL files, by signed tetrahedra.
// A volume below 1e-12 (binary or empty files) counts as 1e-6.
std::pair<double, double> stlVolumeAndCellSize(const QStringList& files, int targetCells);
// Share of feature edges (normals more than featureAngle degrees apart) among all edges, 0..1.
double sharpEdgeFraction(vtkPolyData* surface, double featureAngle);
// Text of a length for an entry field: compact is one decimal (exponent form for small
// values), plain is 12 significant digits; always with a "." or an exponent; empty for values
// that are not positive and finite.
QString formatPositiveNumber(double value, bool compact);

// Whether the closed surface of the STL file encloses the point.
bool isPointInStl(const QString& stlPath, double x, double y, double z);
// Base name of the first region STL (outer shells skipped) that encloses the point; empty if
// none does or the project has no regions.
QString regionContainingPoint(const QString& projectFolder, double x, double y, double z);
// Whether the point lies in a region of the project or, without regions, in its closed geometry.
bool isPointInsideDomain(const QString& projectFolder, double x, double y, double z);
