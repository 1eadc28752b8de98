#pragma once

#include "geometry/kernel/mesh.h"

#include <QSet>

#include <vector>

#include <vtkSmartPointer.h>

class vtkIntArray;
class vtkPolyData;

// The triangulated shapes of the geometry view as VTK poly data, and what the view derives from
// them: the shape without its hidden faces and the lines of its body edges. Every shape's cells
// carry the face they belong to in the int cell array "GeometryFaceIndex". No view, no display.
namespace vrix::geoview {

// Name of the cell array holding each cell's 0-based face index within its entity.
inline constexpr char kFaceIndexArray[] = "GeometryFaceIndex";

// The triangles of a solid's tessellation as polys with double-precision points and the
// triangles' face numbers in "GeometryFaceIndex".
vtkSmartPointer<vtkPolyData> solidMeshPolyData(const geometry::SolidMesh& mesh);

// The "GeometryFaceIndex" array solidMeshPolyData gives its cells: each triangle's face number,
// 0 for triangles beyond the mesh's face list.
vtkSmartPointer<vtkIntArray> faceIndexArray(const geometry::SolidMesh& mesh);

// One polyline cell through the points in order, with double-precision points.
vtkSmartPointer<vtkPolyData> polylinePolyData(const geometry::Point3* points, std::size_t count);

// The polylines' sides as two-point line cells, with double-precision points: the form of
// bodyEdgeLines' output for edges that are known already.
vtkSmartPointer<vtkPolyData> polylineSidesPolyData(
    const std::vector<std::vector<geometry::Point3>>& polylines);

// A copy of the shape's points and point data with, in cell order, only the polygons whose face
// index is not hidden, and their cell data. Without hidden faces, or without the face array,
// the shape itself.
vtkSmartPointer<vtkPolyData> withoutHiddenFaces(vtkPolyData* shape, const QSet<int>& hidden);

// The lines a body's edge overlay draws, over the shape's merged points: sides used by other
// than exactly two polygons (open or non-manifold), borders between two faces and creases
// sharper than 30 degrees. Smooth tessellation seams inside one face are left out.
vtkSmartPointer<vtkPolyData> bodyEdgeLines(vtkPolyData* shape);

}  // namespace vrix::geoview
