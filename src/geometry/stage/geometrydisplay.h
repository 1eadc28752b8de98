#pragma once

#include "geometry/kernel/mesh.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <QString>

#include <vtkSmartPointer.h>

#include <memory>

class TopoDS_Shape;
class vtkPolyData;

// The triangles the geometry view draws for stored entities. Every triangle carries the 0-based
// index of the face it belongs to, which becomes the view's "GeometryFaceIndex" cell array.
namespace vrix::geostage {

// Spacing and deflections of the display (metres), and the circle segments of a solid.
inline constexpr double kEdgeDisplaySpacing = 2e-4;
inline constexpr double kSurfaceDisplayDeflection = 2e-4;
inline constexpr double kSurfaceMeasureDeflection = 5e-5;
inline constexpr int kSolidDisplaySegments = 128;

// Linear deflection of a CAD shape's display mesh: 2e-4 of its bounding-box diagonal (the box
// taken with its gap), never below 1e-7.
double cadDisplayDeflection(const TopoDS_Shape& shape);

// Meshes a CAD face or solid for display, in the order a face explorer visits the faces;
// reversed faces get their triangles turned. False, out untouched, for any other shape type, a
// null shape, a mesher that does not finish or a face left without triangles.
bool cadDisplayMesh(const TopoDS_Shape& shape, geometry::SolidMesh& out);

// A native surface's tessellation as one face (every triangle face 0).
geometry::SolidMesh surfaceDisplayMesh(const geometry::Surface& surface, double deflection);

// Triangles as poly data with the face index array and what a normals filter with default
// settings and consistent ordering makes of them (split points, point normals): what the view
// is given. Consistently oriented triangles get the same arrays without the filter.
vtkSmartPointer<vtkPolyData> displayPolyData(const geometry::SolidMesh& mesh);

// What the view is given for a native solid: displayPolyData of its tessellation, or null when
// that has no triangles.
vtkSmartPointer<vtkPolyData> solidDisplayPolyData(const geometry::Solid& solid);
// The same, made for the named solid before it is wanted.
struct SolidDisplayAhead {
    QString name;
    vtkSmartPointer<vtkPolyData> polyData;
};

}  // namespace vrix::geostage
