#include "geometry/stage/geometrydisplay.h"

#include "geometry/kernel/tessellation.h"
#include "geometry/window/shapepolydata.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>

namespace vrix::geostage {

double cadDisplayDeflection(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box, true);
    const double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
    return std::max(2e-4 * diagonal, 1e-7);
}

bool cadDisplayMesh(const TopoDS_Shape& shape, geometry::SolidMesh& out)
{
    if (shape.IsNull() ||
        (shape.ShapeType() != TopAbs_FACE && shape.ShapeType() != TopAbs_SOLID))
        return false;
    BRepMesh_IncrementalMesh mesher(shape, cadDisplayDeflection(shape), false, 0.25, false);
    if (!mesher.IsDone())
        return false;

    geometry::SolidMesh mesh;
    std::int32_t faceIndex = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++faceIndex) {
        const TopoDS_Face& face = TopoDS::Face(it.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        if (triangulation.IsNull() || triangulation->NbTriangles() == 0)
            return false;
        const gp_Trsf& transform = location.Transformation();
        const std::uint64_t base = mesh.vertices.size();
        for (Standard_Integer i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(transform);
            mesh.vertices.push_back({p.X(), p.Y(), p.Z()});
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (Standard_Integer i = 1; i <= triangulation->NbTriangles(); ++i) {
            Standard_Integer a = 0, b = 0, c = 0;
            triangulation->Triangle(i).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            mesh.triangles.push_back({base + std::uint64_t(a - 1), base + std::uint64_t(b - 1),
                                      base + std::uint64_t(c - 1)});
            mesh.face_index.push_back(faceIndex);
        }
    }
    out = std::move(mesh);
    return true;
}

geometry::SolidMesh surfaceDisplayMesh(const geometry::Surface& surface, double deflection)
{
    geometry::SurfaceMesh triangles = geometry::tessellateSurface(surface, deflection);
    geometry::SolidMesh mesh;
    mesh.vertices = std::move(triangles.vertices);
    mesh.triangles = std::move(triangles.triangles);
    mesh.face_index.assign(mesh.triangles.size(), 0);
    return mesh;
}

vtkSmartPointer<vtkPolyData> displayPolyData(const geometry::SolidMesh& mesh)
{
    vtkSmartPointer<vtkPolyData> triangles = geoview::solidMeshPolyData(mesh);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(triangles);
    normals->ConsistencyOn();
    normals->Update();
    // Detached from the filter, so the view holds only the data.
    auto shown = vtkSmartPointer<vtkPolyData>::New();
    shown->ShallowCopy(normals->GetOutput());
    return shown;
}

}  // namespace vrix::geostage
