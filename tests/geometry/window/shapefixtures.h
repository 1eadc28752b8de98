#pragma once

// Shapes as the Geometry stage hands them to the view: the kernel's tessellation with the face
// of every triangle in "GeometryFaceIndex".

#include "geometry/kernel/solid.h"
#include "geometry/window/shapepolydata.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace vrix::geoview::test {

inline vtkSmartPointer<vtkPolyData> solidPolyData(const geometry::Solid& solid, int segments)
{
    const geometry::SolidMesh mesh = geometry::tessellateSolid(solid, segments);
    EXPECT_FALSE(mesh.triangles.empty());
    return solidMeshPolyData(mesh);
}

// An axis-aligned box from corner p to corner q: six faces, two triangles each.
inline vtkSmartPointer<vtkPolyData> boxPolyData(geometry::Point3 p, geometry::Point3 q)
{
    geometry::Solid box;
    EXPECT_TRUE(geometry::boxFromCorners(p, q, box));
    return solidPolyData(box, 32);
}

// A cylinder along Z from the base centre: side face 0, top 1, bottom 2.
inline vtkSmartPointer<vtkPolyData> cylinderPolyData(geometry::Point3 base, double radius,
                                                     double height, int segments)
{
    geometry::Solid cylinder;
    EXPECT_TRUE(geometry::cylinderFromPoints(base, {base.x + radius, base.y, base.z},
                                             {base.x, base.y, base.z + height}, cylinder));
    return solidPolyData(cylinder, segments);
}

}  // namespace vrix::geoview::test
